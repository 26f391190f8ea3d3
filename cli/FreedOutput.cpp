/*
 * Measures the space that deleting a path would free and prints it as tab-separated or aligned
 * text. Results go to one stream and errors or warnings to the other, so piped output holds only
 * figures. The exit status tells a complete measurement from a failed, partial or cancelled one.
 */
#include "cli/FreedOutput.h"

#include <algorithm>
#include <string>

#include "platform/Error.h"
#include "platform/TerminalText.h"
#include "reportview/core/FreedSpaceText.h"

namespace dunmere::cli {

void PrintFreedSpace(std::ostream& out, const platform::FreedSpace& space, OutputFormat format) {
    const std::vector<quillet::FreedSpaceLine> lines = quillet::FreedSpaceLines(space);
    if (format == OutputFormat::Tsv) {
        for (const quillet::FreedSpaceLine& line : lines) {
            out << line.label << '\t' << line.bytes;
            // Only this line gets two extra fields, the qualifier ("exact" when empty) and the
            // reasons joined by "; ", so rows differ in field count.
            if (line.label == quillet::kFreedLabel) {
                std::string reasons;
                for (const std::string& reason : platform::FreedReasons(space)) {
                    reasons += (reasons.empty() ? "" : "; ") + reason;
                }
                out << '\t' << (line.qualifier.empty() ? "exact" : line.qualifier) << '\t'
                    << reasons;
            }
            out << '\n';
        }
        return;
    }
    std::size_t width = 0;
    for (const quillet::FreedSpaceLine& line : lines) {
        // The 1 is for the colon, which keeps the padding count below from underflowing.
        width = std::max(width, line.label.size() + 1);
    }
    for (const quillet::FreedSpaceLine& line : lines) {
        const std::string label = line.label + ":";
        // With labels of 5 and 9 characters, width is 10; the shorter gets 10 - 6 + 2 = 6 spaces,
        // so both values start at column 12, as do notes.
        out << label << std::string(width - label.size() + 2, ' ') << line.value << '\n';
        if (!line.note.empty()) {
            out << std::string(width + 2, ' ') << line.note << '\n';
        }
    }
}

int RunFreed(const ScanOptions& options, std::ostream& out, std::ostream& err,
             const std::function<bool()>& cancelled) {
    platform::FreedSpace space;
    try {
        space = platform::MeasureFreedSpace(options.freedPath, cancelled);
    } catch (const platform::Error& error) {
        err << platform::FormatError(error) << '\n';
        return 1;
    }
    // Tested before printing, so a cancelled run leaves no partial figures on out.
    if (space.cancelled) {
        err << "dunmere-scan: --freed " << platform::VisibleText(options.freedPath)
            << ": cancelled\n";
        // 128 + 2, the shell's status for a program ended by SIGINT.
        return 130;
    }
    PrintFreedSpace(out, space, options.format);
    // Pushes the figures out before the warning follows on err.
    out.flush();
    const auto& folders = space.unreadableFolders;
    if (folders.empty()) {
        return 0;
    }
    constexpr std::size_t kShown = 5;
    err << "dunmere-scan: warning: " << folders.size()
        << (folders.size() == 1 ? " folder" : " folders")
        << " could not be read and counted as empty:\n";
    for (std::size_t i = 0; i < folders.size() && i < kShown; ++i) {
        err << "  " << platform::VisibleText(folders[i].path) << ": " << folders[i].reason << '\n';
    }
    if (folders.size() > kShown) {
        err << "  ... and " << folders.size() - kShown << " more\n";
    }
    // The figures were printed, but unreadable folders counted as empty make them incomplete,
    // hence a failure status.
    return 1;
}

}  // namespace dunmere::cli
