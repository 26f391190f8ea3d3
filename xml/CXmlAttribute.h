#pragma once
// An attribute: a keyword with a value. Shared by reference: a tag stores the std::shared_ptr it
// is given, so the caller and every tag holding it see the same object.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include "xml/lattamer_export.h"

namespace lattamer {

class LATTAMER_EXPORT CXmlAttribute {
  public:
    CXmlAttribute() = default;
    CXmlAttribute(std::string KeyWord, std::string Value);

    const std::string& KeyWord() const noexcept { return m_szKeyWord; }
    void KeyWord(std::string KeyWord) { m_szKeyWord = std::move(KeyWord); }

    const std::string& Value() const noexcept { return m_szValue; }
    void Value(std::string Value) { m_szValue = std::move(Value); }

    // Library-internal writer: one blank, the keyword, "='", the value and "'", written exactly as
    // stored (nothing is escaped).
    void WriteTo(std::string& out) const;

    // Library-internal reader. Entered on the first byte of the keyword; returns on the closing
    // quote of the value. A later name before the quote replaces the keyword; ">" does not end
    // the search for the value. Running past the end fails with 0x80040009 "Unexpected end of
    // data" from "Parse"; errors of the name and value readers pass through unchanged.
    void Parse(std::string_view Data, std::size_t& Pos);
    void Parse(std::string_view Data, std::int32_t& Pos);

  private:
    std::string m_szKeyWord;
    std::string m_szValue;
};

}  // namespace lattamer
