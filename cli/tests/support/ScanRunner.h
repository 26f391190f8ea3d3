#pragma once
// Running the built dunmere-scan from a test: the command line quoted for the shell, standard
// output and standard error caught in files of the test's own folder, the exit status. The
// fixture ScanRunnerTest adds a tree "tree" to scan, with files of given sizes and times. Every
// cli test executable is compiled with DUNMERE_SCAN_BINARY, the path of the program under test.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Formats.h"
#include "platform/tests/support/TempTree.h"

namespace dunmere::testing {

// What one run of a program left: its exit status (-1 when it did not exit) and its two outputs.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// The whole file at `path` ("" when it cannot be read).
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// `text` as one word for the shell, whatever it holds.
inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs the shell command `program` with no input, its outputs caught in `outputFolder`/out and
// /err, in `workingFolder` when one is given.
inline RunResult RunCaught(const std::string& program, const std::string& outputFolder,
                           const std::string& workingFolder = "") {
    const std::string out = outputFolder + "/out";
    const std::string err = outputFolder + "/err";
    std::string command = program + " >" + Quote(out) + " 2>" + Quote(err) + " </dev/null";
    if (!workingFolder.empty()) {
        command = "cd " + Quote(workingFolder) + " && " + command;
    }
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
}

// The lines of `text`, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A test of dunmere-scan on a tree of its own, `root`, below a temporary folder that also holds
// the caught outputs. US English conventions.
class ScanRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        root = m_work.Folder("tree");
    }

    // A file of `size` bytes at `relative` below the tree, accessed and modified at `modified`.
    // Written whole, so each file is allocated the clusters of its size (a file with holes is
    // allocated only the clusters of what it stores).
    void File(const std::string& relative, std::uintmax_t size, std::int64_t modified) {
        const std::string path =
            m_work.WriteFile("tree/" + relative, std::string(static_cast<std::size_t>(size), 'x'));
        TempTree::SetTimes(path, modified, modified);
    }

    // dunmere-scan with `arguments` (already quoted where needed).
    RunResult Run(const std::string& arguments, const std::string& workingFolder = "") {
        return RunCommand(std::string(DUNMERE_SCAN_BINARY) + " " + arguments, workingFolder);
    }

    RunResult RunCommand(const std::string& program, const std::string& workingFolder = "") {
        return RunCaught(program, m_work.Path(""), workingFolder);
    }

    static std::vector<std::string> Lines(const std::string& text) {
        return dunmere::testing::Lines(text);
    }

    // A date cell as the report writes it for the Unix time `unix`.
    static std::string Date(std::int64_t unix) {
        return platform::FormatGeneralDate(platform::FromUnixTime(unix));
    }

    std::string root;

  private:
    TempTree m_work{"dunmere-cli"};
};

}  // namespace dunmere::testing
