#pragma once
// dunmere-clean: the three cleanup commands from a terminal, for people and scripts.
//
//   dunmere-clean cookies|history|temporary-internet-files [--yes]
//
// Asks the command's confirmation on the terminal ("[y/N]") unless --yes is given; tells what
// was skipped, and why, and names every entry it listed and could not delete, on standard error
// (control characters shown visibly, as dunmere-scan shows them). Exit status: 0 done, 1 when
// something was skipped or left undeleted, error 1001 was raised or the answer was no, 2 for a
// usage error.

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/UrlCache.h"

namespace cleanup {

inline constexpr int kExitDone = 0;
inline constexpr int kExitIncomplete = 1;
inline constexpr int kExitUsage = 2;

// Runs dunmere-clean with `arguments` (without the program name), asking on `answers` and
// writing the question and every complaint to `errors`.
int RunTerminal(const std::vector<std::string>& arguments, std::istream& answers,
                std::ostream& output, std::ostream& errors, platform::UrlCache& cache,
                platform::RegistryBackend& registry);

}  // namespace cleanup
