/*
 * Builds numbered errors and turns them into text. RuntimeError looks up a standard description by
 * number and FormatError writes the finished line, so RuntimeError(6, "FileDateType") prints as
 * "error 6 (FileDateType): Overflow".
 */
#include "platform/Error.h"

#include <cstdio>

namespace platform {

// The base class is initialised first and copies the description for what(); the member takes the
// string by move afterwards, so the move must not come earlier.
Error::Error(std::uint32_t number, std::string source, std::string description)
    : std::runtime_error(description),
      m_lNumber(number),
      m_szSource(std::move(source)),
      m_szDescription(std::move(description)) {}

std::string RuntimeDescription(std::uint32_t number) {
    switch (number) {
        case errnum::kInvalidArgument:
            return "Invalid procedure call or argument";
        case errnum::kOverflow:
            return "Overflow";
        case errnum::kOutOfMemory:
            return "Out of memory";
        case errnum::kTypeMismatch:
            return "Type mismatch";
        case errnum::kFileNotFound:
            return "File not found";
        case errnum::kDeviceUnavailable:
            return "Disk not ready";
        case errnum::kUserInterrupt:
            return "User interrupt occurred";
        case errnum::kInvalidFileFormat:
            return "Invalid file format";
        case errnum::kObjectNotSet:
            return "Object variable or With block variable not set";
        case errnum::kKeyAlreadyInCollection:
            return "This key is already associated with an element of this collection";
        // A number without a case, such as a library's own code above the interface base, gets
        // this general text, so the result is never empty.
        default:
            return "Application-defined or object-defined error";
    }
}

Error RuntimeError(std::uint32_t number, std::string source) {
    return Error(number, std::move(source), RuntimeDescription(number));
}

std::string FormatError(const Error& error) {
    char number[16];
    if (error.Number() >= errnum::kInterfaceErrorBase) {
        std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(error.Number()));
    } else {
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(error.Number()));
    }
    return "error " + std::string(number) + " (" + error.Source() + "): " + error.Description();
}

}  // namespace platform
