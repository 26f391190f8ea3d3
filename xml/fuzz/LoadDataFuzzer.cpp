// Feeds arbitrary bytes to XMLDocument::LoadData. A load may fail with the library's errors; it
// must never crash, hang, leak or run out of stack. What loaded is written out again, which walks
// the whole tree.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Error.h"
#include "xml/XMLDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lattamer::XMLDocument document;
    try {
        document.LoadData(std::span<const std::uint8_t>(data, size));
    } catch (const platform::Error&) {
        // A refused document still leaves a consistent tree behind.
    }
    volatile std::size_t written = document.Serialize().size();
    (void)written;
    return 0;
}
