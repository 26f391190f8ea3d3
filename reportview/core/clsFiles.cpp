/*
 * Turns a record's fields into the text of a `node` element and reads them back from a parsed one.
 * One table pairs each element name with a kind and a pointer to the member, and both AppendXML
 * and FromXML are driven by it, so a field is added there and not in two places. Text that XML
 * cannot carry as it stands is written percent-encoded under an `enc` attribute, which FieldText
 * looks for to undo it. Numbers and dates that cannot be read raise a runtime error.
 */
#include "reportview/core/clsFiles.h"

#include <algorithm>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "xml/CXmlElement.h"

namespace quillet {

// Only the pointer that matches `kind` is set: `text` serves both Text and Fixed, `count` serves
// Count and `date` serves Date. The readers and writers follow it without a null test, so a row
// whose kind and pointer disagree would go through a null member pointer.
struct clsFiles::Field {
    enum Kind { Text, Fixed, Count, Date };
    std::string_view name;
    Kind kind;
    std::string clsFiles::*text = nullptr;
    std::int32_t clsFiles::*count = nullptr;
    platform::DateTime clsFiles::*date = nullptr;
};

namespace {

using F = clsFiles;

}  // namespace

// The fields in their order; the order is that of the elements in every `node`.
const clsFiles::Field clsFiles::kFields[kFieldCount] = {
    {"filename", Field::Text, &F::m_szFileName},
    {"alternate", Field::Fixed, &F::m_szAlternate},
    {"files", Field::Count, nullptr, &F::m_lFiles},
    {"folders", Field::Count, nullptr, &F::m_lFolders},
    {"filesize", Field::Text, &F::m_szFileSize},
    {"filesizeallocated", Field::Text, &F::m_szFileSizeAllocated},
    {"filesizelost", Field::Text, &F::m_szFileSizeLost},
    {"filesizepercent", Field::Text, &F::m_szFileSizePercent},
    {"filetype", Field::Text, &F::m_szFileType},
    {"parent", Field::Text, &F::m_szParent},
    {"createtime", Field::Date, nullptr, nullptr, &F::m_ftCreationTime},
    {"lastaccesstime", Field::Date, nullptr, nullptr, &F::m_ftLastAccessTime},
    {"lastwritetime", Field::Date, nullptr, nullptr, &F::m_ftLastWriteTime},
    {"attributes", Field::Text, &F::m_szAttributes},
    {"icon", Field::Count, nullptr, &F::m_lIcon},
    {"devicename", Field::Text, &F::m_szDeviceName},
    {"devicetype", Field::Text, &F::m_szDeviceType},
    {"filesystem", Field::Text, &F::m_szFileSystem},
    {"serialnumber", Field::Text, &F::m_szSerialNumber},
    {"totalsize", Field::Text, &F::m_szTotalSize},
    {"usedspace", Field::Text, &F::m_szUsedSpace},
    {"freespace", Field::Text, &F::m_szFreeSpace},
    {"sharename", Field::Text, &F::m_szShareName},
    {"cluster", Field::Text, &F::m_szCluster},
    {"foldername", Field::Text, &F::m_szFolderName},
    {"foldercount", Field::Count, nullptr, &F::m_lFolderCount},
    {"filecount", Field::Count, nullptr, &F::m_lFileCount},
    {"percentofdrive", Field::Text, &F::m_szPercentofDrive},
    {"foldertotalsize", Field::Text, &F::m_szFolderTotalSize},
    {"folderallocatedspace", Field::Text, &F::m_szFolderAllocatedSpace},
    {"folderlostspace", Field::Text, &F::m_szFolderLostSpace},
};

namespace {

// The characters that element text writes as references.
constexpr auto kNeedsReference = [] {
    // Filled at compile time and indexed by byte value. The casts to unsigned char matter here and
    // at the lookup, because a plain char of 0x80 or more can be negative.
    std::array<bool, 256> table{};
    table[static_cast<unsigned char>('&')] = true;
    table[static_cast<unsigned char>('<')] = true;
    table[static_cast<unsigned char>('>')] = true;
    return table;
}();

// UTF-8 bytes after the first of a character have the form 10xxxxxx: in C3 A9, A9 & C0 is 80,
// while C3 & C0 is C0.
bool IsContinuationByte(char c) noexcept {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

namespace {

bool IsBlankByte(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A blank as a numeric character reference, which the reader decodes after it has trimmed the
// element's text, so the blank survives.
std::string_view BlankReference(char c) noexcept {
    // The default stands for LF, so callers must pass only bytes that IsBlankByte accepts.
    switch (c) {
        case ' ':
            return "&#32;";
        case '\t':
            return "&#9;";
        case '\r':
            return "&#13;";
        default:
            return "&#10;";
    }
}

void AppendMarkupEscaped(std::string& out, std::string_view text) {
    // Runs without a special character are copied whole; most texts are one run.
    const char* const end = text.data() + text.size();
    // `start` is the first byte not yet copied. For "a&b" the loop appends "a" and the reference
    // and moves `start` to "b", which the append after the loop writes.
    const char* start = text.data();
    for (const char* p = start; p != end; ++p) {
        if (!kNeedsReference[static_cast<unsigned char>(*p)]) {
            continue;
        }
        out.append(start, p);
        out.append(*p == '&'   ? std::string_view("&amp;")
                   : *p == '<' ? std::string_view("&lt;")
                               : std::string_view("&gt;"));
        start = p + 1;
    }
    out.append(start, end);
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view text) {
    // The reader trims blanks at both ends of an element's text: those of the cell itself are
    // written as references, so "trail " comes back as "trail " and not as another file's name.
    std::size_t first = 0;
    while (first < text.size() && IsBlankByte(text[first])) {
        out.append(BlankReference(text[first++]));
    }
    std::size_t last = text.size();
    // The bound is `first`, not 0: in a text of blanks alone the loop above has already written
    // them all, and going further back would write them twice. Blanks inside the text stay as they
    // are.
    while (last > first && IsBlankByte(text[last - 1])) {
        --last;
    }
    AppendMarkupEscaped(out, text.substr(first, last - first));
    for (std::size_t i = last; i < text.size(); ++i) {
        out.append(BlankReference(text[i]));
    }
}

namespace {

// The length of the valid UTF-8 sequence at the start of `bytes`, 0 when none starts there.
std::size_t ValidSequenceAt(std::string_view bytes) noexcept {
    // `bytes` must not be empty. The lead byte alone settles the length: 80 to BF are continuation
    // bytes, C0 and C1 could only begin overlong forms, and F5 and up lie beyond Unicode. The
    // bytes that follow are left to IsValidUtf8, once it is known that enough of them remain.
    const auto lead = static_cast<unsigned char>(bytes.front());
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || length > bytes.size() || !platform::IsValidUtf8(bytes.substr(0, length))) {
        return 0;
    }
    return length;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Returns -1 for anything but a hex digit. Lower case is accepted too, though the encoder here
// writes upper case.
int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

namespace {

// A byte XML 1.0 does not allow in a document, even as a character reference: the C0 controls
// other than TAB, LF and CR. A record's fixed-length Alternate starts as NULs.
bool IsForbiddenControl(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

}  // namespace

// Expects `out` to end inside an open start tag, before its '>', because only here is it known
// whether the `enc` attribute is needed. One invalid byte or forbidden control is enough to encode
// the whole text; otherwise the text goes out with any '%' unchanged and no attribute.
void AppendFieldText(std::string& out, std::string_view text) {
    if (platform::IsValidUtf8(text) && std::none_of(text.begin(), text.end(), IsForbiddenControl)) {
        out.push_back('>');
        AppendEscaped(out, text);
        return;
    }
    std::string encoded;
    encoded.reserve(text.size() + 16);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = ValidSequenceAt(text.substr(at));
        // In encoded text a literal '%' must be escaped as well, or the reader could take it for
        // the start of an escape. The bytes "a%" followed by FF become "a%25%FF".
        if (length > 0 && text[at] != '%' && !IsForbiddenControl(text[at])) {
            encoded.append(text.substr(at, length));
            at += length;
            continue;
        }
        // Takes a single byte, so after a broken sequence the search for valid text resumes at the
        // very next byte.
        const auto byte = static_cast<unsigned char>(text[at++]);
        encoded.push_back('%');
        encoded.push_back(kHexDigits[byte >> 4]);
        encoded.push_back(kHexDigits[byte & 15]);
    }
    out.append(" enc='bytes'>");
    // The encoding leaves '&', '<' and blanks at the ends alone, so the result still needs the
    // usual escaping.
    AppendEscaped(out, encoded);
}

std::string FieldText(const lattamer::CXmlElement& element) {
    const std::string& body = element.Body();
    // Text without attributes is returned unchanged, so a '%' in it keeps its plain meaning.
    if (element.AttributeCount() == 0) {
        return body;
    }
    const std::shared_ptr<lattamer::CXmlAttribute> encoding = element.ElementAttribute("enc");
    if (!encoding || encoding->Value() != "bytes") {
        return body;
    }
    std::string bytes;
    bytes.reserve(body.size());
    for (std::size_t at = 0; at < body.size(); ++at) {
        // Both digits must lie within the body: "%41%" gives "A%", the last '%' having nothing
        // after it. For "%E9" the value is 14 * 16 + 9 = 233.
        if (body[at] == '%' && at + 2 < body.size() && HexValue(body[at + 1]) >= 0 &&
            HexValue(body[at + 2]) >= 0) {
            bytes.push_back(
                static_cast<char>(HexValue(body[at + 1]) * 16 + HexValue(body[at + 2])));
            // Together with the loop's own step this passes all three characters of the escape.
            at += 2;
        } else {
            bytes.push_back(body[at]);  // not an escape: kept as written
        }
    }
    return bytes;
}

// Whole numbers that fit are returned by from_chars directly. Text it does not consume to the end,
// such as "12.5", falls through to ParseNumber and is rounded. `source` is passed on with the
// error that is raised.
std::int32_t CountFromText(std::string_view text, const char* source) {
    // Plain decimal, as the writer puts it, without a detour through the locale's number reader.
    std::int32_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (!text.empty() && (text.front() != '-' || text.size() > 1)) {
        const auto [end, error] = std::from_chars(first, last, value);
        if (end == last && error == std::errc()) {
            return value;
        }
        // The text was all digits but too large, as with "3000000000", so it is reported as an
        // overflow at once.
        if (end == last && error == std::errc::result_out_of_range) {
            throw platform::RuntimeError(platform::errnum::kOverflow, source);
        }
    }
    const std::optional<double> number = platform::ParseNumber(text);
    if (!number) {
        throw platform::RuntimeError(platform::errnum::kTypeMismatch, source);
    }
    // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    const double rounded = std::nearbyint(*number);  // halves to even
    // Tested after rounding, so 2147483647.4 still fits and 2147483647.6 does not. The negated
    // form also rejects NaN, for which both comparisons are false; converting such a value to an
    // integer would be undefined.
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max())) {
        throw platform::RuntimeError(platform::errnum::kOverflow, source);
    }
    return static_cast<std::int32_t>(rounded);
}

platform::DateTime DateFromText(std::string_view text, const char* source) {
    const std::optional<platform::DateTime> value = platform::ParseGeneralDate(text);
    if (!value) {
        throw platform::RuntimeError(platform::errnum::kTypeMismatch, source);
    }
    return *value;
}

void clsFiles::Alternate(std::string_view p_szAlternate) {
    // Characters, not bytes: cut after the 14th character, pad to 14 characters.
    std::size_t characters = 0;
    std::size_t end = 0;
    while (end < p_szAlternate.size()) {
        if (!IsContinuationByte(p_szAlternate[end])) {
            // The loop stops at the lead byte of the character after the last one allowed, not
            // right after counting that last one, so its continuation bytes are kept and no
            // character is split.
            if (characters == kAlternateLength) {
                break;
            }
            ++characters;
        }
        ++end;
    }
    m_szAlternate.assign(p_szAlternate.substr(0, end));
    // `characters` never exceeds kAlternateLength, so the subtraction cannot wrap. "README~1.TXT"
    // has 12 characters and gets two blanks; with characters beyond ASCII the result is longer
    // than 14 bytes.
    m_szAlternate.append(kAlternateLength - characters, ' ');
}

// `index` is not checked and must be below kFieldCount; the result of a failed FieldIndex must not
// be passed in.
std::string_view clsFiles::ElementName(std::size_t index) {
    return kFields[index].name;
}

bool clsFiles::IsTextField(std::size_t index) {
    return kFields[index].kind == Field::Text || kFields[index].kind == Field::Fixed;
}

// `hint` is the place where the name is expected. When it matches, one comparison is enough;
// otherwise the table is searched from its start. An unknown name gives kFieldCount, and a hint
// past the end is allowed.
std::size_t clsFiles::FieldIndex(std::string_view name, std::size_t hint) noexcept {
    if (hint < kFieldCount && kFields[hint].name == name) {
        return hint;
    }
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (kFields[i].name == name) {
            return i;
        }
    }
    return kFieldCount;
}

std::string clsFiles::ToXML() const {
    std::string out;
    AppendXML(out);
    return out;
}

// Appends without clearing `out`, so many records can be gathered in one buffer.
void clsFiles::AppendXML(std::string& out) const {
    out.append("<node>\t");
    // The longest value, "-2147483648", takes 11 characters, so to_chars cannot run out of room
    // and its error code is not looked at.
    char digits[16];
    for (const Field& field : kFields) {
        out.push_back('<');
        out.append(field.name);
        // Text and Fixed leave the tag open for AppendFieldText, which closes it after a possible
        // attribute.
        if (field.kind != Field::Text && field.kind != Field::Fixed) {
            out.push_back('>');
        }
        switch (field.kind) {
            case Field::Text:
            case Field::Fixed:
                AppendFieldText(out, this->*field.text);
                break;
            case Field::Count: {
                const auto result =
                    std::to_chars(digits, digits + sizeof digits, this->*field.count);
                out.append(digits, result.ptr);
                break;
            }
            case Field::Date:
                out.append(platform::FormatGeneralDate(this->*field.date));
                break;
        }
        out.append("</");
        out.append(field.name);
        out.append(">\t");
    }
    out.append("</node>\t");
}

// Elements may come in any order and unknown ones are skipped. A field without an element keeps
// the value it had, and of repeated elements the last one counts. When a number or date raises an
// error, the fields read before it stay changed.
void clsFiles::FromXML(const lattamer::CXmlElement& p_objElement) {
    std::size_t next = 0;
    for (const std::shared_ptr<lattamer::CXmlElement>& child : p_objElement) {
        const std::size_t index = FieldIndex(child->Name(), next);
        if (index == kFieldCount) {
            continue;
        }
        // Elements in table order are thus found at the first comparison. After the last field
        // this equals kFieldCount, which FieldIndex accepts as a hint.
        next = index + 1;
        const Field& field = kFields[index];
        const std::string& body = child->Body();
        switch (field.kind) {
            case Field::Text:
                this->*field.text = FieldText(*child);
                break;
            case Field::Fixed:
                // Goes through the setter rather than the member, so the fixed length holds even
                // when the element's text is shorter or longer.
                Alternate(FieldText(*child));
                break;
            case Field::Count:
                this->*field.count = CountFromText(body, "FromXML");
                break;
            case Field::Date:
                // An empty element is a date that was not known when the report was saved.
                this->*field.date =
                    body.empty() ? platform::kNoDate : DateFromText(body, "FromXML");
                break;
        }
    }
}

}  // namespace quillet
