#pragma once
// The settings store of a product: named values under the product's key
// HKEY_LOCAL_MACHINE\SOFTWARE\Tarnwell\<product name> of the registry the libraries use
// (platform::CurrentRegistry). The main program keeps "Wizard", "Version" and "Company" there.
//
// The object has no state of its own: every call opens the product key, does its work and closes
// the key again, so objects can be made wherever one is needed. The object never creates the
// product key (the installation does, and the main program at its start when the key is missing);
// while the key is missing every read gives no value and every write does nothing.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>
#include "common/tarnwellcom_export.h"

// Its names are the Windows headers' macros too (WindowsMacrosHidden.h).
#include "platform/WindowsMacrosHidden.h"

namespace tarnwell {

// The predefined roots, as CreateKey takes them.
enum REGToolRootTypes : std::int32_t {
    HKEY_CLASSES_ROOT = INT32_MIN,  // 0x80000000
    HKEY_CURRENT_USER = INT32_MIN + 1,
    HKEY_LOCAL_MACHINE = INT32_MIN + 2,
    HKEY_USERS = INT32_MIN + 3,
    HKEY_PERFORMANCE_DATA = INT32_MIN + 4,
    HKEY_CURRENT_CONFIG = INT32_MIN + 5,
    HKEY_DYN_DATA = INT32_MIN + 6,
};

// What getKeyValue gives: no value (std::monostate; unequal to every text and to every number,
// also to "" and 0), a text (a REG_SZ value) or a 32-bit number (a REG_DWORD value).
using RegistryValue = std::variant<std::monostate, std::string, std::int32_t>;

// A list of values. It has no text form, so the store refuses it.
struct ValueList {
    std::vector<std::string> items;
};

// What setKeyValue takes. Numbers, Booleans (true is -1) and texts that read as a decimal number
// (an optional sign, digits with an optional fraction: "5", "-2.5", ".5"; no blanks, exponents or
// group separators) are stored as 32-bit numbers, rounded to the nearest integer with halves to
// the even neighbour; every other text is stored as text.
using SettingValue = std::variant<bool, std::int64_t, double, std::string, ValueList>;

class TARNWELLCOM_EXPORT clsRegistry {
  public:
    // Stores `p_vValue` as the value `p_szValueName` of the product's key. A value without a text
    // form (a ValueList) is refused with the message box "Registry Error"; any other failure (no
    // product key, a number outside the 32-bit range, a store that cannot be written) is silent.
    // Always returns false; callers do not look at the result.
    bool setKeyValue(std::string p_szProductName, std::string p_szValueName,
                     SettingValue p_vValue) const;

    // The value `p_szValueName` of the product's key: its text or number, or no value when the key
    // or the value is missing, has another type, or cannot be read.
    RegistryValue getKeyValue(const std::string& p_szProductName,
                              const std::string& p_szValueName) const;

    // Creates (or opens, when it exists) the key <root>\SOFTWARE\Tarnwell\<product name>; true
    // when the key exists afterwards, false when it could not be created. `p_lSystemKey` is a
    // REGToolRootTypes value.
    bool CreateKey(const std::int32_t& p_lSystemKey, const std::string& p_szProductName) const;
};

}  // namespace tarnwell

#include "platform/WindowsMacrosRestored.h"
