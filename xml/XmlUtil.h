#pragma once
// The reader's three byte routines: names, quoted values and character references. Like the
// element, tag and attribute readers they work on one byte buffer and one read position passed
// by reference, and each leaves the position at a defined place. They are library-internal
// routines, public so the reader's parts can be driven one at a time.
//
// Positions are byte offsets from 0. Each routine comes with a std::size_t position and with the
// 32-bit position of the component interface; a negative 32-bit position fails with 9
// ("Subscript out of range"). Running past the end of the data fails with 0x80040009 and the
// description "Unexpected end of data", the routine's name being the source.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include "xml/lattamer_export.h"

namespace lattamer::XmlUtil {

// Reads a name. Entered on its first byte; returns with `Pos` on the byte that ended it: a name
// terminator (">", "'", the double quote, "/"), or a name character that follows a separator
// (a blank, "=", ";"), which begins whatever comes next. Name characters are A-Z, a-z, 0-9, "_",
// ":" and every byte 0x80-0xFF (the bytes of UTF-8 characters); any other byte is passed over, so
// my-tag reads as mytag.
LATTAMER_EXPORT std::string ParseName(std::string_view Data, std::size_t& Pos);
LATTAMER_EXPORT std::string ParseName(std::string_view Data, std::int32_t& Pos);

// Reads a quoted value. Entered on the opening quote; returns on the next byte equal to it. The
// bytes between are taken unchanged: the other quote kind and "&" included.
LATTAMER_EXPORT std::string ParseValue(std::string_view Data, std::size_t& Pos);
LATTAMER_EXPORT std::string ParseValue(std::string_view Data, std::int32_t& Pos);

// Reads a character reference. Entered on the "&"; returns on the ";". "amp", "apos", "lt", "gt"
// and "quot" (letter case counts) give their character; "#" and decimal digits, or "#x" and
// hexadecimal digits, give that Unicode character in UTF-8. Anything else, including a number
// that is no Unicode character (0, a surrogate, above U+10FFFF), gives the empty text: the
// reference is dropped.
LATTAMER_EXPORT std::string DecodeEscape(std::string_view Data, std::size_t& Pos);
LATTAMER_EXPORT std::string DecodeEscape(std::string_view Data, std::int32_t& Pos);

}  // namespace lattamer::XmlUtil
