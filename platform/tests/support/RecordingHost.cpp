// The recording host of the tests (RecordingHost.h).
#include "platform/tests/support/RecordingHost.h"

#include <algorithm>

namespace dunmere::testing {

// Keeps what a routine asks of its host in plain members that a test compares afterwards. DoEvents
// and MessageBox both pass through NoteThread, which takes a lock, while the boxes and the event
// count change outside it. InstalledHost hands a host to platform::SetHost for its own lifetime,
// so the host must outlive it.
std::string ShownBox::Line() const {
    return caption + "|" + text + "|" + std::to_string(style);
}

void RecordingHost::NoteThread() {
    const std::lock_guard<std::mutex> guard(m_threadsLock);
    const std::thread::id self = std::this_thread::get_id();
    if (std::find(m_threads.begin(), m_threads.end(), self) == m_threads.end()) {
        m_threads.push_back(self);
    }
}

void RecordingHost::DoEvents() {
    NoteThread();
    ++events;
    if (onEvents) {
        // A copy runs, so a hook may replace or clear itself while it runs.
        const std::function<void()> hook = onEvents;
        hook();
    }
}

int RecordingHost::MessageBox(const std::string& text, int style, const std::string& caption) {
    NoteThread();
    boxes.push_back({text, style, caption});
    return answer ? *answer : platform::Host::MessageBox(text, style, caption);
}

std::vector<std::thread::id> RecordingHost::HostThreads() const {
    const std::lock_guard<std::mutex> guard(m_threadsLock);
    return m_threads;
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
    // Puts no earlier host back: once an inner InstalledHost ends, the host of an outer one is no
    // longer installed.
    platform::SetHost(nullptr);
}

}  // namespace dunmere::testing
