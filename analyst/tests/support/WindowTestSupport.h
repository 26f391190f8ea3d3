#pragma once
// What the main program's offscreen tests share: the shared recording host answering message
// boxes from a script, a registry and settings of their own in a temporary folder (the shared
// temporary tree), and small fixture trees.

#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analyst/Startup.h"
#include "analyst/frmMain.h"
#include "common/clsRegistry.h"
#include "platform/Formats.h"
#include "platform/Host.h"
#include "platform/Registry.h"
#include "platform/posix/FileRegistry.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"

namespace analyst_test {

namespace fs = std::filesystem;

// The shared recording host, answering from `answers` (then Yes to a Yes/No question and OK to
// every other box).
struct RecordingHost : dunmere::testing::RecordingHost {
    std::deque<int> answers;

    int MessageBox(const std::string& text, int style, const std::string& caption) override {
        dunmere::testing::RecordingHost::MessageBox(text, style, caption);  // recorded
        if (!answers.empty()) {
            const int next = answers.front();
            answers.pop_front();
            return next;
        }
        return (style & 7) == platform::mb::kYesNo ? platform::mb::kYes : platform::mb::kOk;
    }
};

inline void WriteFile(const fs::path& path, std::uintmax_t size) {
    fs::create_directories(path.parent_path());
    { std::ofstream out(path); }
    fs::resize_file(path, size);  // sparse: the size without the disk space
}

// A test with its own registry (product key present), its own settings file, US English
// conventions and a recording host.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        platform::SetConventions(platform::UsEnglishConventions());
        // Per-user settings (the window placement) of this test alone.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((m_root / "settings").string()));
        // The scan history (snapshots of every everything scan) of this test alone.
        ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        m_registry = std::make_unique<platform::FileRegistry>(m_root / "registry");
        platform::SetRegistry(m_registry.get());
        tarnwell::clsRegistry().CreateKey(tarnwell::HKEY_LOCAL_MACHINE, "Dunmere Analyst");
        platform::SetHost(&host);
        g_szVersion = "1.0";
    }
    void TearDown() override {
        platform::SetHost(nullptr);
        platform::SetRegistry(nullptr);
    }

  public:
    fs::path Root() const { return m_root; }

    // A window made as the program makes it, with file dialogs answered by `dialogAnswer`.
    std::unique_ptr<frmMain> NewWindow() {
        auto window = std::make_unique<frmMain>();
        window->SetFileDialog([this](QWidget*, bool save) {
            dialogCalls.push_back(save);
            return dialogAnswer;
        });
        return window;
    }

    RecordingHost host;
    QString dialogAnswer;
    std::vector<bool> dialogCalls;

  private:
    dunmere::testing::TempTree m_temp{"analyst-test"};
    fs::path m_root{m_temp.Root()};
    std::unique_ptr<platform::FileRegistry> m_registry;
};

}  // namespace analyst_test
