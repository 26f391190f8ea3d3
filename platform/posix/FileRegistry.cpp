/*
 * Carries out registry calls on text files: a root or handle becomes a full key path, which is
 * looked up in a merged view of the user's and the machine-wide store. Reading calls take no lock
 * and work on a fresh merged copy. A change is a lambda handed to Modify, which holds the file
 * lock across reading, editing and writing. Inside such a lambda the contents argument is the
 * user's store alone; merged copies serve only for decisions, since writing one back would copy
 * machine values into the user's file. Handles hold just a path and access bits, so a key may
 * vanish while one is open.
 */
#include "platform/posix/FileRegistry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/FileReplace.h"
#include "platform/posix/HomeFolder.h"

namespace platform {

using fileregistry::StoreContents;
using fileregistry::StoredKey;
using fileregistry::StoredValue;

namespace {

constexpr const char* kStoreFileName = "registry.txt";
constexpr const char* kLockFileName = "registry.lock";

// Closes a descriptor when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int Get() const { return m_fd; }
    // Closes now and reports whether the close (the last chance to see a write error) succeeded.
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

  private:
    int m_fd;
};

// Permission failures and a read-only file system become ERROR_ACCESS_DENIED; any other errno,
// such as ENOSPC on a full disk, becomes ERROR_REGISTRY_IO_FAILED.
LONG WriteError(int error) {
    return (error == EACCES || error == EPERM || error == EROFS) ? ERROR_ACCESS_DENIED
                                                                 : ERROR_REGISTRY_IO_FAILED;
}

}  // namespace

// The order of the members matters: m_folder is declared before m_file, so it already holds the
// moved path when m_file is built from it. An empty folder must give an empty file path, because
// "" / "registry.txt" would name a file in the working directory.
FileRegistry::FileRegistry(std::filesystem::path folder, std::filesystem::path machineFolder)
    : m_folder(std::move(folder)),
      m_file(m_folder.empty() ? "" : m_folder / kStoreFileName),
      m_machineFile(machineFolder.empty() ? "" : machineFolder / kStoreFileName) {}

std::filesystem::path FileRegistry::DefaultFolder() {
    // A variable that is set but empty counts as unset here, unlike the one in
    // DefaultMachineFolder, where an empty value is returned as it is.
    if (const char* folder = std::getenv("DUNMERE_REGISTRY_DIR"); folder && *folder) {
        return folder;
    }
    // The XDG base directory rules ignore a relative XDG_CONFIG_HOME.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        return std::filesystem::path(config) / "dunmere-analyst";
    }
    const std::filesystem::path home = HomeFolder();
    // An unknown home is passed on as an empty path, which Modify refuses; appending to it would
    // give the relative path ".config/dunmere-analyst" and put the store under the working
    // directory.
    return home.empty() ? home : home / ".config" / "dunmere-analyst";
}

std::filesystem::path FileRegistry::DefaultMachineFolder() {
    if (const char* folder = std::getenv("DUNMERE_MACHINE_REGISTRY_DIR")) {
        return folder;
    }
#ifdef DUNMERE_MACHINE_REGISTRY_FOLDER
    return DUNMERE_MACHINE_REGISTRY_FOLDER;
#else
    return "/etc/dunmere-analyst";
#endif
}

// Roots are recognised by value, are never in the handle table and carry full access. The result
// is a copy, so it stays valid when the table changes later.
std::optional<FileRegistry::OpenKey> FileRegistry::Resolve(HKEY key) const {
    if (const std::string_view root = fileregistry::RootName(key); !root.empty()) {
        return OpenKey{std::string(root), KEY_ALL_ACCESS};
    }
    const auto found = m_openKeys.find(key);
    if (found == m_openKeys.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Numbers count upwards and are not taken back on close, so until the counter wraps a stale handle
// is unknown to Resolve instead of naming some newer key. The access bits are stored unchecked
// here; the value methods test them on use.
HKEY FileRegistry::AddHandle(std::string path, REGSAM access) {
    HKEY handle = m_nextHandle++;
    // Handle numbers never reach the roots' range in practice; skip them should they ever.
    while (handle == 0 || !fileregistry::RootName(handle).empty() || m_openKeys.contains(handle)) {
        handle = m_nextHandle++;
    }
    m_openKeys.emplace(handle, OpenKey{std::move(path), access});
    return handle;
}

namespace {

// `base` followed by the sub-keys of `subKey`, the root spelled canonically; nullopt when the
// path is not a valid key path.
std::optional<std::string> JoinPath(const std::string& base, const std::string& subKey) {
    // An empty subKey means the base key itself and adds no separator, which would otherwise leave
    // a trailing backslash for SplitPath. The parts are then joined again: base "Root\A" with
    // subKey "B\C" gives "Root\A\B\C".
    const std::optional<std::vector<std::string>> parts =
        fileregistry::SplitPath(subKey.empty() ? base : base + "\\" + subKey);
    if (!parts) {
        return std::nullopt;
    }
    std::string path;
    for (const std::string& part : *parts) {
        path += path.empty() ? "" : "\\";
        path += part;
    }
    return path;
}

// The path as the store spells it when the key is stored, else as given.
std::string StoredSpelling(const StoreContents& contents, const std::string& path) {
    const StoredKey* key = contents.Find(path);
    return key ? key->path : path;
}

}  // namespace

FileRegistry::Snapshot FileRegistry::Read() const {
    return ReadStore(m_file);
}

FileRegistry::Snapshot FileRegistry::ReadStore(const std::filesystem::path& file) {
    // Starts as a successful, empty store. That is also the answer for an empty file path and for
    // a missing file, so a first change can begin from nothing.
    Snapshot snapshot{ERROR_SUCCESS, {}};
    if (file.empty()) {
        return snapshot;
    }
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        // ENOENT and ENOTDIR mean there is no store yet. Any other failure means one may exist
        // unseen, and the error keeps Modify from replacing it with a nearly empty one.
        if (errno != ENOENT && errno != ENOTDIR) {
            snapshot.error = ERROR_BADDB;
        }
        return snapshot;
    }
    std::string text;
    char buffer[8192];
    while (true) {
        const ssize_t count = ::read(fd.Get(), buffer, sizeof buffer);
        // A signal may interrupt the read before any data arrives; that is no fault of the store,
        // so the read is tried again.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            snapshot.error = ERROR_BADDB;
            return snapshot;
        }
        if (count == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    // Parsing waits until the end of the file was reached, so a read that fails halfway never
    // passes for a shorter store.
    std::optional<StoreContents> contents = fileregistry::ParseStore(text);
    if (!contents) {
        snapshot.error = ERROR_BADDB;
        return snapshot;
    }
    snapshot.contents = std::move(*contents);
    return snapshot;
}

// Starts from the machine's keys and lays the user's over them, value by value. If the machine has
// A=1 and B=2 and the user has B=3 and C=4, the result is A=1, B=3, C=4: a replaced value keeps
// its place and new ones go to the end. The result is a copy, so editing it changes neither store.
StoreContents FileRegistry::Layered(const StoreContents& own) const {
    if (m_machineFile.empty()) {
        return own;
    }
    // A machine layer that cannot be read has nothing to give; it is never written, so there is
    // nothing to protect by failing.
    StoreContents layered = ReadStore(m_machineFile).contents;
    for (const auto& entry : own.Keys()) {
        const StoredKey& key = entry.second;
        StoredKey& target = layered.Ensure(key.path);
        for (const StoredValue& value : key.values) {
            if (StoredValue* existing = target.FindValue(value.name)) {
                existing->type = value.type;
                existing->data = value.data;
            } else {
                target.values.push_back(value);
            }
        }
    }
    return layered;
}

LONG FileRegistry::Write(const StoreContents& contents) const {
    const std::string text = fileregistry::FormatStore(contents);
    // The store is private to the user, whatever the umask.
    ReplaceOptions options;
    options.keepMode = false;
    options.newMode = 0600;
    const int error = ReplaceFile(
        m_file.string(), [&text](const ByteSink& sink) { sink(text); }, options);
    // This result is told apart before WriteError, which sorts errno values.
    if (error == kNotARegularFile) {
        return ERROR_REGISTRY_IO_FAILED;
    }
    return error == 0 ? ERROR_SUCCESS : WriteError(error);
}

// The template can be defined here because it is private and all its callers are in this file. A
// change must not call Modify again: flock treats a second open of the lock file as another holder
// even within one process, so the inner call would wait forever.
template <class Change>
LONG FileRegistry::Modify(Change change) {
    if (m_folder.empty()) {
        return ERROR_REGISTRY_IO_FAILED;  // no home folder to keep a store in
    }
    std::error_code ignored;
    // The error can be ignored because a missing parent makes the mkdir below fail, and that
    // failure is reported. Only the last folder is made with mode 0700, and one that already
    // exists keeps its mode.
    std::filesystem::create_directories(m_folder.parent_path(), ignored);
    if (::mkdir(m_folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return WriteError(errno);
    }
    // The lock is on a file of its own because the store is replaced by a rename: a lock on the
    // store would stay with the old file while the next writer locked the new one. It is released
    // when the descriptor closes at the end of the function, after Write has finished.
    Descriptor lock(::open((m_folder / kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.Get() < 0) {
        return WriteError(errno);
    }
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return WriteError(errno);
        }
    }
    // The store is read only once the lock is held; contents read earlier could lack another
    // writer's change, and writing them back would undo it.
    Snapshot snapshot = Read();
    if (snapshot.error != ERROR_SUCCESS) {
        return snapshot.error;
    }
    bool changed = false;
    const LONG result = change(snapshot.contents, changed);
    // A failed change may have edited the contents partway; they are dropped here, so the file
    // stays as it was.
    if (result != ERROR_SUCCESS || !changed) {
        return result;
    }
    return Write(snapshot.contents);
}

LONG FileRegistry::RegOpenKeyEx(HKEY key, const std::string& subKey, REGSAM access, HKEY& result) {
    result = 0;
    const std::optional<OpenKey> base = Resolve(key);
    if (!base) {
        return ERROR_INVALID_HANDLE;
    }
    const std::optional<std::string> path = JoinPath(base->path, subKey);
    if (!path) {
        return ERROR_BAD_PATHNAME;
    }
    // A read error of the user's store is passed over, so keys of the machine layer can still be
    // opened when the user's file is damaged.
    const StoreContents view = Layered(Read().contents);
    if (!view.Exists(*path)) {
        return ERROR_FILE_NOT_FOUND;
    }
    result = AddHandle(StoredSpelling(view, *path), access);
    return ERROR_SUCCESS;
}

// With data null the call reports just type and size, so a caller can ask for the length first.
// For a value of 12 bytes and a buffer of 8, size becomes 12, the buffer stays untouched and
// ERROR_MORE_DATA is returned; the type has been filled in by then.
LONG FileRegistry::RegQueryValueEx(HKEY key, const std::string& valueName, DWORD* type, BYTE* data,
                                   DWORD* size) {
    const std::optional<OpenKey> open = Resolve(key);
    if (!open) {
        return ERROR_INVALID_HANDLE;
    }
    if ((open->access & KEY_QUERY_VALUE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (data != nullptr && size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const StoreContents view = Layered(Read().contents);
    if (!view.Exists(open->path)) {
        return ERROR_KEY_DELETED;
    }
    const StoredKey* stored = view.Find(open->path);
    // A key can exist without a stored record, so the null test is needed before looking for the
    // value.
    const StoredValue* value = stored ? stored->FindValue(valueName) : nullptr;
    if (value == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (type != nullptr) {
        *type = value->type;
    }
    const auto needed = static_cast<DWORD>(value->data.size());
    if (data != nullptr) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        std::copy(value->data.begin(), value->data.end(), data);
    }
    if (size != nullptr) {
        *size = needed;
    }
    return ERROR_SUCCESS;
}

LONG FileRegistry::RegSetValueEx(HKEY key, const std::string& valueName, DWORD type,
                                 const BYTE* data, DWORD size) {
    const std::optional<OpenKey> open = Resolve(key);
    if (!open) {
        return ERROR_INVALID_HANDLE;
    }
    if ((open->access & KEY_SET_VALUE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (data == nullptr && size > 0) {
        return ERROR_INVALID_PARAMETER;
    }
    // Null data with size 0 is allowed and stores an empty value.
    const std::vector<BYTE> bytes(data, data + size);
    return Modify([&](StoreContents& contents, bool& changed) {
        if (!contents.Exists(open->path) && !Layered(contents).Exists(open->path)) {
            return ERROR_KEY_DELETED;
        }
        // A key of the machine layer comes into the user's store with its first value.
        StoredKey& stored = contents.Ensure(open->path);
        if (StoredValue* value = stored.FindValue(valueName)) {
            // The comparison must come before the assignments. Setting the same type and bytes
            // again leaves changed false, and the file is not rewritten.
            changed = value->type != type || value->data != bytes;
            value->type = type;
            value->data = bytes;
        } else {
            stored.values.push_back(StoredValue{valueName, type, bytes});
            changed = true;
        }
        return ERROR_SUCCESS;
    });
}

LONG FileRegistry::RegCreateKeyEx(HKEY key, const std::string& subKey, DWORD options, REGSAM access,
                                  HKEY& result, DWORD* disposition) {
    result = 0;
    const std::optional<OpenKey> base = Resolve(key);
    if (!base) {
        return ERROR_INVALID_HANDLE;
    }
    if (options != REG_OPTION_NON_VOLATILE) {
        return ERROR_INVALID_PARAMETER;  // every key here outlives the session
    }
    const std::optional<std::string> path = JoinPath(base->path, subKey);
    if (!path) {
        return ERROR_BAD_PATHNAME;
    }
    // Opening an existing key needs no write; only a missing key takes the lock.
    DWORD outcome = REG_OPENED_EXISTING_KEY;
    std::string spelling;
    // This first look is made without the lock, so its answer that a key is missing is only
    // provisional and the lambda checks again. A damaged store also goes to Modify, which returns
    // the error instead of a handle.
    const Snapshot snapshot = Read();
    const StoreContents view = Layered(snapshot.contents);
    if (snapshot.error == ERROR_SUCCESS && view.Exists(*path)) {
        spelling = StoredSpelling(view, *path);
    } else {
        const LONG created = Modify([&](StoreContents& contents, bool& changed) {
            const StoreContents current = Layered(contents);
            if (!current.Exists(base->path)) {
                return ERROR_KEY_DELETED;
            }
            if (current.Exists(*path)) {
                // Made meanwhile, or a key of the machine layer: opened, nothing written.
                spelling = StoredSpelling(current, *path);
                return ERROR_SUCCESS;
            }
            outcome = REG_CREATED_NEW_KEY;
            changed = true;
            // Ensure works on the user's contents, not on the merged copy, so only the new key and
            // what it needs are written.
            spelling = contents.Ensure(*path).path;
            return ERROR_SUCCESS;
        });
        if (created != ERROR_SUCCESS) {
            return created;
        }
    }
    result = AddHandle(std::move(spelling), access);
    if (disposition != nullptr) {
        *disposition = outcome;
    }
    return ERROR_SUCCESS;
}

// Closing a root succeeds and does nothing. Closing a handle twice gives ERROR_INVALID_HANDLE the
// second time, as the first call removed it from the table.
LONG FileRegistry::RegCloseKey(HKEY key) {
    if (!fileregistry::RootName(key).empty()) {
        return ERROR_SUCCESS;
    }
    return m_openKeys.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Adds what is missing and leaves existing values alone. If the user's store has the key with
// value A and the seeds are A and B, only B is written, created is false and added holds B. A
// second identical call writes nothing.
LONG FileRegistry::SeedKey(HKEY key, const std::string& subKey,
                           const std::vector<SeedValue>& values, bool* created,
                           std::vector<std::string>* added) {
    const std::optional<OpenKey> base = Resolve(key);
    if (!base) {
        return ERROR_INVALID_HANDLE;
    }
    const std::optional<std::string> path = JoinPath(base->path, subKey);
    if (!path) {
        return ERROR_BAD_PATHNAME;
    }
    bool made = false;
    std::vector<std::string> names;
    // One change under the lock: the key and its missing values are written together.
    const LONG result = Modify([&](StoreContents& contents, bool& changed) {
        if (!contents.Exists(base->path)) {
            return ERROR_KEY_DELETED;
        }
        made = !contents.Exists(*path);
        changed = made;
        StoredKey& stored = contents.Ensure(*path);
        for (const SeedValue& value : values) {
            // Values added earlier in this loop are found too, so of two seeds with the same name
            // the first wins.
            if (stored.FindValue(value.name) == nullptr) {
                stored.values.push_back(StoredValue{value.name, value.type, value.data});
                names.push_back(value.name);
                changed = true;
            }
        }
        return ERROR_SUCCESS;
    });
    // The outputs are filled only once the write has succeeded, so a caller never hears of values
    // that did not reach the file.
    if (result == ERROR_SUCCESS) {
        if (created != nullptr) {
            *created = made;
        }
        if (added != nullptr) {
            *added = std::move(names);
        }
    }
    return result;
}

LONG FileRegistry::RegDeleteKey(HKEY key, const std::string& subKey) {
    const std::optional<OpenKey> base = Resolve(key);
    if (!base) {
        return ERROR_INVALID_HANDLE;
    }
    // An empty subKey would make JoinPath return the base key, and the call would delete the key
    // behind the handle itself.
    if (subKey.empty()) {
        return ERROR_BAD_PATHNAME;
    }
    const std::optional<std::string> path = JoinPath(base->path, subKey);
    if (!path) {
        return ERROR_BAD_PATHNAME;
    }
    if (fileregistry::RootByName(*path) != 0) {
        return ERROR_ACCESS_DENIED;  // the roots always exist
    }
    return Modify([&](StoreContents& contents, bool& changed) {
        const StoreContents current = Layered(contents);
        if (!current.Exists(base->path)) {
            return ERROR_KEY_DELETED;
        }
        if (!current.Exists(*path)) {
            return ERROR_FILE_NOT_FOUND;
        }
        // A key with sub-keys, or one the machine-wide layer holds (which the user's store
        // cannot take away), stays.
        if (current.HasSubKeys(*path) || !contents.Exists(*path)) {
            return ERROR_ACCESS_DENIED;
        }
        // The merged view cannot tell which layer holds a key, so the machine store is read by
        // itself. A key in both layers would still be visible after its removal from the user's
        // store, so the deletion is denied.
        if (!m_machineFile.empty() && ReadStore(m_machineFile).contents.Exists(*path)) {
            return ERROR_ACCESS_DENIED;
        }
        contents.Remove(*path);
        changed = true;
        return ERROR_SUCCESS;
    });
}

// Indexes follow the merged order, the machine's values first and then those only the user has.
// The store is read afresh on each call, so deleting a value between calls moves later ones down
// by one, and a caller counting upwards would skip one.
LONG FileRegistry::RegEnumValue(HKEY key, DWORD index, std::string& valueName) {
    const std::optional<OpenKey> open = Resolve(key);
    if (!open) {
        return ERROR_INVALID_HANDLE;
    }
    if ((open->access & KEY_QUERY_VALUE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    const StoreContents view = Layered(Read().contents);
    if (!view.Exists(open->path)) {
        return ERROR_KEY_DELETED;
    }
    const StoredKey* stored = view.Find(open->path);
    if (stored == nullptr || index >= stored->values.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    valueName = stored->values[index].name;
    return ERROR_SUCCESS;
}

LONG FileRegistry::RegDeleteValue(HKEY key, const std::string& valueName) {
    const std::optional<OpenKey> open = Resolve(key);
    if (!open) {
        return ERROR_INVALID_HANDLE;
    }
    if ((open->access & KEY_SET_VALUE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    return Modify([&](StoreContents& contents, bool& changed) {
        if (!Layered(contents).Exists(open->path)) {
            return ERROR_KEY_DELETED;
        }
        StoredKey* stored = contents.Find(open->path);
        const StoredValue* value = stored ? stored->FindValue(valueName) : nullptr;
        // Reached when the user's store lacks the value, so finding it in the merged view means
        // the machine layer holds it. When both layers have it, the user's is erased and the
        // machine's shows through again.
        if (value == nullptr) {
            // A value of the machine-wide layer cannot be taken away by the user's store.
            const StoreContents layered = Layered(contents);
            const StoredKey* machine = layered.Find(open->path);
            return machine && machine->FindValue(valueName) ? ERROR_ACCESS_DENIED
                                                            : ERROR_FILE_NOT_FOUND;
        }
        // The pointer's distance from the start of the array is the index to erase: 2 for the
        // third value.
        stored->values.erase(stored->values.begin() + (value - stored->values.data()));
        changed = true;
        return ERROR_SUCCESS;
    });
}

// Built on the first call, so the environment variables are read once and later changes to them
// have no effect. All callers share this object and its table of handles.
RegistryBackend& SystemRegistry() {
    static FileRegistry registry(FileRegistry::DefaultFolder(),
                                 FileRegistry::DefaultMachineFolder());
    return registry;
}

}  // namespace platform
