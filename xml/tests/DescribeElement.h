#pragma once
// An element tree as one line of text, for the reader tests to compare whole trees at a glance.

#include <cstdint>
#include <string>
#include <string_view>

#include "xml/CXmlAttribute.h"
#include "xml/CXmlElement.h"

namespace lattamer::testing {

// Name, attributes in brackets, body in quotes, children in braces: each child is followed by
// `separator`, the last one too when `afterLast`.
inline std::string DescribeElement(const CXmlElement& element, std::string_view separator,
                                   bool afterLast) {
    std::string text = element.Name();
    if (element.AttributeCount() > 0) {
        text += "[";
        for (std::int32_t i = 1; i <= element.AttributeCount(); ++i) {
            const auto attribute = element.ElementAttribute(i);
            text += (i > 1 ? " " : "") + attribute->KeyWord() + "=" + attribute->Value();
        }
        text += "]";
    }
    text += "\"" + element.Body() + "\"";
    if (element.NodeCount() > 0) {
        text += "{";
        std::int32_t left = element.NodeCount();
        for (const auto& child : element) {
            text += DescribeElement(*child, separator, afterLast);
            if (--left > 0 || afterLast) {
                text += separator;
            }
        }
        text += "}";
    }
    return text;
}

}  // namespace lattamer::testing
