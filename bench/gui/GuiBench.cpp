// In-process figures of the main window: filling the file-type list as the window does (the first
// fill of a process, from the list kept in the cache folder when there is one, else made from the
// MIME database and kept; and later fills), making the list from the database alone, and the chart
// of a 100,000-row report.
#include <QtCharts/QPieSeries>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "analyst/FileTypeCache.h"
#include "analyst/FileTypes.h"
#include "analyst/frmMain.h"
#include "platform/Formats.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double FillFileTypes() {
    QComboBox list;
    const auto start = Clock::now();
    QStringList entries = analyst::CachedFileTypeEntries();
    entries.prepend(analyst::kAllFilesEntry);
    list.addItems(entries);
    list.setCurrentIndex(0);
    return Milliseconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::stoi(argv[1]) : 100000;

    const bool kept = QFileInfo::exists(analyst::DefaultFileTypeCachePath());
    const double firstFill = FillFileTypes();
    std::vector<double> fills;
    for (int i = 0; i < 5; ++i) {
        fills.push_back(FillFileTypes());
    }
    const auto start = Clock::now();
    const auto made = analyst::FileTypeEntries();
    const double fromDatabase = Milliseconds(start);
    std::printf(
        "file-type list: first fill %.1f ms (%s), later fills %.1f ms (median of 5), made from "
        "the database alone %.1f ms, %d entries\n",
        firstFill, kept ? "from the kept list" : "no kept list: made and kept", Median(fills),
        fromDatabase, static_cast<int>(made.size()));

    frmMain window;
    quillet::ReportTable& list = window.Report().ReportList();
    for (int row = 0; row < rows; ++row) {
        const std::string name = "item" + std::to_string(row);
        const std::size_t at = list.AddRow("/bench/" + name, name);
        list.SetCell(at, quillet::kSizeColumn,
                     platform::FormatNumber((row * 7919) % 100003, "###,##0 KB"));
        list.SetCell(at, quillet::kTypeColumn, row % 10 == 0 ? "File Folder" : "BIN File");
    }
    window.CreateChart();
    std::vector<double> charts;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        window.RefreshChart();
        charts.push_back(Milliseconds(start));
    }
    std::printf("chart of %d rows: %.1f ms (median of 5), %d slices\n", rows, Median(charts),
                static_cast<int>(window.ChartSeries()->count()));
    return 0;
}
