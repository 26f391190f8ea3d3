// The installation step: makes sure the product key exists with the product's "Version" and
// "Company", so the program has something to show. A key that is already there is left alone.
//
// Usage: dunmere-register     (no arguments; DUNMERE_REGISTRY_DIR chooses the store's folder)
// Exit status: 0 when the key was made or was there already, 1 when it could not be made, 2 for
// a usage error.

#include <cstdio>
#include <string>

#include "common/ProductKey.h"
#include "platform/Registry.h"

namespace {

const char* Explain(platform::LONG error) {
    switch (error) {
        case platform::ERROR_BADDB:
            return "the settings store cannot be read; repair or remove it";
        case platform::ERROR_ACCESS_DENIED:
            return "access denied";
        case platform::ERROR_REGISTRY_IO_FAILED:
            return "the settings store could not be written";
        default:
            return "registry failure";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: %s  (seeds the product key; takes no arguments)\n", argv[0]);
        return 2;
    }
    const std::string path =
        "HKEY_LOCAL_MACHINE\\" + tarnwell::ProductKeyPath(tarnwell::kProductName);
    const std::string company(tarnwell::kCompanyName);
    const tarnwell::ProductKeySeeding seeding = tarnwell::SeedProductKey(
        platform::CurrentRegistry(), tarnwell::kProductName, DUNMERE_VERSION, company);
    if (seeding.error != platform::ERROR_SUCCESS) {
        std::fprintf(stderr, "dunmere-register: could not create %s: %s (registry error %d)\n",
                     path.c_str(), Explain(seeding.error), static_cast<int>(seeding.error));
        return 1;
    }
    if (seeding.created) {
        std::printf("Created %s with Version %s and Company %s\n", path.c_str(), DUNMERE_VERSION,
                    company.c_str());
    } else if (!seeding.added.empty()) {
        std::string names;
        for (const std::string& name : seeding.added) {
            names += (names.empty() ? "" : " and ") + name;
        }
        std::printf("%s was there without %s; added\n", path.c_str(), names.c_str());
    } else {
        std::printf("%s is already there; left unchanged\n", path.c_str());
    }
    return 0;
}
