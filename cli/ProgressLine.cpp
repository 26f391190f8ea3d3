// The progress line (see ProgressLine.h).
#include "cli/ProgressLine.h"

namespace dunmere::cli {

namespace {

// The number of characters (UTF-8 sequences) in `text`.
std::size_t Characters(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1 : 0;
    }
    return count;
}

// The last `keep` characters of `text`.
std::string LastCharacters(const std::string& text, std::size_t keep) {
    std::size_t at = text.size();
    while (at > 0 && keep > 0) {
        --at;
        if ((static_cast<unsigned char>(text[at]) & 0xC0u) != 0x80u) {
            --keep;
        }
    }
    return text.substr(at);
}

}  // namespace

std::string ProgressLine(const quillet::ScanProgressSnapshot& progress, const std::string& status,
                         std::size_t width) {
    std::string line = quillet::ProgressText(progress);
    if (status.empty()) {
        return line;
    }
    const std::string separator = " | ";
    // The terminal's last column stays free, so the line never wraps.
    const std::size_t used = Characters(line) + separator.size();
    if (width <= used + 4 + 1) {
        return line;  // no room for a useful part of the status
    }
    const std::size_t room = width - 1 - used;
    line += separator;
    if (Characters(status) <= room) {
        line += status;
    } else {
        line += "..." + LastCharacters(status, room - 3);
    }
    return line;
}

}  // namespace dunmere::cli
