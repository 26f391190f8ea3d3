#include "platform/Registry.h"

namespace platform {

namespace {
RegistryBackend* g_installedRegistry = nullptr;
}

void SetRegistry(RegistryBackend* registry) noexcept {
    g_installedRegistry = registry;
}

RegistryBackend& CurrentRegistry() {
    return g_installedRegistry ? *g_installedRegistry : SystemRegistry();
}

}  // namespace platform
