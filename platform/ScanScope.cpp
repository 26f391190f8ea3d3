// Exclude patterns (see ScanScope.h): a shell glob over one name, matched character by character
// so "?" and a set take a whole UTF-8 sequence. A byte that is not part of a valid UTF-8 sequence
// is a character of its own, kept apart from every code point.
//
// Each pattern is read once: the parts between its "*"s become lists of steps (a character, any
// character, a set). Without a "*" the one part must cover the name; with them the first part
// must match at the start, the last at the end, and each part between is taken at the first place
// it matches after the one before: a "*" may take any run, so an earlier place never loses a
// match a later one would find. That is at most name length times part length per part.
#include "platform/ScanScope.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/CodePage.h"

namespace platform {

namespace {

// A character of a name or a pattern: its code point, or kStrayByte plus the byte for a byte that
// starts no valid UTF-8 sequence (above every code point, so neither ever equals the other).
using Character = std::uint32_t;
constexpr Character kStrayByte = 0x110000;

bool IsStray(Character c) {
    return c >= kStrayByte;
}

// The character at `text[at]` and the length of its bytes.
Character CharacterAt(std::string_view text, std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    length = ValidUtf8SequenceLength(text, at);
    if (length == 0) {
        length = 1;
        return kStrayByte + lead;
    }
    Character value = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
    }
    return value;
}

// The characters of `text` in `out`; whether they are all ASCII (one byte each).
bool Decode(std::string_view text, std::vector<Character>& out) {
    out.clear();
    out.reserve(text.size());
    bool ascii = true;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            out.push_back(byte);
            ++at;
            continue;
        }
        ascii = false;
        std::size_t length = 0;
        out.push_back(CharacterAt(text, at, length));
        at += length;
    }
    return ascii;
}

// The end of the set that starts at `pattern[open]` ("["): the position of its "]", or npos.
// A "]" right after "[", "[!" or "[^" is a member, as in the shell.
std::size_t SetEnd(std::string_view pattern, std::size_t open) {
    std::size_t at = open + 1;
    if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) {
        ++at;
    }
    if (at < pattern.size() && pattern[at] == ']') {
        ++at;
    }
    for (; at < pattern.size(); ++at) {
        if (pattern[at] == '\\') {
            ++at;
        } else if (pattern[at] == ']') {
            return at;
        }
    }
    return std::string_view::npos;
}

// A set: a bit per ASCII character, and sorted, merged ranges for the rest.
struct CharacterSet {
    bool negated = false;
    std::uint64_t ascii[2] = {0, 0};
    std::vector<std::pair<Character, Character>> ranges;

    void Add(Character low, Character high) {
        for (; low <= high && low < 0x80; ++low) {
            ascii[low >> 6] |= std::uint64_t{1} << (low & 63);
        }
        if (low <= high) {
            ranges.emplace_back(low, high);
        }
    }
    void Finish() {
        std::sort(ranges.begin(), ranges.end());
        std::vector<std::pair<Character, Character>> merged;
        for (const auto& range : ranges) {
            if (!merged.empty() && range.first <= merged.back().second + 1) {
                merged.back().second = std::max(merged.back().second, range.second);
            } else {
                merged.push_back(range);
            }
        }
        ranges = std::move(merged);
    }
    bool Contains(Character c) const {
        bool found = false;
        if (c < 0x80) {
            found = ((ascii[c >> 6] >> (c & 63)) & 1u) != 0;
        } else {
            const auto after =
                std::upper_bound(ranges.begin(), ranges.end(), c,
                                 [](Character value, const std::pair<Character, Character>& range) {
                                     return value < range.first;
                                 });
            found = after != ranges.begin() && c <= std::prev(after)->second;
        }
        return found != negated;
    }
};

// Which pairs of neighbouring characters a name holds, as 4,096 bits of a hash of the pair: a part
// between two "*"s that starts with two plain characters is looked for only in a name that holds
// that pair, so a pattern whose middle a name lacks costs one look instead of a search.
std::uint32_t PairHash(Character first, Character second) {
    return ((first * 0x9E3779B1u) ^ (second * 0x85EBCA77u)) >> 20;
}

struct NamePairs {
    std::uint64_t bits[64];

    void Fill(const std::vector<Character>& name) {
        std::fill(std::begin(bits), std::end(bits), 0);
        for (std::size_t i = 1; i < name.size(); ++i) {
            const std::uint32_t hash = PairHash(name[i - 1], name[i]);
            bits[hash >> 6] |= std::uint64_t{1} << (hash & 63);
        }
    }
    bool Holds(std::uint32_t hash) const { return ((bits[hash >> 6] >> (hash & 63)) & 1u) != 0; }
};

// A name as the patterns read it: its bytes, its characters, whether they are the same (ASCII),
// and its pairs (filled when a pattern needs them).
struct DecodedName {
    std::string_view bytes;
    std::vector<Character> characters;
    bool ascii = true;
    NamePairs pairs;
};

}  // namespace

struct ExcludeSet::Pattern {
    enum class Kind : std::uint8_t { kCharacter, kAny, kSet };
    struct Step {
        Kind kind;
        Character character;  // kCharacter: the character; kSet: the index in `sets`
    };
    // The parts between the "*"s: parts.size() - 1 stars.
    std::vector<std::vector<Step>> parts;
    std::vector<CharacterSet> sets;
    // The pair hashes of the parts between "*"s that start with two plain characters.
    std::vector<std::uint32_t> pairs;
    // For each part, the UTF-8 bytes of the plain characters it starts with (none when the first
    // is a stray byte): in an ASCII name, where bytes and characters are one, the search for a
    // part between "*"s goes from one place these bytes stand to the next.
    std::vector<std::string> leads;

    explicit Pattern(std::string_view pattern);
    bool Matches(const DecodedName& name) const;
    // The plain character every name this pattern matches ends in, if there is one.
    std::optional<Character> Last() const {
        const std::vector<Step>& part = parts.back();
        if (part.empty() || part.back().kind != Kind::kCharacter) {
            return std::nullopt;
        }
        return part.back().character;
    }

  private:
    bool StepMatches(const Step& step, Character c) const {
        switch (step.kind) {
            case Kind::kCharacter:
                return step.character == c;
            case Kind::kAny:
                return true;
            case Kind::kSet:
                return sets[step.character].Contains(c);
        }
        return false;
    }
    bool PartMatchesAt(const std::vector<Step>& part, const std::vector<Character>& name,
                       std::size_t at) const {
        for (std::size_t i = 0; i < part.size(); ++i) {
            if (!StepMatches(part[i], name[at + i])) {
                return false;
            }
        }
        return true;
    }
};

ExcludeSet::Pattern::Pattern(std::string_view pattern) {
    parts.emplace_back();
    std::size_t at = 0;
    std::size_t length = 0;
    while (at < pattern.size()) {
        const char token = pattern[at];
        if (token == '*') {
            parts.emplace_back();
            ++at;
            continue;
        }
        if (token == '?') {
            parts.back().push_back({Kind::kAny, 0});
            ++at;
            continue;
        }
        if (token == '[') {
            const std::size_t end = SetEnd(pattern, at);
            if (end != std::string_view::npos) {
                CharacterSet set;
                std::size_t in = at + 1;
                if (pattern[in] == '!' || pattern[in] == '^') {
                    set.negated = true;
                    ++in;
                }
                while (in < end) {
                    if (pattern[in] == '\\' && in + 1 < end) {
                        ++in;
                    }
                    const Character low = CharacterAt(pattern, in, length);
                    in += length;
                    Character high = low;
                    if (in + 1 < end && pattern[in] == '-') {
                        std::size_t to = in + 1;
                        if (pattern[to] == '\\' && to + 1 < end) {
                            ++to;
                        }
                        high = CharacterAt(pattern, to, length);
                        in = to + length;
                    }
                    if (IsStray(low) == IsStray(high)) {
                        set.Add(low, high);  // a range the wrong way round holds nothing
                    } else {
                        set.Add(low, low);
                        set.Add(high, high);
                    }
                }
                set.Finish();
                parts.back().push_back({Kind::kSet, static_cast<Character>(sets.size())});
                sets.push_back(std::move(set));
                at = end + 1;
                continue;
            }
            // Not a set: a "[" as it stands.
        } else if (token == '\\' && at + 1 < pattern.size()) {
            ++at;
        }
        parts.back().push_back({Kind::kCharacter, CharacterAt(pattern, at, length)});
        at += length;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::vector<Step>& part = parts[i];
        std::string lead;
        for (const Step& step : part) {
            if (step.kind != Kind::kCharacter || IsStray(step.character)) {
                break;
            }
            AppendUtf8(lead, step.character);
        }
        leads.push_back(std::move(lead));
        if (i > 0 && i + 1 < parts.size() && part.size() >= 2 && part[0].kind == Kind::kCharacter &&
            part[1].kind == Kind::kCharacter) {
            pairs.push_back(PairHash(part[0].character, part[1].character));
        }
    }
}

bool ExcludeSet::Pattern::Matches(const DecodedName& decoded) const {
    const std::vector<Character>& name = decoded.characters;
    const std::vector<Step>& first = parts.front();
    if (parts.size() == 1) {
        return first.size() == name.size() && PartMatchesAt(first, name, 0);
    }
    const std::vector<Step>& last = parts.back();
    if (first.size() + last.size() > name.size() || !PartMatchesAt(first, name, 0) ||
        !PartMatchesAt(last, name, name.size() - last.size())) {
        return false;
    }
    for (const std::uint32_t pair : pairs) {
        if (!decoded.pairs.Holds(pair)) {
            return false;  // a part the name cannot hold
        }
    }
    std::size_t at = first.size();
    const std::size_t limit = name.size() - last.size();  // where the last part starts
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        const std::vector<Step>& part = parts[i];
        const std::string& lead = leads[i];
        for (;;) {
            if (decoded.ascii && !lead.empty()) {
                at = decoded.bytes.find(lead, at);  // bytes are characters here
                if (at == std::string_view::npos) {
                    return false;
                }
            }
            if (at + part.size() > limit) {
                return false;
            }
            if (PartMatchesAt(part, name, at)) {
                break;
            }
            ++at;
        }
        at += part.size();
    }
    return true;
}

ExcludeSet::ExcludeSet() = default;
ExcludeSet::~ExcludeSet() = default;
ExcludeSet::ExcludeSet(ExcludeSet&&) noexcept = default;
ExcludeSet& ExcludeSet::operator=(ExcludeSet&&) noexcept = default;

ExcludeSet::ExcludeSet(const std::vector<std::string>& patterns) {
    m_patterns.reserve(patterns.size());
    for (const std::string& pattern : patterns) {
        const auto index = static_cast<std::uint32_t>(m_patterns.size());
        m_patterns.emplace_back(pattern);
        m_usesPairs = m_usesPairs || !m_patterns.back().pairs.empty();
        if (const std::optional<Character> last = m_patterns.back().Last()) {
            m_byLast.emplace_back(*last, index);
        } else {
            m_anyLast.push_back(index);
        }
    }
    std::sort(m_byLast.begin(), m_byLast.end());
}

bool ExcludeSet::Empty() const noexcept {
    return m_patterns.empty();
}

bool ExcludeSet::Matches(std::string_view name) const {
    if (m_patterns.empty()) {
        return false;
    }
    // The name is read once for all the patterns, into buffers each thread keeps.
    thread_local DecodedName decoded;
    decoded.bytes = name;
    decoded.ascii = Decode(name, decoded.characters);
    if (m_usesPairs) {
        decoded.pairs.Fill(decoded.characters);
    }
    for (const std::uint32_t index : m_anyLast) {
        if (m_patterns[index].Matches(decoded)) {
            return true;
        }
    }
    if (decoded.characters.empty()) {
        return false;  // a name that ends in no character
    }
    const Character last = decoded.characters.back();
    for (auto at = std::lower_bound(m_byLast.begin(), m_byLast.end(),
                                    std::pair<Character, std::uint32_t>(last, 0));
         at != m_byLast.end() && at->first == last; ++at) {
        if (m_patterns[at->second].Matches(decoded)) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> ExcludePatternProblem(std::string_view pattern) {
    if (pattern.empty()) {
        return std::string("an empty pattern matches no name");
    }
    if (pattern.find('/') != std::string_view::npos) {
        return std::string("a pattern is matched against names, which hold no \"/\"");
    }
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern[at] == '\\') {
            if (at + 1 == pattern.size()) {
                return std::string("\"\\\" at the end of the pattern escapes nothing");
            }
            ++at;
        } else if (pattern[at] == '[') {
            const std::size_t end = SetEnd(pattern, at);
            if (end == std::string_view::npos) {
                return std::string("\"[\" without its closing \"]\"");
            }
            at = end;
        }
    }
    return std::nullopt;
}

bool MatchesExcludePattern(std::string_view name, std::string_view pattern) {
    return ExcludeSet({std::string(pattern)}).Matches(name);
}

}  // namespace platform
