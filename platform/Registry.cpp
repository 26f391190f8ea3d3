/*
 * Keeps the pointer that decides which backend CurrentRegistry returns, and builds the default
 * SeedKey from the backend's own virtual create, query, set and close calls.
 */
#include "platform/Registry.h"

namespace platform {

namespace {
RegistryBackend* g_installedRegistry = nullptr;
}

void SetRegistry(RegistryBackend* registry) noexcept {
    g_installedRegistry = registry;
}

LONG RegistryBackend::SeedKey(HKEY key, const std::string& subKey,
                              const std::vector<SeedValue>& values, bool* created,
                              std::vector<std::string>* added) {
    HKEY opened = 0;
    DWORD disposition = 0;
    const LONG result = RegCreateKeyEx(key, subKey, REG_OPTION_NON_VOLATILE,
                                       KEY_QUERY_VALUE | KEY_SET_VALUE, opened, &disposition);
    // No handle to close here; `created` and `added` stay untouched.
    if (result != ERROR_SUCCESS) {
        return result;
    }
    if (created != nullptr) {
        *created = disposition == REG_CREATED_NEW_KEY;
    }
    LONG outcome = ERROR_SUCCESS;
    for (const SeedValue& value : values) {
        // Tests presence only: an existing value of another type also counts as found.
        const LONG found = RegQueryValueEx(opened, value.name, nullptr, nullptr, nullptr);
        if (found == ERROR_SUCCESS) {
            continue;
        }
        if (found != ERROR_FILE_NOT_FOUND) {
            outcome = found;
            break;
        }
        outcome = RegSetValueEx(opened, value.name, value.type, value.data.data(),
                                static_cast<DWORD>(value.data.size()));
        if (outcome != ERROR_SUCCESS) {
            break;
        }
        // Appended only after a successful write, so after a failure the list still names what was
        // stored.
        if (added != nullptr) {
            added->push_back(value.name);
        }
    }
    // Both breaks end here, so the handle is closed on failure too.
    RegCloseKey(opened);
    return outcome;
}

RegistryBackend& CurrentRegistry() {
    return g_installedRegistry ? *g_installedRegistry : SystemRegistry();
}

}  // namespace platform
