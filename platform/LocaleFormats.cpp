// The conventions numbers and dates are written in (Formats.h): the user's, as the system keeps
// them (ConventionsFromEnvironment: posix/LocaleConventions.cpp, win32/), replaced by hosts and
// tests.
#include <atomic>
#include <memory>

#include "platform/ConventionsGeneration.h"
#include "platform/Formats.h"

namespace platform {

namespace detail {

// Raised by SetConventions, so that a text kept from earlier conventions can be recognised as
// stale by comparing numbers.
std::atomic<unsigned> g_conventionsGeneration{0};

}  // namespace detail

namespace {

// A local static is built on first use, so callers need not depend on the initialisation order of
// globals.
std::unique_ptr<LocaleConventions>& ConventionsSlot() {
    static std::unique_ptr<LocaleConventions> slot;
    return slot;
}
}  // namespace

LocaleConventions UsEnglishConventions() {
    return LocaleConventions{};
}

// The environment is read only if nothing has been set before. The reference returned lasts until
// the next SetConventions, which replaces the object.
const LocaleConventions& CurrentConventions() {
    auto& slot = ConventionsSlot();
    if (!slot)
        slot = std::make_unique<LocaleConventions>(ConventionsFromEnvironment());
    return *slot;
}

void SetConventions(const LocaleConventions& conventions) {
    ConventionsSlot() = std::make_unique<LocaleConventions>(conventions);
    // Comes after the replacement, so the new number stands for conventions already in place.
    ++detail::g_conventionsGeneration;
}

}  // namespace platform
