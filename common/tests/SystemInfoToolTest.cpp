/*
 * Checks the search for a system-information program on a search path and the recording of its
 * location in the registry. Stub scripts in a temporary tree stand for the real programs, and a
 * file store in the same tree takes the recorded value, so nothing installed on the machine has a
 * say. The last test runs the installation program itself and looks at its output and at the
 * store.
 */
#include "common/SystemInfoTool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/posix/FileRegistry.h"
#include "platform/tests/support/TempTree.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

class SystemInfoToolTest : public ::testing::Test {
  protected:
    void SetUp() override { m_store = std::make_unique<FileRegistry>(m_folder / "store"); }

    // Makes a stub that has the right name and, unless told otherwise, the execute permission;
    // mode 0644 gives a file the search has to pass over.
    fs::path Program(const std::string& folder, const std::string& name, bool executable = true) {
        fs::create_directories(m_folder / folder);
        const fs::path path = m_folder / folder / name;
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), executable ? 0755 : 0644);
        return path;
    }
    // A missing key and a missing or non-text value come back as texts of their own, so one
    // comparison covers both presence and content.
    std::string Stored() {
        HKEY key = 0;
        if (m_store->RegOpenKeyEx(HKEY_LOCAL_MACHINE, tarnwell::kSysInfoKey, KEY_QUERY_VALUE,
                                  key) != ERROR_SUCCESS) {
            return "(no key)";
        }
        // 1024 bytes is the most this helper can read; `size` goes in as that room and comes out
        // as the bytes used, closing zero byte included.
        std::string text(1024, '\0');
        DWORD size = static_cast<DWORD>(text.size());
        DWORD type = 0;
        const LONG result = m_store->RegQueryValueEx(key, tarnwell::kSysInfoValue, &type,
                                                     reinterpret_cast<BYTE*>(text.data()), &size);
        m_store->RegCloseKey(key);
        if (result != ERROR_SUCCESS || type != REG_SZ) {
            return "(no value)";
        }
        return text.substr(0, size - 1);
    }
    std::string Dir(const std::string& name) { return (m_folder / name).string(); }

    dunmere::testing::TempTree m_tree{"sysinfo-test"};
    fs::path m_folder{m_tree.Root()};
    std::unique_ptr<FileRegistry> m_store;
};

TEST_F(SystemInfoToolTest, FindsTheBestProgramOnTheSearchPath) {
    Program("a", "gnome-system-monitor");
    Program("b", "kinfocenter");
    Program("c", "hardinfo", false);  // not executable
    Program("d", "hardinfo");
    Program("rel", "hardinfo");
    fs::create_directories(m_folder / "e" / "hardinfo");  // a folder, not a program
    struct Case {
        std::string path;
        std::string found;
    };
    // Rank beats the order on the path: `b` wins although `a` comes first. The third path passes
    // over a file that is not executable and a folder of the right name, and its trailing slash is
    // not doubled in the result.
    const Case cases[] = {
        {Dir("a") + ":" + Dir("b"), Dir("b") + "/kinfocenter"},  // kinfocenter ranks higher
        {Dir("a"), Dir("a") + "/gnome-system-monitor"},
        {Dir("c") + ":" + Dir("e") + ":" + Dir("d") + "/", Dir("d") + "/hardinfo"},
        {Dir("c"), ""},
        {"", ""},
        {"::relative/rel:" + Dir("e"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(tarnwell::FindSystemInfoProgram(c.path), c.found);
    }
}

TEST_F(SystemInfoToolTest, RecordsTheFoundProgramAndKeepsAWorkingOne) {
    const fs::path found = Program("bin", "hardinfo");
    const fs::path other = Program("opt", "kinfocenter");

    // Nothing on the path: nothing is written.
    auto recording = tarnwell::RecordSystemInfoProgram(*m_store, Dir("empty"));
    EXPECT_EQ(recording.error, ERROR_SUCCESS);
    EXPECT_EQ(recording.program, "");
    // Not even the key is created when there is no program to record.
    EXPECT_EQ(Stored(), "(no key)");

    recording = tarnwell::RecordSystemInfoProgram(*m_store, Dir("bin"));
    EXPECT_EQ(recording.program, found.string());
    EXPECT_FALSE(recording.kept);
    EXPECT_EQ(Stored(), found.string());

    // A value that still names a program is kept...
    recording = tarnwell::RecordSystemInfoProgram(*m_store, Dir("opt"));
    // hardinfo is no longer on the path searched, but its file still exists, and that is what
    // counts.
    EXPECT_TRUE(recording.kept);
    EXPECT_EQ(Stored(), found.string());

    // ...one that names a program that is gone is replaced.
    fs::remove(found);
    recording = tarnwell::RecordSystemInfoProgram(*m_store, Dir("opt"));
    EXPECT_FALSE(recording.kept);
    EXPECT_EQ(Stored(), other.string());
}

TEST_F(SystemInfoToolTest, TheInstallationProgramRecordsIt) {
    const fs::path found = Program("bin", "gnome-system-monitor");
    // PATH is cut down to the one test folder, so a program installed on the machine cannot be
    // found instead.
    const std::string command = "PATH='" + Dir("bin") + "' DUNMERE_REGISTRY_DIR='" +
                                (m_folder / "store").string() + "' '" + DUNMERE_REGISTER_PROGRAM +
                                "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // Searched for and not compared whole, since the program also prints lines about the product
    // key.
    EXPECT_NE(output.find("System information: " + found.string() + "\n"), std::string::npos)
        << output;
    EXPECT_EQ(Stored(), found.string());

    // Without any such program the installation still succeeds and says so.
    fs::remove(found);
    // A second store folder, because the value recorded above would still sit in the first.
    const std::string bare = "PATH='" + Dir("nothing") + "' DUNMERE_REGISTRY_DIR='" +
                             (m_folder / "other").string() + "' '" + DUNMERE_REGISTER_PROGRAM +
                             "' 2>&1";
    pipe = ::popen(bare.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    output.clear();
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_NE(output.find("System information: no program on PATH"), std::string::npos) << output;
}

}  // namespace
