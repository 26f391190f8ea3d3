#pragma once
// Type descriptions and icon positions of files, as the report shows them. The scan engine asks a
// provider by the file's name only (never its content) and remembers each answer for one scan, per
// type key (the part of the name the answer depends on: the extension, unless the provider says
// otherwise). The command-line host and the GUI install a provider on the MIME database (platform/
// qt/); tests install a small fake. Folders never reach the provider: they read "File Folder".

#include <memory>
#include <string>
#include <string_view>

#include "common/tarnwellcom_export.h"

namespace platform {

class TARNWELLCOM_EXPORT TypeProvider {
  public:
    virtual ~TypeProvider() = default;
    // The type description of a file named `fileName` ("plain text document").
    virtual std::string TypeName(std::string_view fileName) = 0;
    // The position of the file's icon in the application's icon list; `isFolder` asks for the
    // folder icon.
    virtual int IconIndex(std::string_view fileName, bool isFolder) = 0;
    // What the answers for `fileName` depend on: two names with the same key get the same type
    // name and icon. The extension (ExtensionOf) unless a provider knows better.
    virtual std::string TypeKey(std::string_view fileName);
};

// The extension of a file name: what follows its last "." ("" when there is none; a name that
// starts with its only "." has the rest as extension, ".bashrc" -> "bashrc").
TARNWELLCOM_EXPORT std::string_view ExtensionOf(std::string_view fileName);

// The description of a file whose type nothing knows: its extension in upper case and " File"
// ("XYZ File"), or "File" for a name without extension.
TARNWELLCOM_EXPORT std::string UnknownTypeName(std::string_view fileName);

// A provider that knows no types: every file reads UnknownTypeName, every icon is 0. The default
// of the report control until a host installs a better one.
TARNWELLCOM_EXPORT std::shared_ptr<TypeProvider> CreatePlainTypeProvider();

// The type names the system itself keeps, for a host without Qt: the shell's on Windows (the
// description Explorer shows, from the file's name), the plain provider's elsewhere.
TARNWELLCOM_EXPORT std::shared_ptr<TypeProvider> CreateSystemTypeProvider();

}  // namespace platform
