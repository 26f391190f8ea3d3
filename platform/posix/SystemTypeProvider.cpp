// The system's type names on POSIX (TypeProvider.h): the system keeps none of its own (the MIME
// database is the Qt provider's, platform/qt/), so files read as UnknownTypeName.
#include "platform/TypeProvider.h"

namespace platform {

std::shared_ptr<TypeProvider> CreateSystemTypeProvider() {
    return CreatePlainTypeProvider();
}

}  // namespace platform
