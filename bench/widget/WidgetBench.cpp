// What the report control on screen costs above its Qt-free core.
//
//   widget_bench --scan DIR [--repeat R]
//       An everything scan of DIR through the shown widget (offscreen, events pumped by the Qt host
//       every ~20 ms) against the same scan by the core alone with a host that does what
//       dunmere-scan's does; the runs alternate. Prints both medians and their ratio.
//   widget_bench --rows N [--repeat R]
//       A report of N rows (a type search "*.*" as the rows of a home folder would read) is added
//       to the core's table as a scan adds them, then: heap bytes per row the widget holds above
//       the core, the time from the scan's end (the rows announced) to the first painted frame,
//       and a click on the "Size" header against the core's SortByColumn alone on the same rows.
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/Formats.h"
#include "platform/Host.h"
#include "platform/qt/MimeTypeProvider.h"
#include "reportview/core/ColumnSort.h"
#include "reportview/core/ReportView.h"
#include "reportview/widget/QtHost.h"
#include "reportview/widget/ReportViewWidget.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::size_t HeapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What dunmere-scan's host does per call when it shows no progress.
struct TerminalLikeHost : platform::Host {
    unsigned calls = 0;
    void DoEvents() override { ++calls; }
};

int ScanBench(const std::string& folder, int repeat) {
    std::vector<double> core;
    std::vector<double> widget;
    quillet::QtHost qtHost;
    TerminalLikeHost terminal;
    quillet::ReportViewWidget view;
    view.resize(1200, 700);
    view.show();
    view.BuildView();
    QApplication::processEvents();
    for (int i = 0; i < repeat + 1; ++i) {
        {
            quillet::ReportView bare;
            bare.SetTypeProvider(std::make_shared<platform::MimeTypeProvider>());
            bare.BuildView();
            platform::SetHost(&terminal);
            const auto start = Clock::now();
            bare.ExecuteScan(folder);
            if (i > 0)  // the first round warms the caches
                core.push_back(Seconds(start));
        }
        platform::SetHost(&qtHost);
        const auto start = Clock::now();
        view.ExecuteScan(QString::fromStdString(folder));
        QApplication::processEvents();  // the frame that shows the finished report
        if (i > 0)
            widget.push_back(Seconds(start));
        platform::SetHost(nullptr);
    }
    const double c = Median(core);
    const double w = Median(widget);
    std::printf("scan rows=%zu core=%.4f widget=%.4f ratio=%.3f\n",
                view.Core().ReportList().RowCount(), c, w, w / c);
    return 0;
}

// Rows as a type search "*.*" over a home folder gives them.
void AddRows(quillet::ReportTable& table, std::size_t rows) {
    std::mt19937_64 random(20240601);
    std::lognormal_distribution<double> kilobytes(3.0, 2.5);
    const platform::DateTime first = platform::FromCivil({2010, 1, 1, 0, 0, 0});
    std::uniform_int_distribution<std::int64_t> seconds(0, 15LL * 365 * 86400);
    static const char* const kStems[] = {"IMG_", "DSC", "Report ", "invoice-", "notes", "main",
                                         "track", "backup_", "chapter", "data", "photo"};
    static const char* const kExtensions[] = {".jpg", ".docx", ".pdf", ".txt", ".cpp", ".mp3"};
    static const char* const kTypes[] = {"JPEG image", "Word document", "PDF document",
                                         "plain text document", "C++ source code", "MP3 audio"};
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t kind = random() % std::size(kExtensions);
        std::string name = kStems[random() % std::size(kStems)];
        name += std::to_string(i);
        name += kExtensions[kind];
        std::string parent = "/home/user/folder" + std::to_string(i / 50);
        const std::size_t row = table.AddRow(parent + "/" + name + "/" + name, name,
                                             static_cast<int>(kind));
        const double size = std::min(kilobytes(random), 5e7);
        const platform::DateTime created = first + static_cast<double>(seconds(random)) / 86400.0;
        const platform::DateTime modified = first + static_cast<double>(seconds(random)) / 86400.0;
        table.SetCell(row, 1, name);
        table.SetCell(row, 2, "0");
        table.SetCell(row, 3, "0");
        table.SetCell(row, 4, platform::FormatNumber(size, "###,##0 KB"));
        table.SetCell(row, 5, platform::FormatNumber(std::ceil(size * 2) / 2, "###,##0 KB"));
        table.SetCell(row, 6, platform::FormatNumber(std::ceil(size * 2) / 2 - size, "###,##0.00 KB"));
        table.SetCell(row, 7, "0.00%");
        table.SetCell(row, 8, kTypes[kind]);
        table.SetCell(row, 9, parent);
        table.SetCell(row, 10, platform::FormatGeneralDate(created));
        table.SetCell(row, 11, platform::FormatGeneralDate(modified));
        table.SetCell(row, 12, platform::FormatGeneralDate(modified));
        table.SetCell(row, 13, "Archive ");
    }
}

int RowsBench(std::size_t rows, int repeat) {
    platform::SetConventions(platform::UsEnglishConventions());
    quillet::QtHost host;
    platform::SetHost(&host);
    auto* view = new quillet::ReportViewWidget;
    view->resize(1200, 700);
    view->show();
    view->BuildView();
    // A completed report shows no status panel: an empty scan leaves the widget as after a scan.
    char pattern[] = "/tmp/widget-bench-XXXXXX";
    const std::string empty = ::mkdtemp(pattern);
    view->ExecuteScan(QString::fromStdString(empty));
    QApplication::processEvents();

    // The scan: rows added to the core's table, not yet announced to the view.
    quillet::ReportTable& table = view->Core().ReportList();
    const std::size_t before = HeapInUse();
    AddRows(table, rows);
    const std::size_t coreBytes = HeapInUse() - before;

    // The scan's end: the rows are announced, and the first frame is painted.
    const std::size_t beforeView = HeapInUse();
    const auto end = Clock::now();
    table.Publish();
    const double announced = Seconds(end);
    view->repaint();
    const double firstFrame = Seconds(end);
    std::printf("announce_ms=%.2f paint_ms=%.2f\n", announced * 1000,
                (firstFrame - announced) * 1000);
    QApplication::processEvents();
    if (qEnvironmentVariableIsSet("WIDGET_BENCH_FIRST_FRAME_ONLY")) {
        std::_Exit(0);  // for profiling the scan's end alone
    }
    const std::size_t viewBytes = HeapInUse() - beforeView;
    // Select everything and scroll to the end: still nothing per row.
    view->lvFiles()->selectAll();
    view->lvFiles()->scrollToBottom();
    QApplication::processEvents();
    const std::size_t viewBytesSelected = HeapInUse() - beforeView;

    std::printf("rows=%zu core_bytes_per_row=%.1f widget_bytes_per_row=%.2f "
                "widget_bytes_per_row_all_selected=%.2f first_frame_ms=%.2f\n",
                rows, static_cast<double>(coreBytes) / rows,
                static_cast<double>(viewBytes) / rows,
                static_cast<double>(viewBytesSelected) / rows, firstFrame * 1000);

    view->Core().ReportList().ClearSelection();
    QApplication::processEvents();
    // A click on "Size" against SortByColumn alone, from the same order and direction each time.
    std::vector<double> core;
    std::vector<double> click;
    QHeaderView* header = view->lvFiles()->horizontalHeader();
    const QPoint sizeHeader(header->sectionViewportPosition(4) + 5, header->height() / 2);
    for (int i = 0; i < repeat; ++i) {
        quillet::ReportTable copy = table;
        auto start = Clock::now();
        quillet::SortByColumn(copy, 5);  // what the control's member runs
        core.push_back(Seconds(start));
        start = Clock::now();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
        view->repaint();
        click.push_back(Seconds(start));
        QApplication::processEvents();
    }
    const double c = Median(core);
    const double k = Median(click);
    std::printf("header_click core_sort=%.4f widget_click=%.4f ratio=%.3f\n", c, k, k / c);
    delete view;
    platform::SetHost(nullptr);
    ::rmdir(empty.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    std::string folder;
    std::size_t rows = 0;
    int repeat = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scan") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
            rows = std::strtoul(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: widget_bench (--scan DIR | --rows N) [--repeat R]\n");
            return 2;
        }
    }
    if (!folder.empty())
        return ScanBench(folder, repeat);
    if (rows > 0)
        return RowsBench(rows, repeat);
    std::fprintf(stderr, "usage: widget_bench (--scan DIR | --rows N) [--repeat R]\n");
    return 2;
}
