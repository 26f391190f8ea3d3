#pragma once
// The command line of dunmere-scan: what to scan and how, and how to print it. Options are rows of
// one table (name, number of arguments, what they set), so each search or action that joins the
// host adds its rows there.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace dunmere::cli {

enum class OutputFormat { Text, Tsv };

// One thing done to the report after the scan or load, as a user would in the report: a click on
// a column header (--sort N), entering a folder row (--drill NAME), going up (--go-up).
struct ReportStep {
    enum class Kind { Sort, DrillDown, GoUp };
    Kind kind = Kind::Sort;
    int column = 0;    // Sort: the report column clicked, 1 (Name) to 14 (Attributes)
    std::string name;  // DrillDown: the folder row entered
    bool operator==(const ReportStep&) const = default;
};

struct ScanOptions {
    std::string folder;  // absolute, without trailing separators (except "/")
    std::int16_t searchType = 0;
    std::int32_t clusterSize = 512;
    bool clusterAuto = false;  // --cluster auto: the listed size of FOLDER's file system's blocks
    bool allocationAsStored = false;  // --cluster stored: allocated space as stored on disk
    OutputFormat format = OutputFormat::Text;
    bool quiet = false;
    // The scan's scope: --one-file-system (-x) stays on FOLDER's file system; --exclude PATTERN
    // (repeatable) leaves out the files and folders whose names match.
    bool oneFileSystem = false;
    std::vector<std::string> excluded;
    int threads = 0;       // --threads N: workers of the read-ahead; 0: the access object chooses
    std::string saveFile;  // --save: the report file to write after the scan or load
    std::string loadFile;  // --load: the report file to show in place of a scan
    std::string pdfFile;   // --pdf: the PDF file to print the report to after the scan or load
    // --export: the file the everything scan's tree is written to as it is walked (an ncdu JSON
    // export, or a QDirStat cache file, by its name's ending).
    std::string exportFile;
    // --load of an ncdu/gdu JSON export or a QDirStat cache file: its tree is scanned in place of
    // a folder, so the searches, --history and the navigation work on it as on a disk.
    bool loadTree = false;
    // The filtered searches' settings, in the units the report control takes.
    std::string fileExtension;       // --type PATTERN
    double fileSize = 0;             // --size KB, in bytes (KB x 1024)
    double fileSizePercent = 0;      // --percent P
    int sizeBound = 0;               // --at-least: 1, --at-most: -1, not given: 0
    std::int16_t fileDateType = 0;   // --date created|accessed|modified
    std::int16_t fileDateParam = 0;  // --last-months 0, --last-days 1, --between 2
    std::int16_t fileDateValue = 0;  // N of --last-days / --last-months
    double fromFileDate = 0;         // --between FROM TO
    double toFileDate = 0;
    bool dateRangeGiven = false;
    // The scan history: --history records a snapshot of this everything scan; --compare prints
    // what changed since a snapshot or a saved report (--depth N levels at most, 0: all);
    // --list-history lists FOLDER's snapshots.
    bool history = false;
    std::string compareFile;
    std::size_t depth = 0;
    bool listHistory = false;
    // Text output: --columns LIST (report columns 1-14 in the order given; empty: those the
    // report shows at first) and --human (sizes in readable units).
    std::vector<int> columns;
    bool human = false;
    // --sort, --drill and --go-up, in the order given.
    std::vector<ReportStep> reportSteps;
    // --freed PATH: measure what deleting PATH would free, and nothing else (absolute, without
    // trailing separators; it need not exist: measuring it says so).
    std::string freedPath;
    // --treemap FILE.png|FILE.tsv: the treemap as a picture or as its tiles (treemapTable), of
    // --treemap-size WIDTHxHEIGHT pixels.
    std::string treemapFile;
    bool treemapTable = false;
    int treemapWidth = 1600;
    int treemapHeight = 1000;
    bool treemapSizeGiven = false;
};

// A command line that cannot be used; its message is one line for standard error.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the arguments after the program name. Raises UsageError for an unknown option, a missing
// or bad value, a missing FOLDER (without --load or --freed), FOLDER and --load together, a FOLDER
// that is not a folder, --freed with anything but --format and --quiet, or --treemap with a search
// other than --everything.
ScanOptions ParseOptions(const std::vector<std::string>& arguments);

// FOLDER as the scan takes it: absolute (from the working folder), normalised, and without
// trailing separators except for "/".
std::string AbsoluteFolder(const std::string& folder);

// The usage text printed after a usage error's message.
const char* UsageLine();

}  // namespace dunmere::cli
