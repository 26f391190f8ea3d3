#pragma once
// Library-internal: what one load shares between the elements it reads, and where the reader of a
// document given in pieces stands in its root. Included only by the reader's sources.

#include <cstddef>
#include <string>
#include <vector>

#include "xml/CXmlElement.h"

namespace lattamer {

struct CXmlElement::ReadContext {
    // Where the tag reader puts together names that passed-over bytes split.
    std::string nameScratch;
    // By depth, how many children the last element there had: rows of a report look alike, so
    // the next one reserves that many at once. Capped, so one large element does not make all
    // its followers reserve too much.
    std::vector<std::size_t> childCountHints;
    static constexpr std::size_t kMaxHint = 64;
};

// The state of Read's loop that outlives one piece of text.
struct CXmlElement::RootProgress {
    bool started = false;  // a "<" was met
    std::size_t kept = 0;  // Body up to its last decoded reference, which trimming leaves alone
};

}  // namespace lattamer
