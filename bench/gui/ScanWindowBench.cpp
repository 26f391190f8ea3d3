// The main window's scan of a folder, started as a user starts it (the Scan command on the
// selected folder, the everything search, the window's own host processing events every ~20 ms):
// how long the command takes until the window shows the report, how long the scan itself took
// (the control's progress clock), and how long the window's event loop went without turning,
// measured by a 10 ms timer: the longest gap between two of its ticks while the scan runs, and the
// time from the command to the first tick and from the last tick to the report shown.
//
// usage: gui_scan_bench FOLDER [RUNS]   (default 5 runs after one warm-up; medians and the worst
//                                        gap of all runs are printed)
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "analyst/frmMain.h"
#include "platform/Host.h"
#include "reportview/core/ReportView.h"
#include "reportview/widget/QtHost.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The window's own host, timing its event passes: how long the longest took (the window's own
// work) and the longest time between two (the scan's, until its next safe point). A box the
// window would show (there should be none) is answered at once.
class BenchHost final : public quillet::QtHost {
  public:
    void DoEventsNow() override {
        const Clock::time_point start = Clock::now();
        if (m_passes++ > 0) {
            longestBetween = std::max(longestBetween, Milliseconds(start - m_lastEnd));
        }
        quillet::QtHost::DoEventsNow();
        m_lastEnd = Clock::now();
        longestPass = std::max(longestPass, Milliseconds(m_lastEnd - start));
    }
    int MessageBox(const std::string& text, int, const std::string& caption) override {
        std::fprintf(stderr, "message box: %s: %s\n", caption.c_str(), text.c_str());
        return platform::mb::kOk;
    }
    void Start() {
        m_passes = 0;
        longestPass = longestBetween = 0;
    }
    int Passes() const { return m_passes; }
    double longestPass = 0;
    double longestBetween = 0;

  private:
    int m_passes = 0;
    Clock::time_point m_lastEnd;
};

struct Run {
    double command = 0;     // the Scan command, until the window shows the report
    double scan = 0;        // the control's scan (its progress clock)
    double longestGap = 0;  // between two ticks during the scan
    double firstTick = 0;   // from the command to the first tick
    double lastTick = 0;    // from the last tick to the command's end
    int ticks = 0;
    double longestPass = 0;     // of the host's event passes
    double longestBetween = 0;  // between two of them
    int passes = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gui_scan_bench FOLDER [RUNS]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::stoi(argv[2])) : 5;
    BenchHost host;
    platform::SetHost(&host);

    frmMain window;
    window.resize(1200, 800);
    window.show();
    QApplication::processEvents();
    if (!window.SelectFolder(folder)) {
        std::fprintf(stderr, "cannot select %s\n", argv[1]);
        return 1;
    }
    // The ticks of a 10 ms timer while the scan runs.
    std::vector<Clock::time_point> ticks;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (window.Report().IsScanning()) {
            ticks.push_back(Clock::now());
        }
    });
    timer.start();

    std::vector<Run> results;
    for (int i = 0; i < runs + 1; ++i) {
        ticks.clear();
        host.Start();
        const Clock::time_point start = Clock::now();
        window.OnCommandBarCommand(frmMain::cmdScan);
        const Clock::time_point end = Clock::now();
        if (window.Report().ReportList().RowCount() == 0 || window.Report().StatusPanelVisible()) {
            std::fprintf(stderr, "the scan did not complete: %s\n",
                         window.Report().lblStatus().c_str());
            return 1;
        }
        Run run;
        run.command = Milliseconds(end - start);
        run.scan = static_cast<double>(window.Report().Progress().Read().elapsed.count());
        run.ticks = static_cast<int>(ticks.size());
        run.longestPass = host.longestPass;
        run.longestBetween = host.longestBetween;
        run.passes = host.Passes();
        if (ticks.empty()) {
            run.firstTick = run.lastTick = run.command;
        } else {
            run.firstTick = Milliseconds(ticks.front() - start);
            run.lastTick = Milliseconds(end - ticks.back());
            for (std::size_t t = 1; t < ticks.size(); ++t) {
                run.longestGap = std::max(run.longestGap, Milliseconds(ticks[t] - ticks[t - 1]));
            }
        }
        if (i > 0) {  // the first run warms the caches
            results.push_back(run);
        }
        QApplication::processEvents();
    }
    std::vector<double> command;
    std::vector<double> scan;
    double gap = 0;
    double first = 0;
    double last = 0;
    int fewestTicks = results.front().ticks;
    double pass = 0;
    double between = 0;
    int passes = results.front().passes;
    for (const Run& run : results) {
        command.push_back(run.command);
        scan.push_back(run.scan);
        gap = std::max(gap, run.longestGap);
        first = std::max(first, run.firstTick);
        last = std::max(last, run.lastTick);
        fewestTicks = std::min(fewestTicks, run.ticks);
        pass = std::max(pass, run.longestPass);
        between = std::max(between, run.longestBetween);
        passes = std::min(passes, run.passes);
    }
    std::printf("window scan of %s: command %.0f ms, scan %.0f ms (medians of %d)\n", argv[1],
                Median(command), Median(scan), runs);
    std::printf(
        "10 ms timer during the scan: longest gap between two ticks %.1f ms; command to first "
        "tick %.1f ms; last tick to the report shown %.1f ms (worst of %d runs, at least %d "
        "ticks a run)\n",
        gap, first, last, runs, fewestTicks);
    std::printf(
        "the host's event passes: at least %d a scan, the longest %.1f ms, the longest time "
        "between two %.1f ms\n",
        passes, pass, between);
    std::printf("median-command-ms %.1f\nmedian-scan-ms %.1f\nlongest-gap-ms %.1f\n",
                Median(command), Median(scan), gap);
    platform::SetHost(nullptr);
    return 0;
}
