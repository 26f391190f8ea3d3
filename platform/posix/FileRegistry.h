#pragma once
// The registry of a system that has none: a per-user file store (posix/FileRegistryFormat.h)
// holding every root's keys and their typed values in one text file, "registry.txt", in a folder
// of the user's configuration.
//
// Nothing is cached between calls: every operation reads the file afresh, so handles see what
// other processes wrote since. A change takes an exclusive lock (the file "registry.lock" beside
// the store), reads the file, changes it, writes the whole store to a temporary file in the same
// folder and renames it over the store, so a crash leaves either the old or the new store and two
// writers never lose each other's changes. A store that exists but cannot be read or understood
// reads as empty and is never written over: changes then fail with ERROR_BADDB until a person
// repairs or removes the file.
//
// Beneath the user's store may lie a machine-wide layer: a store file of the same form that the
// installation puts in a system folder (for the product key's "Version" and "Company"), readable
// by every user and never written here. A key exists when either layer has it, and a value is the
// user's where the user's store has it, else the machine's. Every change goes to the user's store,
// which takes a key from the machine layer over (with its ancestors) when a value is first set on
// it. A machine layer that is missing, unreadable or not a store reads as empty.
//
// The object owns its table of open handles; handles of one FileRegistry mean nothing to another.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/tarnwellcom_export.h"
#include "platform/Registry.h"
#include "platform/posix/FileRegistryFormat.h"

namespace platform {

class TARNWELLCOM_EXPORT FileRegistry final : public RegistryBackend {
  public:
    // The store in `folder`; the folder is made (private to the user) when first written. Beneath
    // it, the machine-wide layer "registry.txt" in `machineFolder` ("" for none).
    explicit FileRegistry(std::filesystem::path folder, std::filesystem::path machineFolder = {});

    // $DUNMERE_REGISTRY_DIR when set, else $XDG_CONFIG_HOME/dunmere-analyst when that is an
    // absolute path, else ~/.config/dunmere-analyst.
    static std::filesystem::path DefaultFolder();
    // $DUNMERE_MACHINE_REGISTRY_DIR when set ("" when set empty: no machine layer), else the
    // folder the installation puts the machine-wide store in (<sysconfdir>/dunmere-analyst).
    static std::filesystem::path DefaultMachineFolder();

    const std::filesystem::path& StoreFile() const { return m_file; }

    LONG RegOpenKeyEx(HKEY key, const std::string& subKey, REGSAM access, HKEY& result) override;
    LONG RegQueryValueEx(HKEY key, const std::string& valueName, DWORD* type, BYTE* data,
                         DWORD* size) override;
    LONG RegSetValueEx(HKEY key, const std::string& valueName, DWORD type, const BYTE* data,
                       DWORD size) override;
    LONG RegCreateKeyEx(HKEY key, const std::string& subKey, DWORD options, REGSAM access,
                        HKEY& result, DWORD* disposition) override;
    LONG RegCloseKey(HKEY key) override;
    LONG SeedKey(HKEY key, const std::string& subKey, const std::vector<SeedValue>& values,
                 bool* created, std::vector<std::string>* added) override;
    LONG RegDeleteKey(HKEY key, const std::string& subKey) override;
    LONG RegEnumValue(HKEY key, DWORD index, std::string& valueName) override;
    LONG RegDeleteValue(HKEY key, const std::string& valueName) override;

  private:
    struct OpenKey {
        std::string path;  // full path with the root's name
        REGSAM access;
    };
    struct Snapshot {
        LONG error;  // ERROR_SUCCESS, or why the store could not be read (contents then empty)
        fileregistry::StoreContents contents;
    };

    // The key behind a root or an open handle; nullopt for anything else.
    std::optional<OpenKey> Resolve(HKEY key) const;
    HKEY AddHandle(std::string path, REGSAM access);
    Snapshot Read() const;
    static Snapshot ReadStore(const std::filesystem::path& file);
    // The user's store `own` over the machine-wide layer: what every read sees.
    fileregistry::StoreContents Layered(const fileregistry::StoreContents& own) const;
    // Under the lock: reads the store, lets `change` edit it and writes it back when `change`
    // succeeded and reports a change.
    template <class Change>
    LONG Modify(Change change);
    LONG Write(const fileregistry::StoreContents& contents) const;

    std::filesystem::path m_folder;
    std::filesystem::path m_file;
    std::filesystem::path m_machineFile;  // "" when there is no machine-wide layer
    std::map<HKEY, OpenKey> m_openKeys;
    HKEY m_nextHandle = 1;
};

}  // namespace platform
