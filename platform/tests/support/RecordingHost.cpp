// The recording host of the tests (RecordingHost.h).
#include "platform/tests/support/RecordingHost.h"

namespace dunmere::testing {

std::string ShownBox::Line() const {
    return caption + "|" + text + "|" + std::to_string(style);
}

void RecordingHost::DoEvents() {
    ++events;
    if (onEvents) {
        // A copy runs, so a hook may replace or clear itself while it runs.
        const std::function<void()> hook = onEvents;
        hook();
    }
}

int RecordingHost::MessageBox(const std::string& text, int style, const std::string& caption) {
    boxes.push_back({text, style, caption});
    return answer ? *answer : platform::Host::MessageBox(text, style, caption);
}

std::vector<std::string> RecordingHost::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(boxes.size());
    for (const ShownBox& box : boxes) {
        lines.push_back(box.Line());
    }
    return lines;
}

InstalledHost::InstalledHost(platform::Host& host) {
    platform::SetHost(&host);
}

InstalledHost::~InstalledHost() {
    platform::SetHost(nullptr);
}

}  // namespace dunmere::testing
