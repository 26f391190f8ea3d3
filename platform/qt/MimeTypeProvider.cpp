/*
 * Turns a file name into a MIME type comment and an icon position by name alone. TypeName and
 * IconIndex both go through TypeOfName, which reduces the name to a key with TypeKey and asks the
 * database, through MimeTypeForFileName, when the key differs from the last one and some glob
 * pattern covers it. The pattern table behind TypeKey is built on first use and then shared by
 * every provider, while the kept answer, the lower-case buffer and the icon list belong to one
 * provider and are changed by its calls without locking.
 */
#include "platform/qt/MimeTypeProvider.h"

#include <QtCore/QFile>
#include <QtCore/QMimeDatabase>
#include <QtCore/QStandardPaths>

#include <algorithm>
#include <deque>
#include <unordered_set>

namespace platform {

namespace {

// Changes bytes in place, so the length stays the same and an offset found in `lower` is also
// valid in `text`. TypeKey relies on that.
void AsciiLower(std::string_view text, std::string& lower) {
    lower.assign(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

std::string AsciiLower(std::string_view text) {
    std::string lower;
    AsciiLower(text, lower);
    return lower;
}

// `name` (lower case) matches the glob `pattern` (lower case): "*" any run, "?" one character,
// "[...]" one of a set with ranges ("[!...]" none of it). Byte-wise, as the patterns are ASCII.
bool GlobMatches(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    // Where the latest "*" stands and where the text after its run begins. On a mismatch that run
    // grows by one character and matching resumes behind the star. With "*.so.[0-9]*" and
    // "libz.so.1" the run grows to "libz", then ".so." and "1" match and the last star takes
    // nothing.
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        bool step = false;
        std::size_t next = p + 1;
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
            continue;
        }
        if (p < pattern.size() && pattern[p] == '?') {
            step = true;
        } else if (p < pattern.size() && pattern[p] == '[') {
            std::size_t q = p + 1;
            const bool negated = q < pattern.size() && pattern[q] == '!';
            q += negated ? 1 : 0;
            bool in = false;
            // A "]" directly after "[" or "[!" is a member of the set, not its end.
            bool first = true;
            while (q < pattern.size() && (first || pattern[q] != ']')) {
                first = false;
                // A range needs an end other than "]", so "[a-]" holds "a" and "-".
                if (q + 2 < pattern.size() && pattern[q + 1] == '-' && pattern[q + 2] != ']') {
                    in = in || (name[n] >= pattern[q] && name[n] <= pattern[q + 2]);
                    q += 3;
                } else {
                    in = in || name[n] == pattern[q];
                    ++q;
                }
            }
            // A set without its closing "]" leaves q at the pattern's end and matches no
            // character.
            step = q < pattern.size() && in != negated;
            next = q + 1;
        } else if (p < pattern.size()) {
            step = pattern[p] == name[n];
        }
        if (step) {
            p = next;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up: stars left over match an empty run, anything else left means the name
    // is too short.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// The database's glob patterns, sorted for the question which part of a name decides its type.
struct GlobTable {
    // The first and last characters let TypeKey reject most names without running GlobMatches.
    struct WholeName {
        std::string pattern;  // lower case
        char first = 0;       // its first character when that is a plain one, else 0
        char last = 0;        // its last character when that is a plain one, else 0
    };
    // "S" of every "*.S" without wildcards, lower case (views of `storage`).
    std::unordered_set<std::string_view> suffixes;
    // A deque because push_back leaves the existing strings where they are, which keeps the views
    // in `suffixes` valid. A copied table would have views into the table it was copied from.
    std::deque<std::string> storage;
    std::vector<WholeName> wholeNames;                   // every other pattern
    std::unordered_map<std::string, int> patternCounts;  // patterns per type name

    void Add(const QString& type, const QString& glob) {
        const std::string pattern = AsciiLower(glob.toStdString());
        if (pattern.empty()) {
            return;
        }
        // Counted before the duplicate check below, so a suffix that two types share counts for
        // both.
        ++patternCounts[type.toStdString()];
        const bool simple = pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0 &&
                            pattern.find_first_of("*?[", 2) == std::string::npos;
        if (simple) {
            if (suffixes.count(std::string_view(pattern).substr(2)) == 0) {
                storage.push_back(pattern.substr(2));
                suffixes.insert(storage.back());
            }
            return;
        }
        auto plain = [](char c) { return c != '*' && c != '?' && c != '[' && c != ']'; };
        // "makefile" gives 'm' and 'e'; "*.so.[0-9]*" gives 0 at both ends and has to go through
        // GlobMatches.
        wholeNames.push_back({pattern, plain(pattern.front()) ? pattern.front() : '\0',
                              plain(pattern.back()) ? pattern.back() : '\0'});
    }
};

// The lines "weight:type:pattern[:flags]" of the database's glob files; false when there are
// none, so the database is asked type by type instead (much slower: it reads every type's file).
bool ReadGlobFiles(GlobTable& table) {
    const QStringList files = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                        QStringLiteral("mime/globs2"));
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
                continue;
            }
            const qsizetype first = line.indexOf(QLatin1Char(':'));
            const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char(':'), first + 1);
            if (second < 0) {
                continue;
            }
            // "50:text/x-csrc:*.c:cs" has its colons at 2 and 14, which leaves "*.c:cs" here and
            // "*.c" once the flag is cut.
            QString pattern = line.mid(second + 1);
            if (pattern.endsWith(QStringLiteral(":cs"))) {
                pattern.chop(3);
            }
            if (pattern != QStringLiteral("__NOGLOBS__")) {
                table.Add(line.mid(first + 1, second - first - 1), pattern);
            }
        }
    }
    return !table.suffixes.empty();
}

const GlobTable& Globs() {
    static const GlobTable table = [] {
        GlobTable read;
        if (!ReadGlobFiles(read)) {
            // A failed read may still have entered whole names and counts; without the reset the
            // loop below would count them twice.
            read = GlobTable();
            const QMimeDatabase database;
            for (const QMimeType& type : database.allMimeTypes()) {
                for (const QString& glob : type.globPatterns()) {
                    read.Add(type.name(), glob);
                }
            }
        }
        return read;
    }();
    return table;
}

}  // namespace

QMimeType MimeTypeForFileName(const QString& fileName) {
    static const QMimeDatabase database;
    const QList<QMimeType> types = database.mimeTypesForFileName(fileName);
    if (types.isEmpty()) {
        return {};
    }
    if (types.size() == 1) {
        return types.front();
    }
    // A tie between patterns of one weight and length.
    for (const QMimeType& type : types) {
        // Looks for the type that all the others are or inherit from, the most general of the tie.
        if (std::all_of(types.begin(), types.end(), [&](const QMimeType& other) {
                return other == type || other.inherits(type.name());
            })) {
            return type;
        }
    }
    const GlobTable& globs = Globs();
    auto count = [&](const QMimeType& type) {
        const auto found = globs.patternCounts.find(type.name().toStdString());
        return found == globs.patternCounts.end() ? 0 : found->second;
    };
    const QMimeType* best = &types.front();
    bool alone = true;
    for (const QMimeType& type : types) {
        // Without this the first type would tie with itself and clear `alone`.
        if (&type == best) {
            continue;
        }
        if (count(type) > count(*best)) {
            best = &type;
            alone = true;
        } else if (count(type) == count(*best)) {
            alone = false;
        }
    }
    // Counts 3, 3, 5 pick the third type, as a new maximum sets `alone` again. Counts 3, 5, 5 fall
    // back to the first type, although it has the fewest.
    return alone ? *best : types.front();
}

std::string MimeTypeProvider::TypeKey(std::string_view fileName) {
    const GlobTable& globs = Globs();
    std::string& lower = m_lowerName;  // kept from name to name: no allocation per file
    AsciiLower(fileName, lower);
    if (!lower.empty()) {
        // These patterns come before the suffixes: once one matches, the type may hang on any part
        // of the name, so names such as "libz.so.1" and "ls.1" must not share a key.
        for (const GlobTable::WholeName& whole : globs.wholeNames) {
            if ((whole.first == 0 || whole.first == lower.front()) &&
                (whole.last == 0 || whole.last == lower.back()) &&
                GlobMatches(whole.pattern, lower)) {
                std::string key = "/";
                key += fileName;
                return key;
            }
        }
    }
    // The first dot from the left starts the longest suffix.
    for (std::size_t dot = lower.find('.'); dot != std::string::npos;
         dot = lower.find('.', dot + 1)) {
        if (globs.suffixes.count(std::string_view(lower).substr(dot + 1)) != 0) {
            // Cut from the original spelling, so "a.C" and "a.c" get different keys and the
            // database can tell them apart.
            return std::string(fileName.substr(dot + 1));
        }
    }
    return std::string(ExtensionOf(fileName));
}

// The reference is to m_lastType, which the next call with another key overwrites.
const MimeTypeProvider::KeyType& MimeTypeProvider::TypeOfName(std::string_view fileName) {
    std::string key = TypeKey(fileName);
    // m_hasLast is needed because an empty key would equal the initial m_lastKey.
    if (!m_hasLast || key != m_lastKey) {
        // A key that is neither a whole name nor a known suffix skips the database and leaves
        // `type` invalid. The key keeps its case, so it is lowered for the lookup.
        const bool matched =
            !key.empty() && (key.front() == '/' || Globs().suffixes.count(AsciiLower(key)) != 0);
        QMimeType type;
        if (matched) {
            type = MimeTypeForFileName(
                QString::fromUtf8(fileName.data(), static_cast<qsizetype>(fileName.size())));
        }
        // The database's default type counts as unknown too, so such a name gets UnknownTypeName.
        m_lastType.known = type.isValid() && !type.isDefault();
        m_lastType.comment = m_lastType.known ? type.comment().toStdString() : std::string();
        m_lastType.iconName = m_lastType.known ? type.iconName().toStdString() : std::string();
        m_lastKey = std::move(key);
        m_hasLast = true;
    }
    return m_lastType;
}

std::string MimeTypeProvider::TypeName(std::string_view fileName) {
    const KeyType& type = TypeOfName(fileName);
    if (!type.known || type.comment.empty()) {
        return UnknownTypeName(fileName);
    }
    return type.comment;
}

int MimeTypeProvider::IconIndex(std::string_view fileName, bool isFolder) {
    // Returns before TypeOfName, so a folder between two files leaves the kept answer in place.
    if (isFolder) {
        return PositionOf("folder");
    }
    const KeyType& type = TypeOfName(fileName);
    return PositionOf(type.known ? type.iconName : "application-octet-stream");
}

int MimeTypeProvider::PositionOf(const std::string& iconName) {
    // The list's size is the position a new name will take; for a name already present emplace
    // changes nothing and the old position is returned. Map and list must grow together, or
    // positions stop matching IconNames.
    const auto [it, added] = m_positions.emplace(iconName, static_cast<int>(m_iconNames.size()));
    if (added) {
        m_iconNames.push_back(iconName);
    }
    return it->second;
}

}  // namespace platform
