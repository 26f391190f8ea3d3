#pragma once
// The host the tests install instead of a program (platform/Host.h): it records every message box
// a routine shows and counts the DoEvents calls (DoEventsNow is one too), with the threads the
// host was called on, so no box ever waits for a user and a test can check the exact texts. It asks
// a scan for its events at every safe point (EventInterval 0, unless a test sets `interval`), so a
// hook that cancels at the N-th call cancels at the same place of the walk every time. Part of the
// test-support library every test executable links.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Host.h"

// Its MessageBox is the Windows headers' macro too (platform/WindowsMacrosHidden.h).
#include "platform/WindowsMacrosHidden.h"

namespace dunmere::testing {

// One message box as it was asked for.
struct ShownBox {
    std::string text;
    int style = 0;
    std::string caption;
    // "caption|text|style", the one-line form tests compare.
    std::string Line() const;
    bool operator==(const ShownBox&) const = default;
};

class RecordingHost : public platform::Host {
  public:
    void DoEvents() override;
    int EventInterval() const override { return interval; }
    int MessageBox(const std::string& text, int style, const std::string& caption) override;

    // The boxes as ShownBox::Line texts, in the order they were shown.
    std::vector<std::string> Lines() const;

    std::vector<ShownBox> boxes;
    int events = 0;
    // The answer every box gets; unset: the first button's, as the do-nothing host answers.
    std::optional<int> answer;
    // Run at every DoEvents (a test that cancels or asks again in the middle of a routine).
    std::function<void()> onEvents;
    // What EventInterval answers.
    int interval = 0;

    // The threads DoEvents or MessageBox was called on, each once, in the order of their first
    // call.
    std::vector<std::thread::id> HostThreads() const;

  private:
    void NoteThread();
    mutable std::mutex m_threadsLock;
    std::vector<std::thread::id> m_threads;
};

// Installs `host` for the life of the object; the do-nothing host answers again afterwards.
class InstalledHost {
  public:
    explicit InstalledHost(platform::Host& host);
    ~InstalledHost();
    InstalledHost(const InstalledHost&) = delete;
    InstalledHost& operator=(const InstalledHost&) = delete;
};

}  // namespace dunmere::testing

#include "platform/WindowsMacrosRestored.h"
