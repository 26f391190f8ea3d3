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

// Written as texts whatever they look like: a version "1.0" is not the number 1.
SeedValue TextValue(std::string name, std::string_view text) {
    std::vector<BYTE> data(text.begin(), text.end());
    data.push_back(0);
    return SeedValue{std::move(name), REG_SZ, std::move(data)};
}

}  // namespace

ProductKeySeeding SeedProductKey(RegistryBackend& registry, std::string_view productName,
                                 std::string_view version, std::string_view company) {
    ProductKeySeeding seeding;
    // The key and its values in one change of the store, so an interrupted seeding leaves either
    // nothing or the whole key; and what an earlier, interrupted one left without values is
    // completed now.
    bool created = false;
    seeding.error = registry.SeedKey(HKEY_LOCAL_MACHINE, ProductKeyPath(productName),
                                     {TextValue("Version", version), TextValue("Company", company)},
                                     &created, &seeding.added);
    seeding.created = seeding.error == ERROR_SUCCESS && created;
    return seeding;
}

}  // namespace tarnwell
