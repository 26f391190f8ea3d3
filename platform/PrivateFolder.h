#pragma once
// A folder of the program's own that only its user may change (the scan history): opened once,
// without following a link, and refused when it is a link, not a folder, not the user's or
// writable by others, so that nobody else can plant names in it. Files are made in it relative to
// the opened folder, never through a link and never over a name that exists: a new file is
// written under a temporary name (".dm", the writer's process id, a dot and random letters),
// locked while it is written, and then given its name only if nobody holds that name yet.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/tarnwellcom_export.h"
#include "platform/Error.h"

namespace platform {

class TARNWELLCOM_EXPORT PrivateFolder {
  public:
    // Opens `path`; with `create`, makes it (mode 0700) and its missing parents first. Raises the
    // error object (75) naming the folder and why it is refused; a folder that does not exist
    // without `create` is not an error: Exists() says so.
    PrivateFolder(const std::string& path, bool create);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool Exists() const noexcept { return m_fd >= 0; }
    const std::string& Path() const noexcept { return m_path; }

    struct Entry {
        std::string name;
        std::uint64_t size = 0;
        std::int64_t modified = 0;  // seconds since 1970
    };
    // The regular files in the folder (links and other kinds left out).
    std::vector<Entry> Files() const;
    // Removes the file `name`; false when it could not.
    bool Remove(const std::string& name) const;

    // A file being written: a temporary name in the folder, locked and removed again unless
    // Claim gave it its name.
    class TARNWELLCOM_EXPORT NewFile {
      public:
        explicit NewFile(const PrivateFolder& folder);
        ~NewFile();
        NewFile(const NewFile&) = delete;
        NewFile& operator=(const NewFile&) = delete;

        // Appends `bytes`; raises the error object (61 for a full disk).
        void Write(std::string_view bytes);
        std::uint64_t Size() const noexcept { return m_size; }
        // Gives the file the name `name` when no file has it: true then (the file is in place),
        // false when the name is taken (the file stays temporary; try another).
        bool Claim(const std::string& name);
        const std::string& TemporaryName() const noexcept { return m_temporary; }
        // Whether the bytes of this file from `from` to its end are the last bytes of the file
        // `other` in the folder.
        bool SameTail(const std::string& other, std::uint64_t from) const;

      private:
        const PrivateFolder& m_folder;
        std::string m_temporary;
        int m_fd = -1;
        std::uint64_t m_size = 0;
        bool m_claimed = false;
    };

    // Removes temporary files that no writer holds any more (one that ended by a signal or a
    // crash) and returns the bytes of those that are still being written.
    std::uint64_t RemoveStaleTemporaries() const;

    // Whether `name` is one of the temporary names.
    static bool IsTemporaryName(std::string_view name) noexcept;

  private:
    [[noreturn]] void Refuse(const std::string& why) const;

    std::string m_path;
    int m_fd = -1;
};

}  // namespace platform
