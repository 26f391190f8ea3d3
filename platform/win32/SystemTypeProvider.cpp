// The system's type names on Windows (TypeProvider.h): the shell's description of a file by its
// name alone (SHGetFileInfoW with SHGFI_USEFILEATTRIBUTES, so the file is never opened), the text
// Explorer shows in its Type column. A name the shell describes with nothing reads as
// UnknownTypeName. Icons are the host's: every file has position 0 here.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "platform/TypeProvider.h"

namespace platform {

namespace {

class ShellTypeProvider final : public TypeProvider {
  public:
    std::string TypeName(std::string_view fileName) override {
        const std::wstring name = Wide(fileName);
        SHFILEINFOW info{};
        if (SHGetFileInfoW(name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                           SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES) == 0 ||
            info.szTypeName[0] == 0) {
            return UnknownTypeName(fileName);
        }
        return Utf8(info.szTypeName);
    }

    int IconIndex(std::string_view fileName, bool isFolder) override {
        (void)fileName;
        (void)isFolder;
        return 0;
    }

  private:
    static std::wstring Wide(std::string_view utf8) {
        if (utf8.empty()) {
            return {};
        }
        const int length =
            MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            length);
        return wide;
    }

    static std::string Utf8(const wchar_t* wide) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
        return utf8;
    }
};

}  // namespace

std::shared_ptr<TypeProvider> CreateSystemTypeProvider() {
    return std::make_shared<ShellTypeProvider>();
}

}  // namespace platform
