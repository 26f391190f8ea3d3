// How long one click on a column header takes on a large report: SortByColumn on a generated
// report of a million rows, by "Name", "Size" and "Modified". The time covers the whole click
// (keys built from the cells, the sort, the rows put in their new order, the sort-key column
// emptied); the table is copied fresh before each timed click and the copy is not timed.
//
// With --keys DIR it also writes each column's keys, one per line, to DIR/<column>.keys, so that
// compare.sh can time sort(1) on the same keys. Goal: at most 1.5 times sort's time per column.
//
// Usage: sort_bench [--rows N] [--repeat R] [--keys DIR]
// Prints one line per column: "<column> rows=<N> best=<seconds> median=<seconds>".

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/Formats.h"
#include "reportview/core/ColumnSort.h"
#include "reportview/core/ReportTable.h"

namespace {

// "<prefix><n>", built by appending (a literal + a temporary string trips a false overlap
// warning of g++ 12 at -O3).
std::string Numbered(const char* prefix, std::size_t n) {
    std::string text(prefix);
    text += std::to_string(n);
    return text;
}

struct BenchColumn {
    const char* name;
    int column;  // report column number, 1..14
};

constexpr BenchColumn kColumns[] = {{"Name", 1}, {"Size", 5}, {"Modified", 13}};

quillet::ReportTable ReportColumns() {
    static const char* const kTitles[] = {
        "Name",        "Alt Name", "Folders", "Files",   "Size",     "Allocated", "Lost",
        "% of Folder", "Type",     "Parent",  "Created", "Accessed", "Modified",  "Attributes"};
    quillet::ReportTable table;
    for (int i = 0; i < 14; ++i) {
        table.AddColumn(Numbered("Col", i + 1), kTitles[i], quillet::kDefaultWidth,
                        quillet::Alignment::Left);
    }
    table.AddColumn("", "", 0, quillet::Alignment::Left);
    table.SortKey(8);
    table.Sorted(true);
    return table;
}

// Names as a filtered search over a home folder finds them: camera files, documents, source
// files, numbered logs, names that repeat in many folders, a few all-digit names.
std::string MakeName(std::mt19937_64& random, std::size_t row) {
    static const char* const kStems[] = {"IMG_",    "DSC",    "Report ", "invoice-", "notes",
                                         "main",    "Thumbs", "track",   "backup_",  "Résumé ",
                                         "chapter", "data",   "setup",   "photo",    "CamScan"};
    static const char* const kExtensions[] = {".jpg", ".JPG", ".docx", ".pdf", ".txt", ".cpp",
                                              ".h",   ".mp3", ".log",  ".zip", ".png", ".xlsx"};
    static const char* const kRepeated[] = {"index.html", "README.md",  "desktop.ini",
                                            "Thumbs.db",  ".gitignore", "CMakeLists.txt"};
    std::uniform_int_distribution<int> pick(0, 99);
    int kind = pick(random);
    if (kind < 10)
        return kRepeated[random() % std::size(kRepeated)];
    if (kind < 13)
        return std::to_string(random() % 100000);
    std::string name = kStems[random() % std::size(kStems)];
    name += std::to_string(row % 9973 + random() % 1000);
    name += kExtensions[random() % std::size(kExtensions)];
    return name;
}

quillet::ReportTable MakeReport(std::size_t rows) {
    quillet::ReportTable table = ReportColumns();
    std::mt19937_64 random(20240601);
    std::lognormal_distribution<double> kilobytes(3.0, 2.5);
    // Modification times spread over 2010 to 2024, to the second.
    const platform::DateTime first = platform::FromCivil({2010, 1, 1, 0, 0, 0});
    std::uniform_int_distribution<std::int64_t> seconds(0, 15LL * 365 * 86400);
    static const char* const kTypes[] = {"JPEG image", "Text Document", "PDF Document",
                                         "File Folder", "C++ source"};
    for (std::size_t i = 0; i < rows; ++i) {
        std::string name = MakeName(random, i);
        std::string parent = Numbered("/home/user/folder", i / 50);
        // Generated names may repeat within a folder; the row number keeps the row keys unique.
        std::size_t row = table.AddRow(parent + "/" + name + "/" + name + Numbered("#", i), name);
        double size = std::min(kilobytes(random), 5e7);
        table.SetCell(row, 1, name);
        table.SetCell(row, 2, "0");
        table.SetCell(row, 3, "0");
        table.SetCell(row, 4, platform::FormatNumber(size, "###,##0 KB"));
        table.SetCell(row, 5, platform::FormatNumber(std::ceil(size / 4) * 4, "###,##0 KB"));
        table.SetCell(row, 8, kTypes[i % std::size(kTypes)]);
        table.SetCell(row, 9, parent);
        platform::DateTime modified = first + static_cast<double>(seconds(random)) / 86400.0;
        table.SetCell(row, 12, platform::FormatGeneralDate(modified));
        table.SetCell(row, 13, "Archive ");
    }
    return table;
}

void WriteKeys(const quillet::ReportTable& table, int column, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        std::exit(1);
    }
    const std::size_t cellColumn = static_cast<std::size_t>(column) - 1;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        std::string key = quillet::ColumnSortKey(column, table.Cell(row, cellColumn));
        key.push_back('\n');
        std::fwrite(key.data(), 1, key.size(), file);
    }
    std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t rows = 1000000;
    int repeat = 5;
    std::string keysFolder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
            rows = std::strtoul(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc) {
            keysFolder = argv[++i];
        } else {
            std::fprintf(stderr, "usage: sort_bench [--rows N] [--repeat R] [--keys DIR]\n");
            return 2;
        }
    }
    // The report is written and read in US English conventions, as the tests pin them.
    platform::SetConventions(platform::UsEnglishConventions());
    const quillet::ReportTable report = MakeReport(rows);

    for (const BenchColumn& c : kColumns) {
        if (!keysFolder.empty())
            WriteKeys(report, c.column, keysFolder + "/" + c.name + ".keys");
        std::vector<double> times;
        for (int run = 0; run < repeat; ++run) {
            quillet::ReportTable table = report;
            table.Order(quillet::SortOrder::Descending);  // the click sorts ascending, as sort(1)
            auto start = std::chrono::steady_clock::now();
            quillet::SortByColumn(table, c.column);
            auto stop = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double>(stop - start).count());
        }
        std::sort(times.begin(), times.end());
        std::printf("%s rows=%zu best=%.4f median=%.4f\n", c.name, rows, times.front(),
                    times[times.size() / 2]);
        std::fflush(stdout);
    }
    return 0;
}
