#pragma once
// Library-internal: runs a reader routine written for a std::size_t position on the 32-bit
// position of the component interface, and writes the position back however the routine ends.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/Error.h"
#include "xml/XmlErrors.h"

namespace lattamer::detail {

template <class Routine>
auto WithPosition32(std::int32_t& position, Routine&& routine) {
    if (position < 0) {
        ThrowPositionOutOfRange();
    }
    std::size_t pos = static_cast<std::size_t>(position);
    struct WriteBack {
        std::int32_t& position;
        std::size_t& pos;
        ~WriteBack() {
            // Data beyond 2 GiB cannot be addressed by a 32-bit position; it saturates.
            constexpr auto kMax =
                static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
            position = static_cast<std::int32_t>(pos < kMax ? pos : kMax);
        }
    } writeBack{position, pos};
    return routine(pos);
}

}  // namespace lattamer::detail
