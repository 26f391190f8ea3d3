#pragma once
// Type names and icon positions from the freedesktop MIME database, through QtCore. A file's type
// is decided by its name alone, never by reading it: the database's glob patterns matched against
// the whole name, as the database's own matching does it (weights, the longest pattern, patterns
// such as "*.so.[0-9]*" and literal names such as "Makefile"), so "libLLVM-15.so.1" is a shared
// library and "a.tar.gz" a compressed archive. A name no pattern matches reads as UnknownTypeName
// ("XYZ File", or "File" without an extension). The icon list is application-wide: each distinct
// icon name gets the next position, and the GUI draws position i with the theme icon IconName(i).

#include <QtCore/QMimeType>
#include <QtCore/QString>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/TypeProvider.h"

namespace platform {

// The type the database's glob patterns give the file name `fileName` (no content is read);
// an invalid type when no pattern matches. Where patterns of equal weight and length name
// several types ("*.pm": a Perl module or a PageMaker document), the one the others derive from
// wins, else the type the database gives the most patterns (the commoner meaning of the name),
// else the database's first.
QMimeType MimeTypeForFileName(const QString& fileName);

class MimeTypeProvider final : public TypeProvider {
  public:
    // The database comment of the file's type (MimeTypeForFileName); UnknownTypeName when the
    // database has no type for the name.
    std::string TypeName(std::string_view fileName) override;
    int IconIndex(std::string_view fileName, bool isFolder) override;
    // The part of the name the answer depends on: the longest suffix after a dot that one of the
    // database's "*.suffix" patterns names ("tar.gz"), else the extension; the whole name (marked
    // by a leading "/", which no file name holds) when one of its other patterns matches it.
    std::string TypeKey(std::string_view fileName) override;

    // The icon list so far: the theme icon name at each position.
    const std::vector<std::string>& IconNames() const noexcept { return m_iconNames; }

  private:
    // What the database says of one type key.
    struct KeyType {
        bool known = false;  // false: the database has no type for it
        std::string comment;
        std::string iconName;
    };
    // The engine asks for a file's type name and then for its icon: the answer for the last key
    // asked for is kept.
    const KeyType& TypeOfName(std::string_view fileName);
    int PositionOf(const std::string& iconName);

    std::string m_lowerName;  // TypeKey's buffer
    bool m_hasLast = false;
    std::string m_lastKey;
    KeyType m_lastType;

    std::vector<std::string> m_iconNames;
    std::unordered_map<std::string, int> m_positions;
};

}  // namespace platform
