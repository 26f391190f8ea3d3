/*
 * Tests the lookup and start of the system-information program against a temporary registry and a
 * host that records message boxes. The fixture replaces the program starter with one that notes
 * the path and returns a chosen result, so the choice between the two registry places can be
 * checked without running anything. One test puts the real starter back and runs a script to see
 * how programs are launched. Another reads values of different types and lengths directly through
 * GetKeyValue.
 */
#include "analyst/help/SysInfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "analyst/help/tests/TestStore.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TestStore;

class SysInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        help::SetProgramStarter([this](const QString& program) {
            m_started.push_back(program.toStdString());
            return m_startSucceeds;
        });
    }
    // The starter captures the fixture, so it has to be taken out before the fixture is destroyed.
    void TearDown() override { help::SetProgramStarter({}); }

    // An executable file `name` in `folder`.
    static fs::path MakeProgram(const fs::path& folder, const std::string& name) {
        fs::create_directories(folder);
        const fs::path path = folder / name;
        std::ofstream(path) << "#!/bin/sh\nexit 0\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }

    TestStore m_store;
    std::vector<std::string> m_started;
    bool m_startSucceeds = true;
};

TEST_F(SysInfoTest, StartsTheFirstNamedProgramOrSaysThatThereIsNone) {
    struct Case {
        const char* what;
        bool firstKey;         // "PATH" under the first key
        bool secondKey;        // "MSINFO" under the second key
        bool programInFolder;  // the folder of the second key holds MSINFO32.EXE
        bool startSucceeds;
        // Names the program that must be tried, not one that ran: the last case expects "first"
        // although starting it fails.
        const char* started;  // "first", "second" or "" (nothing started)
    };
    const Case cases[] = {
        {"first key only", true, false, false, true, "first"},
        {"both keys: the first wins", true, true, true, true, "first"},
        {"second key with the program file", false, true, true, true, "second"},
        {"second key without the program file", false, true, false, true, ""},
        {"no key at all", false, false, false, true, ""},
        {"first key, but the program does not start", true, false, false, false, "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes the place of the fixture's store and host for this round. Its destructor
        // uninstalls both without putting the fixture's back, so the checks below have to use
        // `store` and not m_store.
        TestStore store;  // a fresh store for each case
        help::SetProgramStarter([this](const QString& program) {
            m_started.push_back(program.toStdString());
            return m_startSucceeds;
        });
        m_started.clear();
        m_startSucceeds = c.startSucceeds;
        // The file is never created: a path under the first key is passed to the starter without a
        // look at the disk, unlike the one under the second key.
        const fs::path first = store.Folder() / "bin" / "hardinfo";
        const fs::path folder = store.Folder() / "msinfo";
        // The folder exists in every case, so the case without the program file depends on the
        // missing file alone.
        fs::create_directories(folder);
        if (c.firstKey) {
            store.SetText(help::kSysInfoKey, help::kSysInfoValue, first.string());
        }
        if (c.secondKey) {
            store.SetText(help::kSysInfoLocationKey, help::kSysInfoLocationValue, folder.string());
        }
        if (c.programInFolder) {
            MakeProgram(folder, help::kSysInfoFileName);
        }

        const bool started = help::StartSysInfo();

        const std::string expected = std::string(c.started) == "first" ? first.string()
                                     : std::string(c.started) == "second"
                                         ? (folder / help::kSysInfoFileName).string()
                                         : std::string();
        if (expected.empty()) {
            EXPECT_TRUE(m_started.empty());
        } else {
            // Exactly one attempt is allowed, which also shows that a failed first program is not
            // followed by the second.
            ASSERT_EQ(m_started.size(), 1u);
            EXPECT_EQ(m_started[0], expected);
        }
        // The message is due when nothing was found or the start failed. In the last case
        // `expected` is the first path but startSucceeds is false, so one box must appear and the
        // result must be false.
        const bool unavailable = expected.empty() || !c.startSucceeds;
        EXPECT_EQ(started, !unavailable);
        if (unavailable) {
            ASSERT_EQ(store.Host().boxes.size(), 1u);
            EXPECT_EQ(store.Host().boxes[0].text, "System Information Is Unavailable At This Time");
            EXPECT_EQ(store.Host().boxes[0].style, platform::mb::kOkOnly);
            EXPECT_EQ(store.Host().boxes[0].caption, "Dunmere Analyst");
        } else {
            EXPECT_TRUE(store.Host().boxes.empty());
        }
    }
}

TEST_F(SysInfoTest, RealStarterRunsTheProgramWithoutAShell) {
    // An empty starter undoes the one from SetUp, so this test launches a real process.
    help::SetProgramStarter({});
    const fs::path marker = m_store.Folder() / "ran";
    // The semicolon is part of the file name. A shell would split there and run "touch injected",
    // leaving a file in the current folder; started by path, the whole name is one program.
    const fs::path program = m_store.Folder() / "tool; touch injected";
    { std::ofstream(program) << "#!/bin/sh\ntouch '" << marker.string() << "'\n"; }
    ::chmod(program.c_str(), 0755);
    m_store.SetText(help::kSysInfoKey, help::kSysInfoValue, program.string());
    ASSERT_TRUE(help::StartSysInfo());
    // The program runs detached, so StartSysInfo can return before the script has made its marker.
    // The wait is at most 500 times 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(marker); ++i) {
        ::usleep(10000);
    }
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(fs::current_path() / "injected"));
    EXPECT_TRUE(m_store.Host().boxes.empty());
}

TEST_F(SysInfoTest, GetKeyValueReadsTextValuesOnly) {
    m_store.SetText("SOFTWARE\\Test", "Text", "C:/tools/info");
    m_store.Set("SOFTWARE\\Test", "Number", platform::REG_DWORD, {1, 0, 0, 0});
    // SetText adds a NUL, so this value takes 2001 bytes and does not fit the 1024-byte buffer.
    m_store.SetText("SOFTWARE\\Test", "Long", std::string(2000, 'x'));
    std::vector<platform::BYTE> withNul = {'a', 'b', 0, 'c', 0};
    m_store.Set("SOFTWARE\\Test", "Nul", platform::REG_SZ, withNul);
    // The longest text that fits: 1023 characters and the NUL fill the 1024 bytes exactly.
    m_store.SetText("SOFTWARE\\Test", "Fits", std::string(1023, 'y'));

    struct Case {
        const char* key;
        const char* value;
        bool found;
        std::string text;
    };
    const Case cases[] = {
        {"SOFTWARE\\Test", "Text", true, "C:/tools/info"},
        {"SOFTWARE\\Test", "Nul", true, "ab"},
        {"SOFTWARE\\Test", "Fits", true, std::string(1023, 'y')},
        {"SOFTWARE\\Test", "Number", false, ""},
        {"SOFTWARE\\Test", "Long", false, ""},
        {"SOFTWARE\\Test", "Missing", false, ""},
        {"SOFTWARE\\Nothing", "Text", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        // Starts with old text, so the failing cases prove that GetKeyValue empties the output
        // even when it returns false.
        std::string text = "left over";
        EXPECT_EQ(help::GetKeyValue(platform::HKEY_LOCAL_MACHINE, c.key, c.value, text), c.found);
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace
