/*
 * Turns the program's arguments into one cleanup command, gets a yes for it, hands the work to
 * Clean and reports what came back. The arguments are read to the end before the question is
 * asked, so a usage error leaves the cache and registry untouched. Help text goes to the output
 * stream; the question and the complaints go to the error stream.
 */
#include "analyst/cleanup/CleanupTerminal.h"

#include <istream>
#include <ostream>

#include "analyst/cleanup/CleanupCommands.h"
#include "platform/TerminalText.h"

namespace cleanup {

namespace {

constexpr const char* kProgram = "dunmere-clean";
constexpr const char* kSynopsis =
    "usage: dunmere-clean cookies|history|temporary-internet-files [--yes]";

// Works on its own copy, trimmed at both ends and lowered. A carriage return is trimmed because
// getline removes just the newline: " YES\r" counts as yes, while "yes please" and an empty line
// count as no.
bool IsYes(std::string answer) {
    while (!answer.empty() &&
           (answer.back() == ' ' || answer.back() == '\r' || answer.back() == '\t')) {
        answer.pop_back();
    }
    const std::size_t start = answer.find_first_not_of(" \t");
    answer = start == std::string::npos ? std::string() : answer.substr(start);
    for (char& c : answer) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return answer == "y" || answer == "yes";
}

}  // namespace

int RunTerminal(const std::vector<std::string>& arguments, std::istream& answers,
                std::ostream& output, std::ostream& errors, platform::UrlCache& cache,
                platform::RegistryBackend& registry) {
    std::optional<CleanKind> kind;
    bool assumeYes = false;
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            output << kSynopsis << "\n";
            return kExitDone;
        }
        if (argument == "--yes" || argument == "-y") {
            assumeYes = true;
            continue;
        }
        std::optional<CleanKind> named;
        if (argument == "cookies") {
            named = CleanKind::Cookies;
        } else if (argument == "history") {
            named = CleanKind::History;
        } else if (argument == "temporary-internet-files") {
            named = CleanKind::TemporaryInternetFiles;
        }
        // Also true when the same command is given twice: "cookies cookies" is refused like
        // "cookies history".
        if (!named || kind) {
            errors << kProgram << ": "
                   << (named ? "only one command at a time" : "unknown argument '" + argument + "'")
                   << "\n"
                   << kSynopsis << "\n";
            return kExitUsage;
        }
        kind = named;
    }
    if (!kind) {
        errors << kSynopsis << "\n";
        return kExitUsage;
    }

    const CleanCommand& command = CommandFor(*kind);
    if (!assumeYes) {
        errors << command.confirmation << " [y/N] " << std::flush;
        std::string answer;
        // At end of input the answer stays empty, which IsYes takes as no; the newline ends the
        // line the question stands on.
        if (!std::getline(answers, answer)) {
            errors << "\n";
        }
        if (!IsYes(answer)) {
            errors << kProgram << ": nothing was deleted\n";
            return kExitIncomplete;
        }
    }

    // Names and paths come from the browsers' files: shown as dunmere-scan shows file names, so
    // none can send escape sequences to the terminal or forge a line.
    const CleanOutcome outcome = Clean(*kind, cache, registry);
    for (const std::string& notice : outcome.notices) {
        errors << kProgram << ": " << platform::VisibleText(notice) << "\n";
    }
    if (outcome.notDeleted > 0) {
        errors << kProgram << ": " << NotDeletedHeading(outcome.notDeleted) << "\n";
        for (const std::string& name : outcome.notDeletedNames) {
            errors << "  " << platform::VisibleText(name) << "\n";
        }
        // The names stop at kNamedLimit while the count goes on: 250 undeleted entries print 100
        // names and "... and 150 more".
        if (outcome.notDeleted > outcome.notDeletedNames.size()) {
            errors << "  ... and " << outcome.notDeleted - outcome.notDeletedNames.size()
                   << " more\n";
        }
    }
    if (outcome.error) {
        errors << kProgram << ": " << platform::FormatError(*outcome.error) << "\n";
    }
    // A notice alone is enough for kExitIncomplete, even when every listed entry was deleted.
    return outcome.Complete() ? kExitDone : kExitIncomplete;
}

}  // namespace cleanup
