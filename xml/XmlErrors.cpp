/*
 * Builds and throws platform errors; no function here returns, so value-returning callers such as
 * ScanName may end on one.
 */
#include "xml/XmlErrors.h"

namespace lattamer::detail {

// `source` names the routine that ran out of data, since number and description are the same for
// each.
void ThrowUnexpectedEnd(const char* source) {
    throw platform::Error(xmlerr::kParse, source, "Unexpected end of data");
}

void ThrowParse(std::string description) {
    throw platform::Error(xmlerr::kParse, "Parse", std::move(description));
}

void ThrowPositionOutOfRange() {
    throw platform::Error(xmlerr::kSubscriptOutOfRange, xmlerr::kLibrarySource,
                          "Subscript out of range");
}

void ThrowInvalidArgument() {
    throw platform::RuntimeError(platform::errnum::kInvalidArgument, xmlerr::kLibrarySource);
}

void ThrowObjectNotSet() {
    throw platform::RuntimeError(platform::errnum::kObjectNotSet, xmlerr::kLibrarySource);
}

}  // namespace lattamer::detail
