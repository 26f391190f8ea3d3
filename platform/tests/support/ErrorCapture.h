#pragma once
// The error a call raises, as a value tests can compare and print. Part of the test-support
// library every test executable links.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "platform/Error.h"

namespace dunmere::testing {

struct Failure {
    std::uint32_t number = 0;
    std::string source;
    std::string description;
    bool operator==(const Failure&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Failure& failure) {
    return out << failure.number << " (" << failure.source << "): " << failure.description;
}

// Runs `call`; the error it raised, or an empty Failure when it raised none.
inline Failure FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const platform::Error& error) {
        return {error.Number(), error.Source(), error.Description()};
    }
    return {};
}

}  // namespace dunmere::testing
