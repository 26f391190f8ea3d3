#!/bin/sh
# The tree generator's command line: --help prints the usage and makes nothing, bad counts are
# usage errors, and a target that exists and is not an empty folder is refused untouched.
set -u
make_tree=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

out=$("$make_tree" --help) || fail "--help exits with $?"
case $out in usage:*) ;; *) fail "--help prints: $out" ;; esac
[ ! -e ./--help ] || fail "--help made a folder"
"$make_tree" -x 2>/dev/null; [ $? -eq 2 ] || fail "an unknown option is not a usage error"
"$make_tree" 2>/dev/null; [ $? -eq 2 ] || fail "no ROOT is not a usage error"
"$make_tree" t 10 x 2>/dev/null; [ $? -eq 2 ] || fail "a bad TOP is not a usage error"
"$make_tree" t 0 2>/dev/null; [ $? -eq 2 ] || fail "FILES 0 is not a usage error"
[ ! -e t ] || fail "a usage error made the folder"

mkdir full && echo keep > full/mine
"$make_tree" full 10 1 2>err; [ $? -eq 1 ] || fail "a non-empty folder is not refused"
grep -q 'exists and is not an empty folder' err || fail "refusal says: $(cat err)"
[ "$(ls full)" = mine ] || fail "the refused folder was changed"
echo x > file
"$make_tree" file 10 1 2>/dev/null; [ $? -eq 1 ] || fail "a file as ROOT is not refused"

mkdir empty
"$make_tree" empty 30 2 >/dev/null || fail "an empty folder is refused"
[ "$(find empty -type f | wc -l)" -eq 30 ] || fail "not 30 files in the empty folder"
"$make_tree" new 7 >/dev/null || fail "a new folder fails"
[ "$(find new -type f | wc -l)" -eq 7 ] || fail "not 7 files in the new folder"
echo PASS
