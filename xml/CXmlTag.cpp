/*
 * Keeps one tag's attributes in order, finds them by position or keyword, and reads and writes the
 * tag as text. The reader passes what it parses to the same append routine that callers use, so a
 * duplicate keyword is refused while reading too. Keyword access folds letter case and then
 * searches the filed keys; position access is range-checked and turned into a zero-based offset.
 * The key list, the attribute list and the optional hash set must change together, and they exist
 * only once an append has got past its checks.
 */
#include "xml/CXmlTag.h"

#include "xml/PositionAdapter.h"
#include "xml/ReaderSupport.h"
#include "xml/XmlErrors.h"
#include "xml/XmlUtil.h"

namespace lattamer {

namespace {

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
// Below this many attributes a linear look-up is quicker than hashing.
constexpr std::size_t kIndexThreshold = 16;

// The key an attribute is filed under: its keyword with letter case folded (see the header).
std::string FoldKey(std::string_view keyword) {
    // Bytes are swapped in place and the length never changes. For example "É" (C3 89) becomes "é"
    // (C3 A9), since 0x89 + 0x20 = 0xA9.
    std::string key(keyword);
    for (std::size_t i = 0; i < key.size(); ++i) {
        auto byte = static_cast<unsigned char>(key[i]);
        if (byte >= 'A' && byte <= 'Z') {
            key[i] = static_cast<char>(byte + ('a' - 'A'));
            continue;
        }
        // The pair tests below read key[i + 1], which a last byte does not have.
        if (i + 1 >= key.size()) {
            break;
        }
        auto next = static_cast<unsigned char>(key[i + 1]);
        if (byte == 0xC3 && next >= 0x80 && next <= 0x9E && next != 0x97) {
            key[i + 1] = static_cast<char>(next + 0x20);  // U+00C0-U+00DE except the sign x
        } else if (byte == 0xC5 && (next == 0x92 || next == 0xA0 || next == 0xBD)) {
            key[i + 1] = static_cast<char>(next + 1);  // Œ, Š, Ž
        } else if (byte == 0xC5 && next == 0xB8) {
            key[i] = static_cast<char>(0xC3);  // Ÿ U+0178 -> ÿ U+00FF
            key[i + 1] = static_cast<char>(0xBF);
        }
    }
    return key;
}

}  // namespace

void CXmlTag::AppendAttribute(std::shared_ptr<CXmlAttribute> Attrib) {
    if (!Attrib) {
        detail::ThrowObjectNotSet();
    }
    // The duplicate test comes before the store is created or changed, so a refused attribute
    // leaves the tag untouched.
    std::string key = FoldKey(Attrib->KeyWord());
    if (FindKey(key) != kNotFound) {
        throw platform::Error(xmlerr::kDuplicateAttribute, "AppendAttribute",
                              "Attempt to Append Duplicate Attribute");
    }
    if (!m_pAttributes) {
        m_pAttributes = std::make_unique<AttributeStore>();
    }
    AttributeStore& store = *m_pAttributes;
    // Should memory run out half-way, the tag is put back as it was.
    const std::size_t count = store.items.size();
    try {
        store.keys.push_back(key);
        store.items.push_back(std::move(Attrib));
        // The append that brings the list to 16 keys builds the set from all of them; while the
        // set exists, each append adds only its own key.
        if (store.index) {
            store.index->insert(std::move(key));
        } else if (store.keys.size() >= kIndexThreshold) {
            store.index = std::make_unique<std::unordered_set<std::string>>(store.keys.begin(),
                                                                            store.keys.end());
        }
    } catch (...) {
        // The failure may come before or after either list grew, and cutting both to the old count
        // covers each case. Without the set, look-ups scan the keys until a later append rebuilds
        // it.
        store.keys.resize(count);
        store.items.resize(count);
        store.index.reset();
        throw;
    }
}

const CXmlTag::AttributeList& CXmlTag::Items() const noexcept {
    static const AttributeList kNone;
    return m_pAttributes ? m_pAttributes->items : kNone;
}

std::int32_t CXmlTag::AttributeCount() const noexcept {
    return static_cast<std::int32_t>(Items().size());
}

void CXmlTag::RemoveAttribute(std::int32_t Index) {
    // A bad Index throws while the argument is evaluated, so Erase runs only with a valid offset
    // and an existing store.
    Erase(PositionOf(Index));
}

void CXmlTag::RemoveAttribute(std::string_view Index) {
    Erase(PositionOf(Index));
}

const std::shared_ptr<CXmlAttribute>& CXmlTag::TagAttribute(std::int32_t Index) const {
    return m_pAttributes->items[PositionOf(Index)];
}

const std::shared_ptr<CXmlAttribute>& CXmlTag::TagAttribute(std::string_view Index) const {
    return m_pAttributes->items[PositionOf(Index)];
}

void CXmlTag::WriteStartTag(std::string& out) const {
    out += '<';
    out += m_szTagType;
    for (const auto& attribute : Items()) {
        attribute->WriteTo(out);
    }
    out += '>';
}

std::shared_ptr<CXmlTag> CXmlTag::Parse(std::string_view Data, std::size_t& Pos) {
    auto tag = std::make_shared<CXmlTag>(Passkey{});
    tag->Read(Data, Pos);
    return tag;
}

std::shared_ptr<CXmlTag> CXmlTag::Parse(std::string_view Data, std::int32_t& Pos) {
    // The position is written back even when reading throws, so the caller sees where it stopped.
    return detail::WithPosition32(Pos, [&](std::size_t& pos) { return Parse(Data, pos); });
}

std::size_t CXmlTag::Read(std::string_view Data, std::size_t& Pos) {
    // The name may be a view into this buffer, which therefore has to outlive the whole read.
    std::string nameScratch;
    return Read(Data, Pos, nameScratch, true);
}

std::size_t CXmlTag::Read(std::string_view data, std::size_t& pos, std::string& nameScratch,
                          bool keepClosingName) {
    std::size_t yields = 0;
    const std::size_t size = data.size();
    std::string_view name;
    bool named = false;
    ++pos;  // past the "<"
    while (pos < size) {
        const char byte = data[pos];
        if (byte == '>') {
            // The name is stored only on reaching ">", so a read that fails earlier leaves TagType
            // as it was.
            if (named && (keepClosingName || m_lTagStyle != kClosingTag)) {
                m_szTagType.assign(name);
            }
            return yields;
        }
        if (byte == '/') {
            // In "</a>" the "/" follows "<" and marks a closing tag; in "<a/>" it precedes ">" and
            // marks an empty element. Any other "/" is passed over.
            if (data[pos - 1] == '<') {
                m_lTagStyle = kClosingTag;
            } else if (pos + 1 < size && data[pos + 1] == '>') {
                m_lTagStyle = kEmptyElementTag;
            }
        } else if (detail::IsNameStart(byte)) {
            if (!named) {
                name = detail::ScanName(data, pos, nameScratch);
                named = true;
            } else {
                auto attribute = std::make_shared<CXmlAttribute>();
                attribute->Parse(data, pos);
                AppendAttribute(std::move(attribute));
            }
            continue;  // the byte the sub-reader stopped on is examined next
        }
        ++pos;
        // Only bytes passed over here count: "<a/>" gives 1, for its "/".
        ++yields;
        detail::YieldToHost(1);
    }
    detail::ThrowUnexpectedEnd("Parse");
}

std::size_t CXmlTag::FindKey(std::string_view foldedKey) const noexcept {
    if (!m_pAttributes) {
        return kNotFound;
    }
    const AttributeStore& store = *m_pAttributes;
    // The set can only prove a key absent; a key it holds still needs the scan below to learn its
    // position.
    if (store.index && store.index->find(std::string(foldedKey)) == store.index->end()) {
        return kNotFound;
    }
    for (std::size_t i = 0; i < store.keys.size(); ++i) {
        if (store.keys[i] == foldedKey) {
            return i;
        }
    }
    return kNotFound;
}

std::size_t CXmlTag::PositionOf(std::int32_t Index) const {
    // Testing for values below 1 first keeps a negative Index from becoming a huge unsigned
    // number. With three attributes, 3 gives offset 2, while 0 and 4 fail.
    if (Index < 1 || static_cast<std::size_t>(Index) > Items().size()) {
        detail::ThrowPositionOutOfRange();
    }
    return static_cast<std::size_t>(Index) - 1;
}

std::size_t CXmlTag::PositionOf(std::string_view Index) const {
    const std::size_t at = FindKey(FoldKey(Index));
    if (at == kNotFound) {
        detail::ThrowInvalidArgument();
    }
    return at;
}

void CXmlTag::Erase(std::size_t at) {
    AttributeStore& store = *m_pAttributes;
    // The set entry goes first, while keys[at] still holds the key to remove.
    if (store.index) {
        store.index->erase(store.keys[at]);
    }
    store.keys.erase(store.keys.begin() + static_cast<std::ptrdiff_t>(at));
    store.items.erase(store.items.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace lattamer
