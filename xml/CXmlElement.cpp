#include "xml/CXmlElement.h"

#include <algorithm>
#include <unordered_set>

#include "platform/Error.h"
#include "xml/ElementReader.h"
#include "xml/PositionAdapter.h"
#include "xml/ReaderSupport.h"
#include "xml/XmlErrors.h"
#include "xml/XmlUtil.h"

namespace lattamer {

namespace {

const std::string kNoName;

// "]]>" would end the CDATA section early; every occurrence becomes "]]&gt;".
void ReplaceCdataEnd(std::string& body) {
    std::size_t found = body.find("]]>");
    if (found == std::string::npos) {
        return;
    }
    std::string replaced;
    replaced.reserve(body.size() + 8);
    std::size_t from = 0;
    do {
        replaced.append(body, from, found - from);
        replaced += "]]&gt;";
        from = found + 3;
        found = body.find("]]>", from);
    } while (found != std::string::npos);
    replaced.append(body, from, std::string::npos);
    body = std::move(replaced);
}

// Removes the blanks at the end of `text`, but none of the first `kept` bytes: those up to the
// last character reference, whose blanks ("&#32;") are meant.
void TrimTrailingBlanks(std::string& text, std::size_t kept) {
    std::size_t length = text.size();
    while (length > kept && detail::IsBlank(text[length - 1])) {
        --length;
    }
    text.resize(length);
}

}  // namespace

struct CXmlElement::PendingTag {
    CXmlTag* tag;
    std::size_t end;     // position of the tag's ">"
    std::size_t yields;  // yields made while reading it
};

void CXmlElement::AppendAtribute(std::shared_ptr<CXmlAttribute> Attrib) {
    EnsureTag().AppendAttribute(std::move(Attrib));
}

void CXmlElement::AppendNode(std::shared_ptr<CXmlElement> Element, std::int32_t Before) {
    if (!Element) {
        detail::ThrowObjectNotSet();
    }
    if (Before < 0 || static_cast<std::size_t>(Before) > m_colNodes.size()) {
        detail::ThrowInvalidArgument();
    }
    if (Element->IsOrContains(this)) {
        detail::ThrowInvalidArgument();
    }
    if (Before == 0) {
        m_colNodes.push_back(std::move(Element));
    } else {
        m_colNodes.insert(m_colNodes.begin() + (Before - 1), std::move(Element));
    }
}

std::int32_t CXmlElement::AttributeCount() const noexcept {
    return m_oTag ? m_oTag->AttributeCount() : 0;
}

std::shared_ptr<CXmlAttribute> CXmlElement::ElementAttribute(std::int32_t Index) const {
    return m_oTag ? m_oTag->TagAttribute(Index) : nullptr;
}

std::shared_ptr<CXmlAttribute> CXmlElement::ElementAttribute(std::string_view Index) const {
    return m_oTag ? m_oTag->TagAttribute(Index) : nullptr;
}

const std::string& CXmlElement::Name() const noexcept {
    return m_oTag ? m_oTag->TagType() : kNoName;
}

void CXmlElement::Name(std::string Name) {
    EnsureTag().TagType(std::move(Name));
}

const std::shared_ptr<CXmlElement>& CXmlElement::Node(std::int32_t Index) const {
    if (Index < 1 || static_cast<std::size_t>(Index) > m_colNodes.size()) {
        detail::ThrowPositionOutOfRange();
    }
    return m_colNodes[static_cast<std::size_t>(Index) - 1];
}

void CXmlElement::RemoveAttribute(std::int32_t Index) {
    if (m_oTag) {
        m_oTag->RemoveAttribute(Index);
    }
}

void CXmlElement::RemoveAttribute(std::string_view Index) {
    if (m_oTag) {
        m_oTag->RemoveAttribute(Index);
    }
}

void CXmlElement::RemoveNode(std::int32_t Index) {
    Node(Index);  // fails for a position that names no child
    m_colNodes.erase(m_colNodes.begin() + (Index - 1));
}

std::string CXmlElement::Serialize() {
    std::string out;
    SerializeInto(out);
    return out;
}

void CXmlElement::SerializeInto(std::string& out) {
    if (!m_oTag) {
        return;
    }
    m_oTag->WriteStartTag(out);
    for (const auto& child : m_colNodes) {
        child->SerializeInto(out);
    }
    ReplaceCdataEnd(m_szBody);
    out += "<![CDATA[";
    out += m_szBody;
    out += "]]></";
    out += m_oTag->TagType();
    out += ">\r\n";
}

CXmlTag& CXmlElement::EnsureTag() {
    if (!m_oTag) {
        m_oTag.emplace(CXmlTag::Passkey{});
    }
    return *m_oTag;
}

bool CXmlElement::IsOrContains(const CXmlElement* element) const {
    if (this == element) {
        return true;
    }
    if (m_colNodes.empty()) {
        return false;
    }
    // Elements may be shared within the subtree, so each is visited once.
    std::vector<const CXmlElement*> pending{this};
    std::unordered_set<const CXmlElement*> visited{this};
    while (!pending.empty()) {
        const CXmlElement* current = pending.back();
        pending.pop_back();
        for (const auto& child : current->m_colNodes) {
            if (child.get() == element) {
                return true;
            }
            if (!child->m_colNodes.empty() && visited.insert(child.get()).second) {
                pending.push_back(child.get());
            }
        }
    }
    return false;
}

void CXmlElement::Parse(std::string_view Data, std::size_t& Pos) {
    ReadContext context;
    Read(Data, Pos, context, 1, nullptr);
}

void CXmlElement::Parse(std::string_view Data, std::int32_t& Pos) {
    if (Pos < 0) {
        return;
    }
    detail::WithPosition32(Pos, [&](std::size_t& pos) { Parse(Data, pos); });
}

std::size_t CXmlElement::TakeOrdinaryRun(std::string_view data, std::size_t pos, bool started) {
    const std::size_t size = data.size();
    const char* bytes = data.data();
    std::size_t next = pos + 1;
    if (!started) {
        const std::size_t lt = data.find('<', next);
        return lt == std::string_view::npos ? size : lt;
    }
    while (next < size && !detail::Is(bytes[next], detail::kContentStop)) {
        ++next;
    }
    std::size_t keep = next;
    if (next < size && bytes[next] == '<') {
        while (keep > pos && detail::IsBlank(bytes[keep - 1])) {
            --keep;
        }
    }
    m_szBody.append(bytes + pos, keep - pos);
    return next;
}

void CXmlElement::Read(std::string_view data, std::size_t& pos, ReadContext& context, int depth,
                       PendingTag* startTag) {
    m_colNodes.clear();
    bool started = false;
    std::size_t kept = 0;  // Body up to its last decoded reference, which trimming leaves alone
    const std::size_t size = data.size();
    const char* const bytes = data.data();
    while (pos < size) {
        const char byte = bytes[pos];
        if (byte == '<') {
            if (started) {
                TrimTrailingBlanks(m_szBody, kept);
            } else {
                started = true;
            }
            if (startTag != nullptr) {
                // The parent has just read this element's start tag to see that it starts a
                // child. Reading the same bytes again would give the same tag, so the element
                // takes it over and only yields as often as reading it did.
                pos = startTag->end;
                detail::YieldToHost(startTag->yields);
                m_oTag.emplace(std::move(*startTag->tag));
                startTag = nullptr;
                if (m_oTag->TagStyle() == CXmlTag::kEmptyElementTag) {
                    return;
                }
            } else {
                const std::size_t tagStart = pos;
                CXmlTag tag(CXmlTag::Passkey{});
                const std::size_t yields = tag.Read(data, pos, context.nameScratch, false);
                if (!m_oTag) {
                    // A closing tag before any start tag is passed over.
                    if (tag.TagStyle() != CXmlTag::kClosingTag) {
                        const bool empty = tag.TagStyle() == CXmlTag::kEmptyElementTag;
                        m_oTag.emplace(std::move(tag));
                        if (empty) {
                            return;
                        }
                    }
                } else {
                    // The closing tag's name is not compared with the element's.
                    if (tag.TagStyle() == CXmlTag::kClosingTag) {
                        return;
                    }
                    ReadChild(data, pos, context, depth, PendingTag{&tag, pos, yields}, tagStart);
                }
            }
        } else if (byte == '&') {
            if (started) {
                m_szBody += XmlUtil::DecodeEscape(data, pos);
                kept = m_szBody.size();
            }
        } else {
            // A run of ordinary bytes is examined in one go.
            const std::size_t next = TakeOrdinaryRun(data, pos, started);
            detail::YieldToHost(next - pos);
            pos = next;
            continue;
        }
        ++pos;
        detail::YieldToHost(1);
    }
    if (!m_oTag) {
        detail::ThrowParse("No element found");
    }
    detail::ThrowParse("Missing closing tag </" + m_oTag->TagType() + ">");
}

std::shared_ptr<CXmlElement> CXmlElement::ReadChildElement(std::string_view data, std::size_t& pos,
                                                           ReadContext& context, int depth,
                                                           PendingTag startTag,
                                                           std::size_t tagStart) {
    if (depth >= detail::kMaxNestingDepth) {
        detail::ThrowParse("Elements nested too deeply");
    }
    auto child = std::make_shared<CXmlElement>();
    pos = tagStart;
    child->Read(data, pos, context, depth + 1, &startTag);
    return child;
}

void CXmlElement::ReadChild(std::string_view data, std::size_t& pos, ReadContext& context,
                            int depth, PendingTag startTag, std::size_t tagStart) {
    auto child = ReadChildElement(data, pos, context, depth, startTag, tagStart);
    // Only a child read to its end joins the list.
    auto& hints = context.childCountHints;
    if (hints.size() <= static_cast<std::size_t>(depth)) {
        hints.resize(static_cast<std::size_t>(depth) + 1, 0);
    }
    std::size_t& hint = hints[static_cast<std::size_t>(depth)];
    if (m_colNodes.empty() && hint > 1) {
        m_colNodes.reserve(hint);
    }
    m_colNodes.push_back(std::move(child));
    hint = std::min(m_colNodes.size(), ReadContext::kMaxHint);
}

bool CXmlElement::ReadRootPart(std::string_view data, std::size_t& pos, bool final,
                               ReadContext& context, RootProgress& progress,
                               const std::function<void(std::shared_ptr<CXmlElement>)>& onChild) {
    const std::size_t size = data.size();
    const char* const bytes = data.data();
    // A reader that ran into the end of text that is not the end of the document did not meet
    // an error: the step starts again at `from` once more text is there. Every error a reader
    // raises at the end of the text leaves the position there; no other does.
    auto ranOut = [&](std::size_t from) {
        if (final || pos < size) {
            return false;
        }
        pos = from;
        return true;
    };
    while (pos < size) {
        const char byte = bytes[pos];
        if (byte == '<') {
            if (progress.started) {
                TrimTrailingBlanks(m_szBody, progress.kept);
            } else {
                progress.started = true;
            }
            const std::size_t tagStart = pos;
            CXmlTag tag(CXmlTag::Passkey{});
            std::size_t yields = 0;
            try {
                yields = tag.Read(data, pos, context.nameScratch, false);
            } catch (const platform::Error&) {
                if (ranOut(tagStart)) {
                    return false;
                }
                throw;
            }
            if (!m_oTag) {
                // A closing tag before any start tag is passed over.
                if (tag.TagStyle() != CXmlTag::kClosingTag) {
                    const bool empty = tag.TagStyle() == CXmlTag::kEmptyElementTag;
                    m_oTag.emplace(std::move(tag));
                    if (empty) {
                        return true;
                    }
                }
            } else {
                // The closing tag's name is not compared with the element's.
                if (tag.TagStyle() == CXmlTag::kClosingTag) {
                    return true;
                }
                std::shared_ptr<CXmlElement> child;
                try {
                    child = ReadChildElement(data, pos, context, 1, PendingTag{&tag, pos, yields},
                                             tagStart);
                } catch (const platform::Error&) {
                    if (ranOut(tagStart)) {
                        return false;
                    }
                    throw;
                }
                onChild(std::move(child));
            }
        } else if (byte == '&') {
            if (progress.started) {
                const std::size_t referenceStart = pos;
                std::string text;
                try {
                    text = XmlUtil::DecodeEscape(data, pos);
                } catch (const platform::Error&) {
                    if (ranOut(referenceStart)) {
                        return false;
                    }
                    throw;
                }
                m_szBody += text;
                progress.kept = m_szBody.size();
            }
        } else {
            // As in Read. A run that reaches the end of the text keeps its blanks for now: should
            // a tag follow, they go when it is met.
            const std::size_t next = TakeOrdinaryRun(data, pos, progress.started);
            detail::YieldToHost(next - pos);
            pos = next;
            continue;
        }
        ++pos;
        detail::YieldToHost(1);
    }
    if (!final) {
        return false;
    }
    if (!m_oTag) {
        detail::ThrowParse("No element found");
    }
    detail::ThrowParse("Missing closing tag </" + m_oTag->TagType() + ">");
}

}  // namespace lattamer
