// The registry store over the system registry (platform/Registry.h). Every root is the system's
// own, with one addition for HKEY_LOCAL_MACHINE, which an ordinary user may read but not write:
// as on every platform, the user's own layer lies over it, here the same key path below
// HKEY_CURRENT_USER. A key below HKEY_LOCAL_MACHINE exists when either layer has it; a value is
// the user's where the user's layer has it, else the machine's; a change goes to the machine's
// key when the user may write it there, else to the user's layer (made on first write). So the
// product key "SOFTWARE\Tarnwell\Dunmere Analyst" is read as the installation wrote it and the
// wizard's choice is stored either way.
//
// This file sees only platform/Registry.h; the calls themselves are in SystemRegistryCalls.cpp,
// where the Windows header's names cannot meet the ones here.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/win32/SystemRegistryCalls.h"

namespace platform {

namespace {

namespace reg = win32::reg;

constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;

bool IsRoot(HKEY key) {
    return key >= HKEY_CLASSES_ROOT && key <= HKEY_DYN_DATA;
}

std::string JoinKeyPath(const std::string& base, const std::string& subKey) {
    if (base.empty()) {
        return subKey;
    }
    return subKey.empty() ? base : base + "\\" + subKey;
}

bool SameValueName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

class SystemRegistryStore final : public RegistryBackend {
  public:
    ~SystemRegistryStore() override {
        for (auto& [handle, key] : m_keys) {
            CloseLayers(key);
        }
    }

    LONG RegOpenKeyEx(HKEY key, const std::string& subKey, REGSAM access, HKEY& result) override {
        result = 0;
        const std::optional<OpenKey> base = Resolve(key);
        if (!base) {
            return ERROR_INVALID_HANDLE;
        }
        OpenKey opened;
        opened.root = base->root;
        opened.path = JoinKeyPath(base->path, subKey);
        opened.access = access;
        LONG machine = reg::Open(base->root, opened.path, access, opened.machine);
        if (machine == ERROR_ACCESS_DENIED && Layered(opened) && (access & kWriteRights) != 0) {
            // The user may read the machine's key but not write it: writes go to the user's
            // layer.
            machine = reg::Open(base->root, opened.path, access & ~kWriteRights, opened.machine);
            opened.machineReadOnly = machine == ERROR_SUCCESS;
        }
        LONG user = ERROR_FILE_NOT_FOUND;
        if (Layered(opened)) {
            user = reg::Open(HKEY_CURRENT_USER, opened.path, access, opened.user);
        }
        if (machine != ERROR_SUCCESS && user != ERROR_SUCCESS) {
            return machine != ERROR_FILE_NOT_FOUND ? machine : user;
        }
        result = Add(std::move(opened));
        return ERROR_SUCCESS;
    }

    LONG RegQueryValueEx(HKEY key, const std::string& valueName, DWORD* type, BYTE* data,
                         DWORD* size) override {
        const std::optional<OpenKey> opened = Resolve(key);
        if (!opened) {
            return ERROR_INVALID_HANDLE;
        }
        if ((opened->access & KEY_QUERY_VALUE) == 0) {
            return ERROR_ACCESS_DENIED;
        }
        std::uint32_t kind = 0;
        std::vector<std::uint8_t> bytes;
        LONG code = ERROR_FILE_NOT_FOUND;
        if (opened->user != 0) {
            code = reg::Query(opened->user, valueName, kind, bytes);
        }
        if (code == ERROR_FILE_NOT_FOUND && opened->machine != 0) {
            code = reg::Query(opened->machine, valueName, kind, bytes);
        }
        if (code != ERROR_SUCCESS) {
            return code;
        }
        if (type != nullptr) {
            *type = kind;
        }
        const auto needed = static_cast<DWORD>(bytes.size());
        if (data == nullptr) {
            if (size != nullptr) {
                *size = needed;
            }
            return ERROR_SUCCESS;
        }
        if (size == nullptr) {
            return ERROR_INVALID_PARAMETER;
        }
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        std::copy(bytes.begin(), bytes.end(), data);
        *size = needed;
        return ERROR_SUCCESS;
    }

    LONG RegSetValueEx(HKEY key, const std::string& valueName, DWORD type, const BYTE* data,
                       DWORD size) override {
        OpenKey* opened = Find(key);
        std::optional<OpenKey> root;
        if (opened == nullptr) {
            root = Resolve(key);
            if (!root) {
                return ERROR_INVALID_HANDLE;
            }
            opened = &*root;
        }
        if ((opened->access & KEY_SET_VALUE) == 0) {
            return ERROR_ACCESS_DENIED;
        }
        if (!Layered(*opened)) {
            return reg::Set(opened->machine, valueName, type, data, size);
        }
        if (opened->machine != 0 && !opened->machineReadOnly) {
            const LONG code = reg::Set(opened->machine, valueName, type, data, size);
            if (code != ERROR_ACCESS_DENIED) {
                if (code == ERROR_SUCCESS && opened->user != 0) {
                    reg::DeleteValue(opened->user, valueName);  // the machine's value shows
                }
                return code;
            }
        }
        if (opened->user == 0) {
            bool created = false;
            const LONG code = reg::Create(HKEY_CURRENT_USER, opened->path,
                                          KEY_QUERY_VALUE | KEY_SET_VALUE, opened->user, created);
            if (code != ERROR_SUCCESS) {
                return code;
            }
        }
        const LONG code = reg::Set(opened->user, valueName, type, data, size);
        if (root && opened->user != 0) {
            reg::Close(opened->user);  // a root's layer is opened for this one write
        }
        return code;
    }

    LONG RegCreateKeyEx(HKEY key, const std::string& subKey, DWORD options, REGSAM access,
                        HKEY& result, DWORD* disposition) override {
        (void)options;
        result = 0;
        const std::optional<OpenKey> base = Resolve(key);
        if (!base) {
            return ERROR_INVALID_HANDLE;
        }
        OpenKey opened;
        opened.root = base->root;
        opened.path = JoinKeyPath(base->path, subKey);
        opened.access = access;
        bool created = false;
        LONG code = reg::Create(base->root, opened.path, access, opened.machine, created);
        if (code == ERROR_ACCESS_DENIED && Layered(opened)) {
            // Not the user's to make or write below HKEY_LOCAL_MACHINE: the machine's key is
            // read where it is, and the user's layer takes the key and the writes.
            const LONG machine =
                reg::Open(base->root, opened.path, access & ~kWriteRights, opened.machine);
            opened.machineReadOnly = machine == ERROR_SUCCESS;
            bool userCreated = false;
            code = reg::Create(HKEY_CURRENT_USER, opened.path, access, opened.user, userCreated);
            created = userCreated && machine == ERROR_FILE_NOT_FOUND;
        } else if (code == ERROR_SUCCESS && Layered(opened)) {
            reg::Open(HKEY_CURRENT_USER, opened.path, access, opened.user);  // where it has one
        }
        if (code != ERROR_SUCCESS) {
            CloseLayers(opened);
            return code;
        }
        if (disposition != nullptr) {
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        }
        result = Add(std::move(opened));
        return ERROR_SUCCESS;
    }

    LONG RegCloseKey(HKEY key) override {
        if (IsRoot(key)) {
            return ERROR_SUCCESS;
        }
        const auto found = m_keys.find(key);
        if (found == m_keys.end()) {
            return ERROR_INVALID_HANDLE;
        }
        CloseLayers(found->second);
        m_keys.erase(found);
        return ERROR_SUCCESS;
    }

    LONG RegDeleteKey(HKEY key, const std::string& subKey) override {
        const std::optional<OpenKey> base = Resolve(key);
        if (!base) {
            return ERROR_INVALID_HANDLE;
        }
        if (subKey.empty()) {
            return ERROR_BAD_PATHNAME;
        }
        const std::string path = JoinKeyPath(base->path, subKey);
        const LONG machine = reg::DeleteKey(base->root, path);
        if (!Layered(*base)) {
            return machine;
        }
        const LONG user = reg::DeleteKey(HKEY_CURRENT_USER, path);
        if (machine != ERROR_SUCCESS && machine != ERROR_FILE_NOT_FOUND) {
            return machine;  // the machine's key stays: not the user's to delete, or has sub-keys
        }
        if (user != ERROR_SUCCESS && user != ERROR_FILE_NOT_FOUND) {
            return user;
        }
        return machine == ERROR_SUCCESS || user == ERROR_SUCCESS ? ERROR_SUCCESS
                                                                 : ERROR_FILE_NOT_FOUND;
    }

    LONG RegEnumValue(HKEY key, DWORD index, std::string& valueName) override {
        const std::optional<OpenKey> opened = Resolve(key);
        if (!opened) {
            return ERROR_INVALID_HANDLE;
        }
        if ((opened->access & KEY_QUERY_VALUE) == 0) {
            return ERROR_ACCESS_DENIED;
        }
        // The machine's values in their order, then those only the user's layer has.
        std::vector<std::string> names;
        for (const reg::Key layer : {opened->machine, opened->user}) {
            if (layer == 0) {
                continue;
            }
            std::string name;
            for (std::uint32_t i = 0; reg::EnumValue(layer, i, name) == ERROR_SUCCESS; ++i) {
                bool known = false;
                for (const std::string& seen : names) {
                    known = known || SameValueName(seen, name);
                }
                if (!known) {
                    names.push_back(name);
                }
            }
        }
        if (index >= names.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        valueName = names[index];
        return ERROR_SUCCESS;
    }

    LONG RegDeleteValue(HKEY key, const std::string& valueName) override {
        const std::optional<OpenKey> opened = Resolve(key);
        if (!opened) {
            return ERROR_INVALID_HANDLE;
        }
        if ((opened->access & KEY_SET_VALUE) == 0) {
            return ERROR_ACCESS_DENIED;
        }
        LONG user = ERROR_FILE_NOT_FOUND;
        if (opened->user != 0) {
            user = reg::DeleteValue(opened->user, valueName);
        }
        LONG machine = ERROR_FILE_NOT_FOUND;
        if (opened->machine != 0) {
            if (opened->machineReadOnly) {
                std::uint32_t type = 0;
                std::vector<std::uint8_t> data;
                machine = reg::Query(opened->machine, valueName, type, data) == ERROR_SUCCESS
                              ? ERROR_ACCESS_DENIED
                              : ERROR_FILE_NOT_FOUND;
            } else {
                machine = reg::DeleteValue(opened->machine, valueName);
            }
        }
        if (machine != ERROR_SUCCESS && machine != ERROR_FILE_NOT_FOUND) {
            return machine;
        }
        if (user != ERROR_SUCCESS && user != ERROR_FILE_NOT_FOUND) {
            return user;
        }
        return machine == ERROR_SUCCESS || user == ERROR_SUCCESS ? ERROR_SUCCESS
                                                                 : ERROR_FILE_NOT_FOUND;
    }

  private:
    struct OpenKey {
        HKEY root = 0;     // the predefined root the path is below
        std::string path;  // below the root
        REGSAM access = 0;
        reg::Key machine = 0;  // the key in the root itself (a root: the root)
        reg::Key user = 0;     // below HKEY_LOCAL_MACHINE: the user's layer, where it has the key
        bool machineReadOnly = false;
        bool ownsLayers = true;
    };

    static bool Layered(const OpenKey& key) { return key.root == HKEY_LOCAL_MACHINE; }

    static void CloseLayers(OpenKey& key) {
        if (!key.ownsLayers) {
            return;
        }
        if (key.machine != 0) {
            reg::Close(key.machine);
        }
        if (key.user != 0) {
            reg::Close(key.user);
        }
        key.machine = key.user = 0;
    }

    OpenKey* Find(HKEY key) {
        const auto found = m_keys.find(key);
        return found == m_keys.end() ? nullptr : &found->second;
    }

    // The key behind a root or an open handle; nullopt for anything else. A root reads as the
    // root itself (and, for HKEY_LOCAL_MACHINE, without a user's layer of its own values).
    std::optional<OpenKey> Resolve(HKEY key) {
        if (IsRoot(key)) {
            OpenKey root;
            root.root = key;
            root.access = KEY_ALL_ACCESS;
            root.machine = key;
            root.ownsLayers = false;
            return root;
        }
        if (const OpenKey* opened = Find(key)) {
            OpenKey copy = *opened;
            copy.ownsLayers = false;
            return copy;
        }
        return std::nullopt;
    }

    HKEY Add(OpenKey key) {
        const HKEY handle = m_nextHandle++;
        m_keys.emplace(handle, std::move(key));
        return handle;
    }

    std::map<HKEY, OpenKey> m_keys;
    HKEY m_nextHandle = 1;
};

}  // namespace

RegistryBackend& SystemRegistry() {
    static SystemRegistryStore store;
    return store;
}

}  // namespace platform
