#pragma once
// The error object every deliverable raises: a 32-bit number, the routine that raised it (the
// source) and a description for people. It is thrown to the caller; each routine decides from its
// own failure policy whether to let it pass, skip the failing step, or report it and stop.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/tarnwellcom_export.h"

namespace platform {

// Numbers the runtime itself raises; the libraries' own errors are kInterfaceErrorBase + a code.
namespace errnum {
inline constexpr std::uint32_t kInvalidArgument = 5;
inline constexpr std::uint32_t kOverflow = 6;
inline constexpr std::uint32_t kOutOfMemory = 7;
inline constexpr std::uint32_t kTypeMismatch = 13;
inline constexpr std::uint32_t kFileNotFound = 53;
inline constexpr std::uint32_t kDeviceUnavailable = 71;
inline constexpr std::uint32_t kUserInterrupt = 18;
inline constexpr std::uint32_t kObjectNotSet = 91;
inline constexpr std::uint32_t kInvalidFileFormat = 321;
inline constexpr std::uint32_t kKeyAlreadyInCollection = 457;
inline constexpr std::uint32_t kInterfaceErrorBase = 0x80040000;
}  // namespace errnum

class TARNWELLCOM_EXPORT Error : public std::runtime_error {
  public:
    Error(std::uint32_t number, std::string source, std::string description);

    std::uint32_t Number() const noexcept { return m_lNumber; }
    const std::string& Source() const noexcept { return m_szSource; }
    const std::string& Description() const noexcept { return m_szDescription; }

  private:
    std::uint32_t m_lNumber;
    std::string m_szSource;
    std::string m_szDescription;
};

// The runtime's standard descriptions of its own numbers ("Overflow", "Type mismatch", ...), and
// an Error built from one of them: RuntimeError(6, "FileDateType").
TARNWELLCOM_EXPORT std::string RuntimeDescription(std::uint32_t number);
TARNWELLCOM_EXPORT Error RuntimeError(std::uint32_t number, std::string source);

// The one-line form the command-line host prints: "error <number> (<source>): <description>".
// Numbers at or above the interface-error base are written in hex (0x80040009), as the libraries
// document them; the runtime's small numbers in decimal.
TARNWELLCOM_EXPORT std::string FormatError(const Error& error);

}  // namespace platform
