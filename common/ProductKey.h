#pragma once
// The product key every Tarnwell product keeps its settings under, and the installation's seeding
// of it with the product's "Version" and "Company".

#include <string>
#include <string_view>
#include <vector>

#include "common/tarnwellcom_export.h"
#include "platform/Registry.h"

// Its names are the Windows headers' macros too (WindowsMacrosHidden.h).
#include "platform/WindowsMacrosHidden.h"

namespace tarnwell {

inline constexpr std::string_view kProductName = "Dunmere Analyst";
inline constexpr std::string_view kCompanyName = "Tarnwell";

// "SOFTWARE\Tarnwell\" + the product name, below a root.
TARNWELLCOM_EXPORT std::string ProductKeyPath(std::string_view productName);

struct ProductKeySeeding {
    platform::LONG error = platform::ERROR_SUCCESS;  // why the seeding failed (nothing changed)
    bool created = false;            // the key was missing and has been made with both values
    std::vector<std::string> added;  // the values written ("Version", "Company"), in that order
};

// Creates HKEY_LOCAL_MACHINE\<product key> with the texts "Version" and "Company", in one change
// of the store. A key that exists keeps every value it has (put there by an earlier installation
// or by the user); of the two it gets only those it lacks, so a key an interrupted seeding left
// without values is completed.
TARNWELLCOM_EXPORT ProductKeySeeding SeedProductKey(platform::RegistryBackend& registry,
                                                    std::string_view productName,
                                                    std::string_view version,
                                                    std::string_view company);

}  // namespace tarnwell

#include "platform/WindowsMacrosRestored.h"
