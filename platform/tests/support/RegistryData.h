#pragma once
// Value data as the registry interface passes it, for the settings-store tests: text with its
// closing NUL, a DWORD in little-endian order, plain bytes.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace dunmere::testing {

inline std::vector<platform::BYTE> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

inline std::vector<platform::BYTE> TextData(std::string_view text) {
    std::vector<platform::BYTE> data = Bytes(text);
    data.push_back(0);
    return data;
}

inline std::vector<platform::BYTE> DwordData(std::uint32_t number) {
    using platform::BYTE;
    return {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8),
            static_cast<BYTE>(number >> 16), static_cast<BYTE>(number >> 24)};
}

}  // namespace dunmere::testing
