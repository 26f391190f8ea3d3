#pragma once
// The numbers, sources and descriptions of the errors the XML library raises. The library's own
// errors use the interface-error base; position and keyword look-ups use the runtime's collection
// errors; everything is thrown as platform::Error.

#include <cstdint>
#include <string>

#include "platform/Error.h"
#include "xml/lattamer_export.h"

namespace lattamer {

namespace xmlerr {
// The reader met the end of the data, or data it cannot use ("Missing closing tag </a>", ...).
inline constexpr std::uint32_t kParse = platform::errnum::kInterfaceErrorBase + 9;
// A tag or element already holds an attribute with that keyword (letter case ignored).
inline constexpr std::uint32_t kDuplicateAttribute = platform::errnum::kInterfaceErrorBase + 457;
// LoadData was handed an empty text.
inline constexpr std::uint32_t kEmptyData = platform::errnum::kInterfaceErrorBase + 13;
// The runtime's "Subscript out of range": a position that names no child or attribute.
inline constexpr std::uint32_t kSubscriptOutOfRange = 9;

// Source of the runtime errors raised by the library's own members (not by the reader).
inline constexpr const char* kLibrarySource = "Lattamer";
}  // namespace xmlerr

namespace detail {
// Throwers kept out of line so the reader's loops stay small.
[[noreturn]] LATTAMER_EXPORT void ThrowUnexpectedEnd(const char* source);
[[noreturn]] LATTAMER_EXPORT void ThrowParse(std::string description);
[[noreturn]] LATTAMER_EXPORT void ThrowPositionOutOfRange();
[[noreturn]] LATTAMER_EXPORT void ThrowInvalidArgument();
[[noreturn]] LATTAMER_EXPORT void ThrowObjectNotSet();
}  // namespace detail

}  // namespace lattamer
