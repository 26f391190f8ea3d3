#!/usr/bin/env bash
# Time and peak memory of `dunmere-clean cookies` and `dunmere-clean history` on a Firefox profile
# with a large places.sqlite (make_profile.sh, about 350 MB), each run on a fresh copy of the
# profile. Give several dunmere-clean programs to compare builds (an older one first, say);
# without arguments it builds and measures this tree's.
#
# Usage: bench/cleanup/compare.sh [DUNMERE_CLEAN...]   (BUILD_DIR, PAGES, COOKIES, WORK may be set)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
if [ $# -eq 0 ]; then
    cmake --build "$build" -j2 --target dunmere-clean >/dev/null
    set -- "$build/analyst/cleanup/dunmere-clean"
fi

work=${WORK:-$(mktemp -d)}
mkdir -p "$work"
if [ ! -f "$work/pristine/.mozilla/firefox/bench.default-release/places.sqlite" ]; then
    "$root/bench/cleanup/make_profile.sh" "$work/pristine"
fi
places=$work/pristine/.mozilla/firefox/bench.default-release/places.sqlite
printf 'places.sqlite: %d MB, %s pages\n' "$(( $(stat -c %s "$places") / 1000000 ))" \
    "$(sqlite3 "$places" 'SELECT count(*) FROM moz_places')"

printf '%-40s %-9s %9s %12s %5s %s\n' program command "time (s)" "peak (MB)" exit "places.sqlite"
for program in "$@"; do
    for command in cookies history; do
        rm -rf "$work/home"
        cp -a "$work/pristine" "$work/home"
        before=$(sha1sum < "$work/home/.mozilla/firefox/bench.default-release/places.sqlite")
        set +e
        HOME=$work/home XDG_CONFIG_HOME= XDG_CACHE_HOME= /usr/bin/time -f '%e %M' -o "$work/time" \
            "$program" "$command" --yes >/dev/null 2>"$work/errors"
        status=$?
        set -e
        after=$(sha1sum < "$work/home/.mozilla/firefox/bench.default-release/places.sqlite")
        read -r seconds kilobytes < "$work/time"
        printf '%-40s %-9s %9s %12d %5d %s\n' "$(basename "$(dirname "$program")")/$(basename "$program")" \
            "$command" "$seconds" $((kilobytes / 1024)) "$status" \
            "$([ "$before" = "$after" ] && echo unchanged || echo changed)"
    done
done
[ -n "${WORK:-}" ] || rm -rf "$work"
