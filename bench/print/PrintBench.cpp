// How the printed report's time grows with the report: reports of 1,000 to 100,000 rows printed to
// a PDF file through the same routine as the Print command (column widths, heading, rows, rules,
// footers), timed whole. The time per page must stay flat: column widths are one measurement per
// distinct cell, and FitText measures a too-long text by halves, not once per character.
//
// A second series prints reports whose first column is hidden while their names are long (every
// row text is then shortened to nothing): the time per page must not grow with the names' length.
//
// Usage: print_bench [--rows N,N,...] [--repeat R] [--name-length N,N,...] [--out DIR]
// Prints one line per report: "<series> rows=<N> name=<chars> pages=<P> best=<s> per_page_ms=<ms>".

#include <QtGui/QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Formats.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"
#include "reportview/widget/PdfReport.h"

namespace {

std::vector<long> ParseList(const char* text) {
    std::vector<long> values;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        values.push_back(std::atol(item.c_str()));
    }
    return values;
}

// A report as an everything or type search over a large folder gives it: unique names, sizes,
// shares, a handful of types, three dates per row, attributes.
void FillReport(quillet::ReportView& view, long rows, long nameLength) {
    static const char* const kTypes[] = {"JPEG image",  "PDF document",    "plain text document",
                                         "File Folder", "C++ source code", "MP3 audio"};
    static const char* const kExtensions[] = {".jpg", ".pdf", ".txt", "", ".cpp", ".mp3"};
    std::mt19937_64 random(42);
    quillet::ReportTable& table = view.ReportList();
    const platform::DateTime base = platform::FromCivil({2023, 1, 1, 0, 0, 0});
    for (long i = 0; i < rows; ++i) {
        const std::size_t kind = random() % std::size(kTypes);
        std::string name = "file-" + std::to_string(i) + "-" + std::to_string(random() % 100000);
        if (nameLength > 0) {
            name.resize(static_cast<std::size_t>(nameLength), 'n');
        }
        name += kExtensions[kind];
        const double size = static_cast<double>(random() % 50000000);
        const double allocated = quillet::ReportView::AllocatedSize(size, 4096);
        const std::size_t row = table.AddRow("", name);
        table.SetCell(row, quillet::kAltNameColumn, name);
        table.SetCell(row, quillet::kFoldersColumn, "0");
        table.SetCell(row, quillet::kFilesColumn, "0");
        table.SetCell(row, quillet::kSizeColumn, platform::FormatNumber(size / 1024, "###,##0 KB"));
        table.SetCell(row, quillet::kAllocatedColumn,
                      platform::FormatNumber(allocated / 1024, "###,##0 KB"));
        table.SetCell(row, quillet::kLostColumn,
                      platform::FormatNumber((allocated - size) / 1024, "###,##0.00 KB"));
        table.SetCell(row, quillet::kPercentColumn,
                      platform::FormatNumber(size / 5e9 * 100, "##0.00") + "%");
        table.SetCell(row, quillet::kTypeColumn, kTypes[kind]);
        table.SetCell(row, quillet::kParentColumn, "/home/user/archive");
        for (std::size_t column :
             {quillet::kCreatedColumn, quillet::kAccessedColumn, quillet::kModifiedColumn}) {
            const double when = base + static_cast<double>(random() % 3000000) / 86400.0 * 10;
            table.SetCell(row, column, platform::FormatGeneralDate(when));
        }
        table.SetCell(row, quillet::kAttributesColumn, "Normal");
    }
    const char* drive[][2] = {{"Drive type: ", "Fixed Drive"},
                              {"File system: ", "ext4"},
                              {"Serial number: ", "-123456"},
                              {"Cluster size: ", "4 KB"},
                              {"Total size: ", "488,281,250 KB"},
                              {"Used space: ", "1 KB"},
                              {"Free space: ", "1 KB"}};
    for (const auto& pair : drive) {
        view.lvReport().SetCell(view.lvReport().AddRow("", pair[0]), 1, pair[1]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> rowCounts = {1000, 10000, 100000};
    std::vector<long> nameLengths = {100, 1000, 10000};
    int repeat = 3;
    std::string out = "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rows") {
            rowCounts = ParseList(argv[i + 1]);
        } else if (option == "--repeat") {
            repeat = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--name-length") {
            nameLengths = ParseList(argv[i + 1]);
        } else if (option == "--out") {
            out = argv[i + 1];
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    platform::SetConventions(platform::UsEnglishConventions());

    auto measure = [&](const char* series, long rows, long nameLength, bool hideNames) {
        quillet::ReportView view;
        view.BuildView();
        FillReport(view, rows, nameLength);
        if (hideNames) {
            view.ReportList().SetColumnWidth(quillet::kNameColumn, 0);
        }
        const std::string file = out + "/print-bench.pdf";
        double best = 1e99;
        int pages = 0;
        for (int r = 0; r < repeat; ++r) {
            const auto start = std::chrono::steady_clock::now();
            pages = quillet::PrintReportToPdf(view, file);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count());
        }
        std::printf("%s rows=%ld name=%ld pages=%d best=%.3f per_page_ms=%.3f\n", series, rows,
                    nameLength, pages, best, best / pages * 1000);
        std::fflush(stdout);
        std::remove(file.c_str());
    };
    for (long rows : rowCounts) {
        measure("rows", rows, 0, false);
    }
    for (long length : nameLengths) {
        measure("hidden-long-names", 2000, length, true);
    }
    return 0;
}
