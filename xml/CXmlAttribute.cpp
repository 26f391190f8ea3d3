/*
 * Turns an attribute into text and reads one back in a single forward scan, leaving names and
 * quoted values to XmlUtil.
 */
#include "xml/CXmlAttribute.h"

#include "xml/PositionAdapter.h"
#include "xml/ReaderSupport.h"
#include "xml/XmlErrors.h"
#include "xml/XmlUtil.h"

namespace lattamer {

CXmlAttribute::CXmlAttribute(std::string KeyWord, std::string Value)
    : m_szKeyWord(std::move(KeyWord)), m_szValue(std::move(Value)) {}

void CXmlAttribute::WriteTo(std::string& out) const {
    out += ' ';
    out += m_szKeyWord;
    out += "='";
    out += m_szValue;
    out += '\'';
}

void CXmlAttribute::Parse(std::string_view Data, std::size_t& Pos) {
    while (Pos < Data.size()) {
        const char byte = Data[Pos];
        if (detail::IsNameStart(byte)) {
            m_szKeyWord = XmlUtil::ParseName(Data, Pos);
            continue;  // the byte the name ended on is examined next
        }
        if (byte == '\'' || byte == '"') {
            m_szValue = XmlUtil::ParseValue(Data, Pos);
            return;
        }
        // Whatever else lies before the quote, such as '=' or blanks, is skipped.
        ++Pos;
    }
    // Also reached when Pos starts at or past the end; a keyword already read stays stored.
    detail::ThrowUnexpectedEnd("Parse");
}

void CXmlAttribute::Parse(std::string_view Data, std::int32_t& Pos) {
    // The std::size_t argument selects the other overload, so this does not call itself.
    detail::WithPosition32(Pos, [&](std::size_t& pos) { Parse(Data, pos); });
}

}  // namespace lattamer
