/*
 * Turns the figures of a FreedSpace into three display lines, size, size on disk and freed space,
 * of which only the last can carry a qualifier and a note of reasons.
 */
#include "reportview/core/FreedSpaceText.h"

#include "platform/Formats.h"
#include "reportview/core/SizeDisplay.h"

namespace quillet {

// Exact gives an empty text, which FreedSpaceLines takes as the sign to put nothing before the
// value.
std::string QualifierWords(platform::FreedQualifier qualifier) {
    switch (qualifier) {
        case platform::FreedQualifier::AtLeast:
            return "at least";
        case platform::FreedQualifier::AtMost:
            return "at most";
        case platform::FreedQualifier::About:
            return "about";
        case platform::FreedQualifier::Exact:
            break;
    }
    return {};
}

// Only exactly 1 takes the singular: 0 starts "0 bytes (" and 1536 starts "1,536 bytes (".
std::string BytesWithUnits(std::uint64_t bytes) {
    const auto value = static_cast<double>(bytes);
    return platform::FormatNumber(value, "#,##0") + (bytes == 1 ? " byte (" : " bytes (") +
           ReadableSize(value) + ")";
}

std::vector<FreedSpaceLine> FreedSpaceLines(const platform::FreedSpace& space) {
    std::vector<FreedSpaceLine> lines;
    lines.push_back({kSizeLabel, space.size, {}, BytesWithUnits(space.size), {}});
    lines.push_back({kSizeOnDiskLabel, space.sizeOnDisk, {}, BytesWithUnits(space.sizeOnDisk), {}});
    FreedSpaceLine freed{kFreedLabel,
                         space.freed,
                         QualifierWords(platform::QualifierOf(space)),
                         BytesWithUnits(space.freed),
                         {}};
    // The qualifier stays in its own field as well as leading the value, as in "about 1,536 bytes
    // (...)".
    if (!freed.qualifier.empty()) {
        freed.value = freed.qualifier + " " + freed.value;
    }
    const std::vector<std::string> reasons = platform::FreedReasons(space);
    for (const std::string& reason : reasons) {
        // Reasons "a" and "b" build "(a", then "(a; b"; the bracket is closed after the loop, and
        // no reasons leave the note empty.
        freed.note += freed.note.empty() ? "(" : "; ";
        freed.note += reason;
    }
    if (!freed.note.empty()) {
        freed.note += ")";
    }
    lines.push_back(std::move(freed));
    return lines;
}

}  // namespace quillet
