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
    int PositionOf(const std::string& iconName);

    std::vector<std::string> m_iconNames;
    std::unordered_map<std::string, int> m_positions;
};

}  // namespace platform
