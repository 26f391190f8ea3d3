/*
 * Reads and writes single named values under a product's key in the current registry backend, and
 * creates that key. A write first passes through Convert, which turns the given variant into a
 * 32-bit number, a text or a refusal; a read asks for type and size and then fetches the data.
 * Texts are kept with a closing zero byte and numbers as four bytes, low byte first, so writer and
 * reader must change together. No handle outlives the call that opened it.
 */
#include "common/clsRegistry.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "common/ProductKey.h"
#include "platform/Host.h"
#include "platform/Registry.h"

namespace tarnwell {

namespace {

using platform::BYTE;
using platform::DWORD;
using platform::HKEY;

// An open key handle, closed when it goes out of scope; 0 when the open failed.
class OpenedKey {
  public:
    // The result of the open is not kept: Get() being 0 tells of a failure, which is why m_key
    // starts at 0. The backend has to outlive this object, as the destructor calls it.
    OpenedKey(platform::RegistryBackend& registry, const std::string& path, platform::REGSAM access)
        : m_registry(registry) {
        m_registry.RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, path, access, m_key);
    }
    // A copy would close the same handle a second time.
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;
    ~OpenedKey() {
        if (m_key != 0) {
            m_registry.RegCloseKey(m_key);
        }
    }
    HKEY Get() const { return m_key; }

  private:
    platform::RegistryBackend& m_registry;
    HKEY m_key = 0;
};

// The nearest 32-bit integer, halves to the even neighbour; nullopt outside the 32-bit range.
std::optional<std::int32_t> ToLong(double number) {
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    double rounded = std::round(number);  // halves away from zero ...
    // std::round alone would turn 2.5 into 3; halving first gives 2 * round(1.25) = 2, while 3.5
    // gives 2 * round(1.75) = 4.
    if (std::fabs(number - std::trunc(number)) == 0.5) {
        rounded = 2.0 * std::round(number / 2.0);  // ... except that a half goes to the even one
    }
    // Checked after rounding, because rounding can cross the limit: 2147483647.4 becomes
    // 2147483647 and fits, 2147483647.5 becomes 2147483648 and does not. The cast below is
    // undefined for a value outside the range.
    if (rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(rounded);
}

// A plain decimal number: optional sign, digits, optional fraction, at least one digit.
std::optional<double> ReadDecimal(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    bool anyDigit = false;
    bool point = false;
    // This scan, not from_chars, decides what counts as a number: it turns away "1e5", "inf",
    // "0.0.9" and " 5", which stay texts.
    for (char c : digits) {
        if (c >= '0' && c <= '9') {
            anyDigit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    double number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error == std::errc::result_out_of_range) {
        // Too many digits for a double: far outside the 32-bit range, or a fraction so small
        // that it rounds to 0.
        const std::string_view whole = digits.substr(0, digits.find('.'));
        // from_chars leaves `number` untouched here, so the whole part decides: empty or all zeros
        // gives 0, anything else gives infinity, which ToLong rejects.
        return whole.find_first_not_of('0') == std::string_view::npos
                   ? 0.0
                   : std::numeric_limits<double>::infinity();
    }
    // Stopping at the point is accepted as well, so "5." reads as 5.
    if (error != std::errc() || (end != digits.data() + digits.size() && *end != '.')) {
        return std::nullopt;
    }
    return text.front() == '-' ? -number : number;
}

// What a setting is stored as: a 32-bit number, a text, or nothing at all.
struct Converted {
    enum Kind { Number, Text, OutOfRange, NoTextForm } kind;
    std::int32_t number = 0;
    std::string text;
};

Converted Convert(const SettingValue& value) {
    const auto number = [](std::optional<std::int32_t> n) {
        return n ? Converted{Converted::Number, *n, {}} : Converted{Converted::OutOfRange, 0, {}};
    };
    if (const bool* flag = std::get_if<bool>(&value)) {
        return Converted{Converted::Number, *flag ? -1 : 0, {}};
    }
    if (const std::int64_t* whole = std::get_if<std::int64_t>(&value)) {
        const bool fits = *whole >= std::numeric_limits<std::int32_t>::min() &&
                          *whole <= std::numeric_limits<std::int32_t>::max();
        return number(fits ? std::optional<std::int32_t>(static_cast<std::int32_t>(*whole))
                           : std::nullopt);
    }
    if (const double* real = std::get_if<double>(&value)) {
        return number(ToLong(*real));
    }
    if (const std::string* text = std::get_if<std::string>(&value)) {
        // A text such as "7" or "2.5" is stored as the number 7 or 2, so getKeyValue gives back an
        // integer and not the text that was passed. An empty text has no digit and stays a text.
        if (const std::optional<double> decimal = ReadDecimal(*text)) {
            return number(ToLong(*decimal));
        }
        return Converted{Converted::Text, 0, *text};
    }
    return Converted{Converted::NoTextForm, 0, {}};
}

}  // namespace

bool clsRegistry::setKeyValue(std::string p_szProductName, std::string p_szValueName,
                              SettingValue p_vValue) const {
    platform::RegistryBackend& registry = platform::CurrentRegistry();
    const OpenedKey key(registry, ProductKeyPath(p_szProductName), platform::KEY_SET_VALUE);
    const Converted converted = Convert(p_vValue);
    switch (converted.kind) {
        case Converted::Number: {
            const auto bits = static_cast<std::uint32_t>(converted.number);
            // Low byte first whatever the machine's own order: 258 becomes 02 01 00 00 and -1
            // becomes FF FF FF FF.
            const BYTE data[4] = {static_cast<BYTE>(bits), static_cast<BYTE>(bits >> 8),
                                  static_cast<BYTE>(bits >> 16), static_cast<BYTE>(bits >> 24)};
            registry.RegSetValueEx(key.Get(), p_szValueName, platform::REG_DWORD, data, 4);
            break;
        }
        case Converted::Text: {
            // The text goes with its terminating zero byte, as the registry keeps texts.
            const auto* bytes = reinterpret_cast<const BYTE*>(converted.text.c_str());
            // Leaves room for the zero byte: size + 1 must still fit a DWORD. A longer text is
            // dropped without a message.
            if (converted.text.size() < std::numeric_limits<DWORD>::max()) {
                registry.RegSetValueEx(key.Get(), p_szValueName, platform::REG_SZ, bytes,
                                       static_cast<DWORD>(converted.text.size() + 1));
            }
            break;
        }
        case Converted::OutOfRange:
            break;  // too large for a 32-bit number: nothing is stored, silently
        case Converted::NoTextForm:
            platform::MessageBox("An invalid value has been enterted into the registry",
                                 platform::mb::kOkOnly | platform::mb::kCritical, "Registry Error");
            break;
    }
    return false;
}

RegistryValue clsRegistry::getKeyValue(const std::string& p_szProductName,
                                       const std::string& p_szValueName) const {
    platform::RegistryBackend& registry = platform::CurrentRegistry();
    const OpenedKey key(registry, ProductKeyPath(p_szProductName), platform::KEY_QUERY_VALUE);
    if (key.Get() == 0) {
        return {};
    }
    DWORD type = 0;
    DWORD size = 0;
    if (registry.RegQueryValueEx(key.Get(), p_szValueName, &type, nullptr, &size) !=
        platform::ERROR_SUCCESS) {
        return {};
    }
    if (type == platform::REG_SZ) {
        // A value without even the zero byte reads as an empty text; the check after the second
        // query would treat size 0 as no value.
        if (size == 0) {
            return std::string();
        }
        std::string text(size, '\0');
        // `size` goes in as the room in the buffer and comes out as the bytes read, so type and
        // size are tested again before the text is cut.
        if (registry.RegQueryValueEx(key.Get(), p_szValueName, &type,
                                     reinterpret_cast<BYTE*>(text.data()),
                                     &size) != platform::ERROR_SUCCESS ||
            type != platform::REG_SZ || size == 0) {
            return {};  // changed between the two questions
        }
        text.resize(size - 1);  // without the terminating zero byte
        return text;
    }
    if (type == platform::REG_DWORD && size == 4) {
        BYTE data[4] = {};
        if (registry.RegQueryValueEx(key.Get(), p_szValueName, &type, data, &size) !=
                platform::ERROR_SUCCESS ||
            type != platform::REG_DWORD || size != 4) {
            return {};
        }
        // Undoes the byte order of setKeyValue. The top byte is made unsigned before the shift,
        // since 0x80 or more would reach the sign bit of an int.
        return static_cast<std::int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                         static_cast<std::uint32_t>(data[3]) << 24);
    }
    return {};  // any other type, or a number of another size, reads as no value
}

// Takes the root from the caller, while setKeyValue and getKeyValue look below HKEY_LOCAL_MACHINE
// alone, so a key made under another root is not seen by them.
bool clsRegistry::CreateKey(const std::int32_t& p_lSystemKey,
                            const std::string& p_szProductName) const {
    platform::RegistryBackend& registry = platform::CurrentRegistry();
    // The root's handle is its 32-bit pattern (0x80000002 for HKEY_LOCAL_MACHINE).
    const HKEY root = static_cast<std::uint32_t>(p_lSystemKey);
    HKEY key = 0;
    const platform::LONG result = registry.RegCreateKeyEx(
        root, ProductKeyPath(p_szProductName), platform::REG_OPTION_NON_VOLATILE,
        platform::KEY_READ | platform::KEY_SET_VALUE | platform::KEY_CREATE_SUB_KEY |
            platform::KEY_CREATE_LINK,
        key, nullptr);
    if (result != platform::ERROR_SUCCESS) {
        return false;
    }
    // Existence is all the caller asks for, so the handle is not passed on and must be closed
    // here.
    registry.RegCloseKey(key);
    return true;
}

}  // namespace tarnwell
