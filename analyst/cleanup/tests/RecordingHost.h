#pragma once
// The shared recording host as the cleanup's tests use it: every message box recorded, its
// questions (Yes/No) answered with `answer` (Yes unless a test says otherwise), plain notices
// with OK.

#include <string>

#include "platform/Host.h"
#include "platform/tests/support/RecordingHost.h"

namespace fixtures {

class RecordingHost : public dunmere::testing::RecordingHost {
  public:
    RecordingHost() { answer = platform::mb::kYes; }
    int MessageBox(const std::string& text, int style, const std::string& caption) override {
        const int given = dunmere::testing::RecordingHost::MessageBox(text, style, caption);
        return (style & 0xf) == platform::mb::kYesNo ? given : platform::mb::kOk;
    }
};

}  // namespace fixtures
