#pragma once
// The contents of the registry file store and their text form. The file is UTF-8 text with LF
// line ends that people can read and edit:
//
//   DUNMERE-REGISTRY 1
//   ; comment lines start with ";"
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Tarnwell\Dunmere Analyst]
//   "Company"="Tarnwell"
//   "Wizard"=dword:00000005
//   "Raw"=hex(3):01,ff
//   @="the key's default value"
//
// One section per key, its full path with the root's name. Values: REG_SZ data that ends with a
// zero byte as a quoted text without it, 4-byte REG_DWORD data as eight hex digits, everything
// else (any type, any bytes) as hex(<type in hex>): and its bytes. Quoted names and texts escape
// \\ \" \n \r \t \0 and write other control bytes and bytes that are not UTF-8 as \xHH.
//
// Reading is strict: a file with a line that does not follow this form is not a store at all, so
// a writer never replaces what it could not understand.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/tarnwellcom_export.h"
#include "platform/Registry.h"

namespace platform::fileregistry {

struct StoredValue {
    std::string name;  // as first written
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct TARNWELLCOM_EXPORT StoredKey {
    std::string path;                 // full path with the root's name, as first written
    std::vector<StoredValue> values;  // in the order they were first written

    StoredValue* FindValue(std::string_view name);
    const StoredValue* FindValue(std::string_view name) const;
};

// Every key of the store by its folded path (see FoldPath). A root appears only while it holds
// values; roots exist whether they appear or not.
class TARNWELLCOM_EXPORT StoreContents {
  public:
    StoredKey* Find(std::string_view path);
    const StoredKey* Find(std::string_view path) const;
    bool Exists(std::string_view path) const;
    // The key at `path` (a valid path, see SplitPath), made with every missing key above it.
    StoredKey& Ensure(std::string_view path);
    // Whether a stored key lies below `path`.
    bool HasSubKeys(std::string_view path) const;
    // Takes the key at `path` out with its values (its sub-keys are the caller's business).
    void Remove(std::string_view path);
    const std::map<std::string, StoredKey>& Keys() const { return m_keys; }

  private:
    std::map<std::string, StoredKey> m_keys;
};

// "HKEY_LOCAL_MACHINE" for the root handle, "" for any other value.
TARNWELLCOM_EXPORT std::string_view RootName(HKEY root);
// The root handle named `name` (any ASCII case), or 0.
TARNWELLCOM_EXPORT HKEY RootByName(std::string_view name);

// Splits "Root\a\b" into its parts; nullopt when the root is unknown or a sub-key is empty or
// holds a control character. One trailing "\" is allowed.
TARNWELLCOM_EXPORT std::optional<std::vector<std::string>> SplitPath(std::string_view path);
// The path in one case, sorted so that a key's sub-keys directly follow it.
TARNWELLCOM_EXPORT std::string FoldPath(std::string_view path);
// ASCII lower case, for value names.
TARNWELLCOM_EXPORT std::string FoldName(std::string_view name);

// The contents of a store file; nullopt when the text is not a store.
TARNWELLCOM_EXPORT std::optional<StoreContents> ParseStore(std::string_view text);
TARNWELLCOM_EXPORT std::string FormatStore(const StoreContents& contents);

}  // namespace platform::fileregistry
