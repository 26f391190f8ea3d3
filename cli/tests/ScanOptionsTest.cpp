// dunmere-scan's option parser by itself: report steps in their order, search settings in the
// report control's units, the output options and the forms of FOLDER.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/ScanOptions.h"
#include "platform/Formats.h"
#include "platform/System.h"

namespace {

// The root every "/" below names: "/", or the current drive's root on Windows ("C:\").
const std::string kRoot = dunmere::cli::AbsoluteFolder("/");

namespace fs = std::filesystem;

// Steps are kept in the order typed, even with FOLDER standing between them, and repeated kinds
// stay separate entries. A value that begins with a dash, such as "-x" after --drill, is taken as
// the value and not as an option.
TEST(ScanOptionsTest, StepsKeepTheirOrder) {
    using Kind = dunmere::cli::ReportStep::Kind;
    const dunmere::cli::ScanOptions options = dunmere::cli::ParseOptions(
        {"--sort", "5", "--drill", "a b", "/", "--go-up", "--sort", "14", "--drill", "-x"});
    // Each step holds its kind, a number and a text; the one a kind has no use for stays 0 or
    // empty.
    const std::vector<dunmere::cli::ReportStep> expected = {
        {Kind::Sort, 5, ""},  {Kind::DrillDown, 0, "a b"}, {Kind::GoUp, 0, ""},
        {Kind::Sort, 14, ""}, {Kind::DrillDown, 0, "-x"},
    };
    EXPECT_EQ(options.reportSteps, expected);
    EXPECT_EQ(options.folder, kRoot);
    EXPECT_TRUE(dunmere::cli::ParseOptions({"/"}).reportSteps.empty());
}

// The searchType numbers pinned here are 1 for type, 2 for percent, 3 for size, 4 for date and 5
// for duplicates; a changed number would select a different search.
TEST(ScanOptionsTest, SearchSettingsInTheControlsUnits) {
    using dunmere::cli::ParseOptions;
    const auto size = ParseOptions({"--size", "1.5", "--at-least", "/"});
    EXPECT_EQ(size.searchType, 3);
    // --size counts in KiB: 1.5 * 1,024 = 1,536 bytes.
    EXPECT_EQ(size.fileSize, 1536);
    EXPECT_EQ(size.sizeBound, 1);
    const auto percent = ParseOptions({"--percent", "2.5", "--at-most", "/"});
    EXPECT_EQ(percent.searchType, 2);
    EXPECT_EQ(percent.fileSizePercent, 2.5);
    // The bound is a sign: 1 for at least, as above, and -1 for at most. The percentage itself is
    // stored unscaled.
    EXPECT_EQ(percent.sizeBound, -1);
    const auto months = ParseOptions({"--date", "accessed", "--last-months", "3", "/"});
    EXPECT_EQ(months.searchType, 4);
    EXPECT_EQ(months.fileDateType, 1);
    // fileDateParam tells how the date is given: 0 for a number of months, held in fileDateValue,
    // and 2 for a range, held in fromFileDate and toFileDate.
    EXPECT_EQ(months.fileDateParam, 0);
    EXPECT_EQ(months.fileDateValue, 3);
    const auto between =
        ParseOptions({"--date", "modified", "--between", "2024-06-03", "2024-06-10T13:30:00", "/"});
    EXPECT_EQ(between.fileDateType, 2);
    EXPECT_EQ(between.fileDateParam, 2);
    // A date without a time means the start of that day, while a time that is given is kept to the
    // second.
    EXPECT_EQ(between.fromFileDate, platform::FromCivil({2024, 6, 3, 0, 0, 0}));
    EXPECT_EQ(between.toFileDate, platform::FromCivil({2024, 6, 10, 13, 30, 0}));
    const auto type = ParseOptions({"--type", "*.TXT", "/"});
    EXPECT_EQ(type.searchType, 1);
    // The pattern keeps the case it was typed in.
    EXPECT_EQ(type.fileExtension, "*.TXT");
    EXPECT_EQ(ParseOptions({"--duplicates", "/"}).searchType, 5);
}

TEST(ScanOptionsTest, OptionsAndFolderForms) {
    const std::string cwd = platform::Utf8FromPath(fs::current_path());
    const dunmere::cli::ScanOptions options =
        dunmere::cli::ParseOptions({"--quiet", "--format", "tsv", "--cluster", "32768", "/"});
    EXPECT_TRUE(options.quiet);
    EXPECT_EQ(options.format, dunmere::cli::OutputFormat::Tsv);
    EXPECT_EQ(options.clusterSize, 32768);
    EXPECT_EQ(options.folder, kRoot);
    // 0 means that no search was asked for.
    EXPECT_EQ(options.searchType, 0);
#ifdef _WIN32
    // "/" is the root of the current drive; "C:/" and "C:\" are the same drive root.
    EXPECT_EQ(kRoot.size(), 3u);
    // Both kinds of slash are accepted, and the result uses backslashes, without doubled
    // separators, "." parts or a trailing one.
    EXPECT_EQ(dunmere::cli::AbsoluteFolder("C:/tmp//x/./y/"), "C:\\tmp\\x\\y");
    EXPECT_EQ(dunmere::cli::AbsoluteFolder("C:\\tmp\\x"), "C:\\tmp\\x");
    EXPECT_EQ(dunmere::cli::AbsoluteFolder("C:/"), "C:\\");
#else
    EXPECT_EQ(kRoot, "/");
    // Doubled slashes, "." parts and the trailing slash drop out, so one folder has one spelling.
    EXPECT_EQ(dunmere::cli::AbsoluteFolder("/tmp//x/./y/"), "/tmp/x/y");
#endif
    EXPECT_EQ(dunmere::cli::AbsoluteFolder("."), cwd);
    // "--" ends the options, and what follows it is the folder.
    EXPECT_EQ(dunmere::cli::ParseOptions({"--", "/"}).folder, kRoot);
    // 0 marks that --threads was not given. A typed "0" is refused below, so the two cannot be
    // confused.
    EXPECT_EQ(options.threads, 0);
    EXPECT_EQ(dunmere::cli::ParseOptions({"--threads", "1", "/"}).threads, 1);
    EXPECT_EQ(dunmere::cli::ParseOptions({"--threads", "16", "/"}).threads, 16);
    // Besides numbers out of range, this covers an empty value and a number with letters after it,
    // which a parser that stops at the first non-digit would take as 4.
    for (const char* bad : {"0", "-2", "x", "", "4x", "257"}) {
        EXPECT_THROW(dunmere::cli::ParseOptions({"--threads", bad, "/"}), dunmere::cli::UsageError)
            << bad;
    }
}

// A count that is refused says which numbers the option takes, whatever was wrong with it.
TEST(ScanOptionsTest, CountsThatAreRefusedSayTheRangeTheOptionTakes) {
    // The lower ends differ: --depth starts at 1, while the --last options also take 0. Words and
    // numbers out of range get the same sentence, with the typed value quoted back.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--depth", "0"}, "--depth takes a whole number from 1 to 32767, not '0'"},
        {{"--depth", "x"}, "--depth takes a whole number from 1 to 32767, not 'x'"},
        {{"--depth", "-1"}, "--depth takes a whole number from 1 to 32767, not '-1'"},
        {{"--depth", "32768"}, "--depth takes a whole number from 1 to 32767, not '32768'"},
        {{"--last-days", "x"}, "--last-days takes a whole number from 0 to 32767, not 'x'"},
        {{"--last-months", "-1"}, "--last-months takes a whole number from 0 to 32767, not '-1'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // With a folder present, the count is the one thing wrong with the command line.
        arguments.emplace_back("/");
        try {
            dunmere::cli::ParseOptions(arguments);
            // Reached just when nothing was thrown. An exception of another type is not caught
            // here and fails the test through the framework.
            ADD_FAILURE() << "no usage error for " << c.arguments[0] << " " << c.arguments[1];
        } catch (const dunmere::cli::UsageError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    // Both ends of the range are accepted. These calls carry --compare, while the refused ones
    // above lack it and still get the message about the count.
    EXPECT_EQ(dunmere::cli::ParseOptions({"--compare", "x.dsnap", "--depth", "1", "/"}).depth, 1u);
    EXPECT_EQ(dunmere::cli::ParseOptions({"--compare", "x.dsnap", "--depth", "32767", "/"}).depth,
              32767u);
}

}  // namespace
