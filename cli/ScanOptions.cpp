/*
 * Turns the command line into a ScanOptions or throws UsageError with the reason. ParseOptions
 * looks each argument up in OptionTable, whose entries check their own values and store them. Only
 * when all arguments are read does it check which options go together, since they may come in any
 * order. Empty strings and zeros in ScanOptions mean "not given" in those checks, so several
 * entries refuse an empty or zero value. The folder is checked and made absolute last, and --freed
 * and --load return before that.
 */
#include "cli/ScanOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>

#include "cli/TextReport.h"
#include "platform/BlockSize.h"
#include "platform/FileSystem.h"
#include "platform/Formats.h"
#include "platform/ScanScope.h"
#include "platform/System.h"
#include "reportview/core/ClusterSizes.h"
#include "reportview/core/ExchangeFiles.h"
#include "reportview/core/TreeExport.h"

namespace dunmere::cli {

namespace {

// A number of kilobytes or percent: decimal digits with an optional point, not negative.
double ParseAmount(const std::string& text, const std::string& option) {
    // from_chars ignores the locale and takes no leading blank or "+". It does read "inf" and
    // "nan", which isfinite refuses, and "-0", which is not below 0 and so needs the test of the
    // first character. The comparison with `end` refuses text left over, as in "10KB".
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || ptr != end || !std::isfinite(value) || value < 0 ||
        text[0] == '-') {
        throw UsageError(option + " takes a number of 0 or more, not '" + text + "'");
    }
    return value;
}

// A count of days, months or levels, as the report control keeps it (16 bits), of at least
// `least`; the message names the numbers the option takes.
std::int16_t ParseCount(const std::string& text, const std::string& option, int least = 0) {
    // Parsed as an int and range-checked before the cast, so "40000" is refused instead of
    // wrapping into a negative 16-bit number. 32767 is the largest value the result type holds.
    int value = -1;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || ptr != end || value < least || value > 32767) {
        throw UsageError(option + " takes a whole number from " + std::to_string(least) +
                         " to 32767, not '" + text + "'");
    }
    return static_cast<std::int16_t>(value);
}

// yyyy-mm-dd or yyyy-mm-ddTHH:MM:SS, local time: digits exactly where the form has them (no
// blanks, signs or short fields), and a day the month has.
double ParseDate(const std::string& text) {
    // Reads text[at] to text[at + count - 1] without a bounds check, so the length has to be
    // tested before the first call. Digits add up from the left: "07" gives 0 * 10 + 0 = 0, then 0
    // * 10 + 7 = 7.
    auto digits = [&text](std::size_t at, std::size_t count, int& value) {
        value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return false;
            }
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    platform::CivilTime civil;
    // The length test comes first and && stops at the first failure, so no index is past the end.
    // In the date form only positions 0 to 9 are read: "2024-03-15" has its dashes at 4 and 7.
    bool ok = (text.size() == 10 || text.size() == 19) && digits(0, 4, civil.year) &&
              text[4] == '-' && digits(5, 2, civil.month) && text[7] == '-' &&
              digits(8, 2, civil.day);
    // Only the 19-character form has positions 10 to 18. A date alone leaves hour, minute and
    // second as CivilTime starts them.
    if (ok && text.size() == 19) {
        ok = text[10] == 'T' && digits(11, 2, civil.hour) && text[13] == ':' &&
             digits(14, 2, civil.minute) && text[16] == ':' && digits(17, 2, civil.second);
    }
    // The day has no upper limit here, since that depends on the month and is settled by the round
    // trip below. That conversion runs only for fields that passed these ranges.
    ok = ok && civil.year >= 100 && civil.month >= 1 && civil.month <= 12 && civil.day >= 1 &&
         civil.hour <= 23 && civil.minute <= 59 && civil.second <= 59;
    if (ok) {
        // A day the month does not have (2023-02-30) does not survive the round trip.
        const platform::CivilTime back = platform::ToCivil(platform::FromCivil(civil));
        ok = back.year == civil.year && back.month == civil.month && back.day == civil.day;
    }
    if (!ok) {
        throw UsageError("--between takes dates as yyyy-mm-dd or yyyy-mm-ddTHH:MM:SS, not '" +
                         text + "'");
    }
    return platform::FromCivil(civil);
}

// A report column number for --sort: 1 (Name) to 14 (Attributes), digits only.
int ParseColumn(const std::string& text) {
    // Starts outside the accepted range, so text without a number fails the range test as well as
    // the error test.
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || ptr != end || value < 1 || value > 14) {
        throw UsageError("--sort takes a report column from 1 to 14, not '" + text + "'");
    }
    return value;
}

// One command-line option. ParseOptions hands `apply` exactly argumentCount values, so the
// functions in the table index args[0] and args[1] without checking the size. They report a bad
// value by throwing UsageError.
struct OptionSpec {
    std::string_view name;
    int argumentCount;
    std::function<void(ScanOptions&, const std::vector<std::string>&)> apply;
};

// The options that choose or shape a search: they mean nothing to a saved report.
bool IsSearchOption(std::string_view name) {
    // The list is kept by hand beside OptionTable. An option that sets searchType has to be here
    // too, because ParseOptions names the first one found in its messages and refuses these
    // options with --load of a report file. --cluster is not among them.
    static constexpr std::string_view kSearch[] = {
        "--everything", "--type",      "--size",        "--percent", "--at-least",  "--at-most",
        "--date",       "--last-days", "--last-months", "--between", "--duplicates"};
    return std::find(std::begin(kSearch), std::end(kSearch), name) != std::end(kSearch);
}

const std::vector<OptionSpec>& OptionTable() {
    // Built on the first call and kept for the life of the program, so pointers to its entries
    // stay valid. Where an entry simply assigns, a repeated option replaces the earlier value:
    // "--everything --type PATTERN" ends with searchType 1. Entries that append or refuse a repeat
    // differ on purpose.
    static const std::vector<OptionSpec> table = {
        {"--everything", 0, [](ScanOptions& o, const auto&) { o.searchType = 0; }},
        {"--cluster", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             // Both flags are set anew each time, so a later --cluster undoes an earlier word:
             // "--cluster auto --cluster 4096" leaves both false and the size at 4096. For auto
             // the size is found at the end of ParseOptions, when the folder is known.
             o.clusterAuto = args[0] == "auto";
             o.allocationAsStored = args[0] == "stored";
             if (o.clusterAuto || o.allocationAsStored) {
                 return;
             }
             // The comparison is by text, so only the plain spelling of a listed size matches;
             // "04096" and "4K" do not.
             for (std::int32_t size : quillet::kClusterSizes) {
                 if (args[0] == std::to_string(size)) {
                     o.clusterSize = size;
                     return;
                 }
             }
             throw UsageError(
                 "--cluster takes 512, 2048, 4096, 8192, 16384, 32768, auto or stored, not '" +
                 args[0] + "'");
         }},
        {"--format", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             if (args[0] == "text") {
                 o.format = OutputFormat::Text;
             } else if (args[0] == "tsv") {
                 o.format = OutputFormat::Tsv;
             } else {
                 throw UsageError("--format takes text or tsv, not '" + args[0] + "'");
             }
         }},
        {"--type", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             o.searchType = 1;
             o.fileExtension = args[0];
         }},
        {"--size", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             // The option is in kilobytes and the field in bytes: "1.5" is stored as 1536. The
             // direction of the search comes from --at-least or --at-most, which may stand before
             // or after this option.
             o.searchType = 3;
             o.fileSize = ParseAmount(args[0], "--size") * 1024;
         }},
        {"--percent", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             o.searchType = 2;
             o.fileSizePercent = ParseAmount(args[0], "--percent");
         }},
        {"--at-least", 0, [](ScanOptions& o, const auto&) { o.sizeBound = 1; }},
        {"--at-most", 0, [](ScanOptions& o, const auto&) { o.sizeBound = -1; }},
        {"--date", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             o.searchType = 4;
             const char* const kinds[] = {"created", "accessed", "modified"};
             // The position in `kinds` is the stored value: created is 0, accessed 1 and modified
             // 2. The order of the names therefore matters.
             for (std::int16_t kind = 0; kind < 3; ++kind) {
                 if (args[0] == kinds[kind]) {
                     o.fileDateType = kind;
                     return;
                 }
             }
             throw UsageError("--date takes created, accessed or modified, not '" + args[0] + "'");
         }},
        {"--last-days", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             o.fileDateParam = 1;
             o.fileDateValue = ParseCount(args[0], "--last-days");
             o.dateRangeGiven = true;
         }},
        {"--last-months", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             // Months are stored as 0, days as 1 and a pair of dates as 2. Since 0 is itself a
             // choice, dateRangeGiven records separately that a range was given.
             o.fileDateParam = 0;
             o.fileDateValue = ParseCount(args[0], "--last-months");
             o.dateRangeGiven = true;
         }},
        {"--between", 2,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             o.fileDateParam = 2;
             o.fromFileDate = ParseDate(args[0]);
             o.toFileDate = ParseDate(args[1]);
             // Both dates are parsed before they are compared, so a malformed one is reported as
             // such. Equal dates are accepted.
             if (o.fromFileDate > o.toFileDate) {
                 throw UsageError("--between takes FROM before TO, not '" + args[0] + "' after '" +
                                  args[1] + "'");
             }
             o.dateRangeGiven = true;
         }},
        {"--duplicates", 0, [](ScanOptions& o, const auto&) { o.searchType = 5; }},
        {"--quiet", 0, [](ScanOptions& o, const auto&) { o.quiet = true; }},
        {"--one-file-system", 0, [](ScanOptions& o, const auto&) { o.oneFileSystem = true; }},
        {"-x", 0, [](ScanOptions& o, const auto&) { o.oneFileSystem = true; }},
        {"--exclude", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             // The pattern is tested while the options are read, so a bad one stops the program
             // with its reason before a scan starts.
             if (const auto problem = platform::ExcludePatternProblem(args[0])) {
                 throw UsageError("--exclude '" + args[0] + "': " + *problem);
             }
             // Repeats add up, in the order given.
             o.excluded.push_back(args[0]);
         }},
        {"--threads", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             int value = 0;
             const std::string& text = args[0];
             const char* end = text.data() + text.size();
             const auto [ptr, error] = std::from_chars(text.data(), end, value);
             if (text.empty() || error != std::errc() || ptr != end || value < 1 || value > 256) {
                 throw UsageError("--threads takes a number of workers from 1 to 256, not '" +
                                  text + "'");
             }
             o.threads = value;
         }},
        {"--save", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) { o.saveFile = args[0]; }},
        {"--pdf", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) { o.pdfFile = args[0]; }},
        {"--export", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             // An exportFile that is not empty shows that the option was seen before. A second
             // name is refused rather than silently replacing the first.
             if (!o.exportFile.empty()) {
                 throw UsageError("--export is given once, not for '" + o.exportFile + "' and '" +
                                  args[0] + "'");
             }
             // The format follows from the file name, so a name that gives none is refused now and
             // not after a long scan.
             if (!quillet::ExportFormatFor(args[0])) {
                 throw UsageError("--export writes FILE.json (ncdu), FILE.cache or FILE.cache.gz "
                                  "(QDirStat), not '" +
                                  args[0] + "'");
             }
             o.exportFile = args[0];
         }},
        {"--load", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             if (!o.loadFile.empty()) {
                 throw UsageError("--load is given once, not for '" + o.loadFile + "' and '" +
                                  args[0] + "'");
             }
             // An empty loadFile means that --load was not given, so an empty name would be taken
             // for a missing option and lead to a complaint about the folder.
             if (args[0].empty()) {
                 throw UsageError("--load needs a file name");
             }
             o.loadFile = args[0];
         }},
        {"--columns", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             o.columns = ParseColumnList(args[0]);
         }},
        {"--human", 0, [](ScanOptions& o, const auto&) { o.human = true; }},
        {"--history", 0, [](ScanOptions& o, const auto&) { o.history = true; }},
        {"--list-history", 0, [](ScanOptions& o, const auto&) { o.listHistory = true; }},
        {"--compare", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             // The later checks read an empty compareFile as no --compare, so an empty name has to
             // stop here.
             if (args[0].empty()) {
                 throw UsageError("--compare needs a snapshot or report file");
             }
             o.compareFile = args[0];
         }},
        {"--depth", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             // The least depth is 1 because 0 stands for "no --depth" when ParseOptions checks
             // that it goes with --compare.
             const std::int16_t depth = ParseCount(args[0], "--depth", 1);
             o.depth = static_cast<std::size_t>(depth);
         }},
        {"--sort", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             // Sorting, drilling down and going up share one list, which keeps them in
             // command-line order: "--drill a --sort 2 --go-up" gives three steps in that order.
             o.reportSteps.push_back({ReportStep::Kind::Sort, ParseColumn(args[0]), ""});
         }},
        {"--drill", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             o.reportSteps.push_back({ReportStep::Kind::DrillDown, 0, args[0]});
         }},
        {"--freed", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             if (!o.freedPath.empty()) {
                 throw UsageError("--freed measures one item, not '" + o.freedPath + "' and '" +
                                  args[0] + "'");
             }
             // freedPath doubles as the sign that --freed was given, so it must not stay empty.
             // The path is made absolute here, and despite the function's name it may be that of a
             // file.
             if (args[0].empty()) {
                 throw UsageError("--freed needs a file or folder");
             }
             o.freedPath = AbsoluteFolder(args[0]);
         }},
        {"--treemap", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             // The lowercase copy serves only to test the ending, and the name is kept as typed:
             // "Map.PNG" selects the picture and is still stored as "Map.PNG". The size test
             // refuses a bare ".png" or ".tsv".
             std::string lower = args[0];
             for (char& c : lower) {
                 c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             }
             if (lower.size() > 4 && lower.ends_with(".png")) {
                 o.treemapTable = false;
             } else if (lower.size() > 4 && lower.ends_with(".tsv")) {
                 o.treemapTable = true;
             } else {
                 throw UsageError("--treemap writes a FILE.png or a FILE.tsv, not '" + args[0] +
                                  "'");
             }
             o.treemapFile = args[0];
         }},
        {"--treemap-size", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             const std::string& text = args[0];
             // The first "x" splits the text: "1920x1080" gives 1920 and 1080. In "10x20x30" the
             // second part is "20x30", which fails because a number must use up its whole part.
             const std::size_t x = text.find_first_of("xX");
             int width = 0;
             int height = 0;
             const auto number = [](std::string_view part, int& value) {
                 const char* end = part.data() + part.size();
                 const auto [ptr, error] = std::from_chars(part.data(), end, value);
                 return !part.empty() && error == std::errc() && ptr == end && value >= 1 &&
                        value <= 16384;
             };
             // The npos test has to come first, since x + 1 would wrap to 0 without a separator.
             // The options are set only when both numbers are good.
             if (x == std::string::npos || !number(std::string_view(text).substr(0, x), width) ||
                 !number(std::string_view(text).substr(x + 1), height)) {
                 throw UsageError(
                     "--treemap-size takes WIDTHxHEIGHT in pixels, each from 1 to 16384, not '" +
                     text + "'");
             }
             o.treemapWidth = width;
             o.treemapHeight = height;
             o.treemapSizeGiven = true;
         }},
        {"--go-up", 0,
         [](ScanOptions& o,
            const auto&) { o.reportSteps.push_back({ReportStep::Kind::GoUp, 0, ""}); }},
    };
    return table;
}

}  // namespace

// Adjacent literals join into a single line without a line break. The text is separate from
// OptionTable, so a new option has to be added in both places.
const char* UsageLine() {
    return "usage: dunmere-scan [--everything | --type PATTERN | --size KB (--at-least | "
           "--at-most) | --percent P (--at-least | --at-most) | --date created|accessed|modified "
           "(--last-days N | --last-months N | --between FROM TO) | --duplicates] "
           "[--cluster BYTES|auto|stored] [--one-file-system] [--exclude PATTERN]... "
           "[--drill NAME] [--go-up] [--sort N] [--threads N] [--format "
           "text|tsv] "
           "[--columns LIST] [--human] [--quiet] [--history] [--compare FILE [--depth N]] "
           "[--list-history] "
           "[--save FILE] [--pdf FILE] [--export FILE.json|FILE.cache|FILE.cache.gz] "
           "[--treemap FILE.png|FILE.tsv [--treemap-size WIDTHxHEIGHT]] "
           "(FOLDER | --load FILE); "
           "dunmere-scan [--format text|tsv] [--quiet] --freed PATH";
}

// A relative path is taken from the current directory. Normalizing works on the text alone and
// follows no links: "/data/./a/../b/" becomes "/data/b/", and then loses its trailing separator.
std::string AbsoluteFolder(const std::string& folder) {
    // The text is UTF-8; on Windows the path object holds UTF-16 (and "C:/x" becomes "C:\x").
    std::filesystem::path path =
        std::filesystem::absolute(platform::PathFromUtf8(folder)).lexically_normal();
    return platform::WithoutTrailingSeparators(platform::Utf8FromPath(path));
}

// Returns options that passed every check, or throws UsageError at the first problem. The order of
// the checks decides which message is given when several things are wrong.
ScanOptions ParseOptions(const std::vector<std::string>& arguments) {
    ScanOptions options;
    std::vector<std::string> folders;
    std::string searchOption;    // the first search option given
    std::string otherThanFreed;  // the first option given that --freed does not take
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is too short to be an option and counts as a folder. Names must match in
        // full, so "--size=10" is unknown.
        if (argument.size() > 1 && argument[0] == '-' && argument != "--") {
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& candidate : OptionTable()) {
                if (candidate.name == argument) {
                    spec = &candidate;
                }
            }
            if (spec == nullptr) {
                throw UsageError("unknown option '" + argument + "'");
            }
            // For an option without values the right side is size + 1, which i cannot reach. With
            // values, the last one must exist: --between at index 3 of 5 arguments gives 3 + 2 >=
            // 5 and is refused, while with 6 arguments it takes indexes 4 and 5. A value may
            // itself begin with a dash.
            if (i + spec->argumentCount >= arguments.size() + (spec->argumentCount == 0)) {
                throw UsageError(argument + " needs a value");
            }
            const std::vector<std::string> values(
                arguments.begin() + static_cast<long>(i) + 1,
                arguments.begin() + static_cast<long>(i) + 1 + spec->argumentCount);
            spec->apply(options, values);
            // Remembered for the messages below. A searchType other than 0 means that one of the
            // listed options was seen, so the name is not empty where they use it.
            if (searchOption.empty() && IsSearchOption(spec->name)) {
                searchOption = argument;
            }
            if (otherThanFreed.empty() && spec->name != "--freed" && spec->name != "--format" &&
                spec->name != "--quiet") {
                otherThanFreed = argument;
            }
            // Steps over the values; the loop's own ++i then moves past the option itself.
            i += static_cast<std::size_t>(spec->argumentCount);
        } else if (argument == "--") {
            // Everything after "--" is a folder, even with a leading dash, so a folder named "-x"
            // can be scanned.
            folders.insert(folders.end(), arguments.begin() + static_cast<long>(i) + 1,
                           arguments.end());
            break;
        } else {
            folders.push_back(argument);
        }
    }
    // --freed measures one item and does nothing else.
    if (!options.freedPath.empty()) {
        if (!otherThanFreed.empty()) {
            throw UsageError(
                "--freed PATH measures one item and takes only --format and --quiet, "
                "not " +
                otherThanFreed);
        }
        if (!folders.empty()) {
            throw UsageError("--freed PATH measures one item, not a scan of '" + folders[0] + "'");
        }
        // Returns before the checks of a scan, so no folder is required and options.folder is not
        // set here.
        return options;
    }
    // What each search needs besides its own option.
    const bool sizeSearch = options.searchType == 2 || options.searchType == 3;
    // A sizeBound of 0 means that neither --at-least nor --at-most was given; they store 1 and -1.
    // This check and the next one together tie a bound to a size search in both directions.
    if (sizeSearch && options.sizeBound == 0) {
        throw UsageError(std::string(options.searchType == 3 ? "--size" : "--percent") +
                         " needs --at-least or --at-most");
    }
    if (!sizeSearch && options.sizeBound != 0) {
        throw UsageError("--at-least and --at-most go with --size or --percent");
    }
    // dateRangeGiven is tested here and not the day or month count, because "--last-days 0" is a
    // valid range.
    if (options.searchType == 4 && !options.dateRangeGiven) {
        throw UsageError("--date needs --last-days N, --last-months N or --between FROM TO");
    }
    if (options.searchType != 4 && options.dateRangeGiven) {
        throw UsageError("--last-days, --last-months and --between go with --date");
    }
    if (options.format == OutputFormat::Tsv && (options.human || !options.columns.empty())) {
        throw UsageError(
            "--columns and --human shape the text output; tsv has every column as it is");
    }
    if (options.treemapSizeGiven && options.treemapFile.empty()) {
        throw UsageError("--treemap-size goes with --treemap");
    }
    if (!options.treemapFile.empty() && options.searchType != 0) {
        throw UsageError("the treemap draws the everything scan's tree: " + searchOption +
                         " cannot go with --treemap");
    }
    if (options.depth > 0 && options.compareFile.empty()) {
        throw UsageError("--depth goes with --compare");
    }
    if ((options.history || options.listHistory) && options.searchType != 0) {
        throw UsageError("the scan history holds everything scans: " + searchOption +
                         " cannot go with --history or --list-history");
    }
    if (!options.exportFile.empty() && options.searchType != 0) {
        throw UsageError("--export writes the tree of an everything scan: " + searchOption +
                         " cannot go with it");
    }
    // Options that only shape the listing, such as --format and --human, are still allowed, since
    // ListHistory receives them in the same object.
    if (options.listHistory &&
        (options.history || !options.compareFile.empty() || !options.loadFile.empty() ||
         !options.exportFile.empty() || !options.saveFile.empty() || !options.pdfFile.empty() ||
         !options.reportSteps.empty())) {
        throw UsageError("--list-history lists the snapshots of FOLDER and does nothing else");
    }
    // The file is looked at before the --history check below, which needs to know whether it holds
    // a tree. An error here is not reported, because the later load of the same file gives the
    // reason.
    if (!options.loadFile.empty()) {
        // A file that cannot be read is no tree: its load says why.
        try {
            options.loadTree =
                quillet::DetectExchangeFormat(options.loadFile) != quillet::ExchangeFormat::None;
        } catch (const platform::Error&) {
            options.loadTree = false;
        }
    }
    if (!options.loadFile.empty() && !options.compareFile.empty()) {
        throw UsageError("--compare goes with a scan, not with --load");
    }
    // An export holds a whole tree and can therefore be recorded as a snapshot, which a saved
    // report cannot.
    if (!options.loadFile.empty() && options.history && !options.loadTree) {
        throw UsageError("--history goes with a scan or a loaded export, not with a report file");
    }
    if (!options.loadFile.empty() && !options.exportFile.empty()) {
        throw UsageError("--export writes the tree a scan walks, not a loaded file");
    }
    if (!options.loadFile.empty()) {
        if (!folders.empty()) {
            throw UsageError("--load FILE shows a saved report, not a scan of '" + folders[0] +
                             "'");
        }
        // Leaves before the search options are refused: "--load tree.json --type PATTERN" is
        // accepted when the file is an export, but refused when it is a report.
        if (options.loadTree) {
            return options;  // every search runs over the file's tree
        }
        if (!searchOption.empty()) {
            throw UsageError(searchOption + " chooses a search, and --load shows a saved report");
        }
        return options;
    }
    if (folders.empty()) {
        throw UsageError("no FOLDER to scan");
    }
    if (folders.size() > 1) {
        throw UsageError("one FOLDER only, not '" + folders[1] + "' too");
    }
    std::error_code error;
    // The error_code form does not throw, so a missing path, a plain file and a folder that cannot
    // be examined all end in the same UsageError. The empty name is tested apart.
    if (folders[0].empty() || !std::filesystem::is_directory(folders[0], error)) {
        throw UsageError("'" + folders[0] + "' is not a folder");
    }
    options.folder = AbsoluteFolder(folders[0]);
    // Needs the absolute folder set just above, as the block size belongs to the file system that
    // holds it. When that size cannot be found, the first entry of kClusterSizes is used.
    // ClusterSizeFor turns the result into the size stored.
    if (options.clusterAuto) {
        options.clusterSize = quillet::ClusterSizeFor(
            platform::FileSystemBlockSize(options.folder).value_or(quillet::kClusterSizes[0]));
    }
    return options;
}

}  // namespace dunmere::cli
