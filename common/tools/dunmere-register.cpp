// The installation step: makes sure the product key exists with the product's "Version" and
// "Company", so the program has something to show. A key that is already there is left alone.
// It also records the first system-information program found on PATH for the about box. Finding
// none is told on standard output, failing to record one on standard error; neither fails the
// installation, since the about box then says that system information is unavailable.
//
// Usage: dunmere-register     (no arguments; DUNMERE_REGISTRY_DIR chooses the store's folder)
// Exit status: 0 when the key was made or was there already, 1 when it could not be made, 2 for
// a usage error.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/ProductKey.h"
#include "common/SystemInfoTool.h"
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

void RecordSystemInfo() {
    const char* searchPath = std::getenv("PATH");
    const tarnwell::SystemInfoRecording recording = tarnwell::RecordSystemInfoProgram(
        platform::CurrentRegistry(), searchPath ? searchPath : "");
    if (recording.error != platform::ERROR_SUCCESS) {
        std::fprintf(stderr,
                     "dunmere-register: could not record the system-information program: %s "
                     "(registry error %d)\n",
                     Explain(recording.error), static_cast<int>(recording.error));
    } else if (recording.kept) {
        std::printf("System information: %s (kept)\n", recording.program.c_str());
    } else if (!recording.program.empty()) {
        std::printf("System information: %s\n", recording.program.c_str());
    } else {
        std::string names;
        for (const std::string& name : tarnwell::SystemInfoProgramNames()) {
            names += names.empty() ? name : ", " + name;
        }
        std::printf(
            "System information: no program on PATH (looked for %s); the about box will "
            "say that system information is unavailable\n",
            names.c_str());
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
    RecordSystemInfo();
    return 0;
}
