#pragma once
// A host that records every message box the cleanup shows and answers its questions with
// `answer` (Yes unless a test says otherwise); plain notices are answered with OK.

#include <string>
#include <vector>

#include "platform/Host.h"

namespace fixtures {

struct Shown {
    std::string text;
    int style;
    std::string caption;
};

class RecordingHost : public platform::Host {
  public:
    int MessageBox(const std::string& text, int style, const std::string& caption) override {
        shown.push_back({text, style, caption});
        return (style & 0xf) == platform::mb::kYesNo ? answer : platform::mb::kOk;
    }
    int answer = platform::mb::kYes;
    std::vector<Shown> shown;
};

}  // namespace fixtures
