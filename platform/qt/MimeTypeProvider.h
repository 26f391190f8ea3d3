#pragma once
// Type names and icon positions from the freedesktop MIME database, through QtCore. A file's type
// is decided by its name alone (the database's glob patterns for its extension), never by reading
// it. The icon list is application-wide: each distinct icon name gets the next position, and the
// GUI draws position i with the theme icon IconName(i).

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/TypeProvider.h"

namespace platform {

class MimeTypeProvider final : public TypeProvider {
  public:
    // The database comment of the type that the file's extension names; UnknownTypeName when the
    // database has no type for it.
    std::string TypeName(std::string_view fileName) override;
    int IconIndex(std::string_view fileName, bool isFolder) override;

    // The icon list so far: the theme icon name at each position.
    const std::vector<std::string>& IconNames() const noexcept { return m_iconNames; }

  private:
    // What the database says of one extension.
    struct ExtensionType {
        bool known = false;  // false: the database has no type for it (or there is none)
        std::string comment;
        std::string iconName;
    };
    // The engine asks for a file's type name and then for its icon, and an extension the database
    // does not know costs a match against every one of its patterns: the answer for the last
    // extension asked for is kept.
    const ExtensionType& TypeOfExtension(std::string_view fileName);
    int PositionOf(const std::string& iconName);

    bool m_hasLast = false;
    std::string m_lastExtension;
    ExtensionType m_lastType;

    std::vector<std::string> m_iconNames;
    std::unordered_map<std::string, int> m_positions;
};

}  // namespace platform
