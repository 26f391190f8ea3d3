#pragma once
// The product key every Tarnwell product keeps its settings under, and the installation's seeding
// of it with the product's "Version" and "Company".

#include <string>
#include <string_view>

#include "platform/Registry.h"

namespace tarnwell {

inline constexpr std::string_view kProductName = "Dunmere Analyst";
inline constexpr std::string_view kCompanyName = "Tarnwell";

// "SOFTWARE\Tarnwell\" + the product name, below a root.
std::string ProductKeyPath(std::string_view productName);

struct ProductKeySeeding {
    platform::LONG error = platform::ERROR_SUCCESS;  // the first step that failed
    bool created = false;  // the key was missing and has been made with both values
};

// Creates HKEY_LOCAL_MACHINE\<product key> with the texts "Version" and "Company" when the key is
// missing. An existing key is left as it is, values and all, even when it lacks them: what is
// there was put there by an earlier installation or by the user.
ProductKeySeeding SeedProductKey(platform::RegistryBackend& registry, std::string_view productName,
                                 std::string_view version, std::string_view company);

}  // namespace tarnwell
