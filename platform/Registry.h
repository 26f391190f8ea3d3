#pragma once
// The registry backend: the registry operations the libraries and the main program use, with the
// Windows names, handle model, value types and result codes, so that code written against the
// system registry runs unchanged over any store that keeps the same key paths, value names and
// value types. Text crosses this interface as UTF-8, the system code page here.
//
// Handles: the seven predefined roots (HKEY_CLASSES_ROOT ...) are always open and need no close.
// RegOpenKeyEx and RegCreateKeyEx hand out a new handle that the caller owns and must give back
// with RegCloseKey; a failed open or create leaves 0 in the result, and every call on 0 or on a
// closed handle fails with ERROR_INVALID_HANDLE. A handle carries the access rights it was opened
// with: querying needs KEY_QUERY_VALUE, setting needs KEY_SET_VALUE.
//
// Key paths are sub-keys separated by "\", compared without regard to ASCII case, as are value
// names; the case a key or value was first written with is kept. One thread at a time, as
// everywhere in the libraries.

#include <cstdint>
#include <string>
#include <vector>

#include "common/tarnwellcom_export.h"

// Its names are the Windows headers' macros too (WindowsMacrosHidden.h).
#include "platform/WindowsMacrosHidden.h"

namespace platform {

using HKEY = std::uintptr_t;  // a predefined root or a handle from RegOpenKeyEx/RegCreateKeyEx
using LONG = std::int32_t;    // result code: ERROR_SUCCESS or an ERROR_* number
using DWORD = std::uint32_t;
using REGSAM = std::uint32_t;  // access rights requested for a key
using BYTE = std::uint8_t;

// Predefined roots.
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr HKEY HKEY_USERS = 0x80000003;
inline constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006;

// Value types. The store keeps any type as bytes; the libraries read and write REG_SZ (text with
// its terminating zero byte) and REG_DWORD (4 bytes, least significant first).
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_MULTI_SZ = 7;

// Access rights.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// RegCreateKeyEx options and dispositions.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Result codes.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;  // no such key or value
inline constexpr LONG ERROR_ACCESS_DENIED = 5;  // the handle lacks the right, or the system refuses
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_BAD_PATHNAME = 161;   // empty sub-key or a control character in a name
inline constexpr LONG ERROR_MORE_DATA = 234;      // buffer too small; the size needed is returned
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;  // an enumeration is past its last item
inline constexpr LONG ERROR_BADDB = 1009;         // the store cannot be read; it is not written
inline constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;  // the store could not be written
inline constexpr LONG ERROR_KEY_DELETED = 1018;         // the key of an open handle is gone

// A value that SeedKey gives a key when the key lacks it.
struct SeedValue {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

class TARNWELLCOM_EXPORT RegistryBackend {
  public:
    virtual ~RegistryBackend() = default;

    // Opens the existing key `subKey` below `key` ("" opens `key` itself again) with the rights
    // `access`. On success `result` is a new handle; otherwise it is 0.
    virtual LONG RegOpenKeyEx(HKEY key, const std::string& subKey, REGSAM access, HKEY& result) = 0;

    // Reads the value `valueName` ("" is the key's default value). `type` (may be null) receives
    // its type. With `data` null, `*size` (may be null) receives its size in bytes; with `data`
    // set, `*size` gives the buffer's size: when the value fits it is copied and `*size` becomes
    // its size, otherwise the result is ERROR_MORE_DATA and `*size` the size needed.
    virtual LONG RegQueryValueEx(HKEY key, const std::string& valueName, DWORD* type, BYTE* data,
                                 DWORD* size) = 0;

    // Stores exactly `size` bytes from `data` with `type` under `valueName`, replacing any value
    // of that name (whatever its type).
    virtual LONG RegSetValueEx(HKEY key, const std::string& valueName, DWORD type, const BYTE* data,
                               DWORD size) = 0;

    // Creates `subKey` below `key` with every missing key on the way, or opens it when it exists.
    // `options` is REG_OPTION_NON_VOLATILE. `disposition` (may be null) receives
    // REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. On failure `result` is 0.
    virtual LONG RegCreateKeyEx(HKEY key, const std::string& subKey, DWORD options, REGSAM access,
                                HKEY& result, DWORD* disposition) = 0;

    // Gives back a handle from RegOpenKeyEx or RegCreateKeyEx.
    virtual LONG RegCloseKey(HKEY key) = 0;

    // Deletes the key `subKey` below `key` with its values. A key that still has sub-keys is
    // refused with ERROR_ACCESS_DENIED, as are the roots; a missing key gives ERROR_FILE_NOT_FOUND
    // and an empty `subKey` ERROR_BAD_PATHNAME. Handles still open on the deleted key then fail
    // with ERROR_KEY_DELETED.
    virtual LONG RegDeleteKey(HKEY key, const std::string& subKey) = 0;

    // The name of the value number `index` (from 0, in the order the values were first written)
    // of the open key; ERROR_NO_MORE_ITEMS past the last one. Needs KEY_QUERY_VALUE.
    virtual LONG RegEnumValue(HKEY key, DWORD index, std::string& valueName) = 0;

    // Deletes the value `valueName` of the open key; ERROR_FILE_NOT_FOUND when it has none of
    // that name. Needs KEY_SET_VALUE.
    virtual LONG RegDeleteValue(HKEY key, const std::string& valueName) = 0;

    // Creates `subKey` below `key` when it is missing and gives it each of `values` it lacks, in
    // one change of the store: either all of it happens or nothing does, so an interrupted
    // seeding never leaves a key without its values. Values the key has are never overwritten.
    // `created` (may be null) receives whether the key was made, `added` (may be null) the names
    // of the values added. This base version is for backends without such a change (it makes
    // the same steps one by one, so a later call still adds what is missing).
    virtual LONG SeedKey(HKEY key, const std::string& subKey, const std::vector<SeedValue>& values,
                         bool* created, std::vector<std::string>* added);
};

// The registry every library uses: the one installed with SetRegistry, else the system registry
// of this platform (SystemRegistry). The installed backend is not owned and must outlive its
// installation; nullptr goes back to the system registry.
TARNWELLCOM_EXPORT void SetRegistry(RegistryBackend* registry) noexcept;
TARNWELLCOM_EXPORT RegistryBackend& CurrentRegistry();

// This platform's registry: on POSIX systems the per-user file store of posix/FileRegistry.h at
// its default folder, made on first use.
TARNWELLCOM_EXPORT RegistryBackend& SystemRegistry();

}  // namespace platform

#include "platform/WindowsMacrosRestored.h"
