/*
 * Derives a file's type text from its name alone. ExtensionOf cuts out the extension, which serves
 * both as the default type key and as the stem of the fallback description the plain provider
 * returns.
 */
#include "platform/TypeProvider.h"

namespace platform {

std::string_view ExtensionOf(std::string_view fileName) {
    const std::size_t dot = fileName.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : fileName.substr(dot + 1);
}

std::string TypeProvider::TypeKey(std::string_view fileName) {
    return std::string(ExtensionOf(fileName));
}

std::string UnknownTypeName(std::string_view fileName) {
    const std::string_view extension = ExtensionOf(fileName);
    // A name ending in a dot, such as "notes.", lands here too.
    if (extension.empty()) {
        return "File";
    }
    std::string name;
    name.reserve(extension.size() + 5);
    for (char c : extension) {
        // Only ASCII letters change, whatever the locale, so UTF-8 bytes pass through: "a.tar.gz"
        // gives "GZ File".
        name.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
    }
    name += " File";
    return name;
}

namespace {

class PlainTypeProvider final : public TypeProvider {
  public:
    std::string TypeName(std::string_view fileName) override { return UnknownTypeName(fileName); }
    int IconIndex(std::string_view, bool) override { return 0; }
};

}  // namespace

std::shared_ptr<TypeProvider> CreatePlainTypeProvider() {
    return std::make_shared<PlainTypeProvider>();
}

}  // namespace platform
