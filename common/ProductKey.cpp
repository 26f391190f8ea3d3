#include "common/ProductKey.h"

#include <vector>

namespace tarnwell {

using namespace platform;

std::string ProductKeyPath(std::string_view productName) {
    std::string path = "SOFTWARE\\Tarnwell\\";
    path += productName;
    return path;
}

namespace {

LONG SetText(RegistryBackend& registry, HKEY key, const std::string& name, std::string_view text) {
    std::vector<BYTE> data(text.begin(), text.end());
    data.push_back(0);
    return registry.RegSetValueEx(key, name, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
}

}  // namespace

ProductKeySeeding SeedProductKey(RegistryBackend& registry, std::string_view productName,
                                 std::string_view version, std::string_view company) {
    ProductKeySeeding seeding;
    HKEY key = 0;
    DWORD disposition = 0;
    // Create-or-open tells in one step whether the key was missing, so two installations running
    // at once seed it only once.
    seeding.error =
        registry.RegCreateKeyEx(HKEY_LOCAL_MACHINE, ProductKeyPath(productName),
                                REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, key, &disposition);
    if (seeding.error != ERROR_SUCCESS) {
        return seeding;
    }
    if (disposition == REG_CREATED_NEW_KEY) {
        // Written as texts whatever they look like: a version "1.0" is not the number 1.
        seeding.error = SetText(registry, key, "Version", version);
        if (seeding.error == ERROR_SUCCESS) {
            seeding.error = SetText(registry, key, "Company", company);
        }
        seeding.created = seeding.error == ERROR_SUCCESS;
    }
    registry.RegCloseKey(key);
    return seeding;
}

}  // namespace tarnwell
