#pragma once
// Inside the Windows side only: the advapi32 registry calls the registry store makes, with plain
// types, so that the store itself (SystemRegistry.cpp) is written against platform/Registry.h,
// whose names (HKEY_LOCAL_MACHINE, ERROR_SUCCESS, RegOpenKeyEx ...) the Windows header would turn
// into its own macros. Text is UTF-8 here and UTF-16 at the call; REG_SZ, REG_EXPAND_SZ and
// REG_MULTI_SZ data are converted with it, every other type is handed on as its bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::win32::reg {

// A key of the system registry: a predefined root given by its platform number (0x80000000 ...)
// or a handle from Open/Create.
using Key = std::uintptr_t;

// The system's handle of a predefined root (its platform number), or `key` itself.
Key SystemKey(std::uintptr_t key);

std::int32_t Open(Key key, const std::string& subKey, std::uint32_t access, Key& result);
std::int32_t Create(Key key, const std::string& subKey, std::uint32_t access, Key& result,
                    bool& created);
std::int32_t Close(Key key);
// The value's type and its data as the libraries hold it (UTF-8 text with its zero byte for the
// string types).
std::int32_t Query(Key key, const std::string& name, std::uint32_t& type,
                   std::vector<std::uint8_t>& data);
std::int32_t Set(Key key, const std::string& name, std::uint32_t type, const std::uint8_t* data,
                 std::uint32_t size);
std::int32_t DeleteKey(Key key, const std::string& subKey);
std::int32_t EnumValue(Key key, std::uint32_t index, std::string& name);
std::int32_t DeleteValue(Key key, const std::string& name);
// The value as the registry itself holds it (string types as UTF-16), and a key with everything
// below it gone (for tests).
std::int32_t QueryStored(Key key, const std::string& subKey, const std::string& name,
                         std::uint32_t& type, std::vector<std::uint8_t>& data);
std::int32_t DeleteTree(Key key, const std::string& subKey);

}  // namespace platform::win32::reg
