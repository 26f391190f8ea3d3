// How long the host waits between two DoEvents calls during a scan and during a load: the delay a
// Cancel click (or Ctrl-C) can take to be noticed, and how long the window can go without
// repainting. Runs an everything scan of FOLDER, saves its report, loads it back, and prints the
// worst gap and a few percentiles of each phase.
//
// usage: dunmere-cancel-delay FOLDER [REPORT_FILE]
//   REPORT_FILE  where the scan's report is saved and loaded from (default: a file in /tmp)
//
// The goal is a worst gap under 50 ms on the 200,000-file bench tree and on "/".
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Host.h"
#include "reportview/core/ReportView.h"

namespace {

using Clock = std::chrono::steady_clock;

// Records the time between consecutive DoEvents calls.
class GapHost final : public platform::Host {
  public:
    void Start() {
        m_gaps.clear();
        m_calls = 0;
        m_last = Clock::now();
    }
    void DoEvents() override {
        const Clock::time_point now = Clock::now();
        m_gaps.push_back(std::chrono::duration<double, std::milli>(now - m_last).count());
        m_last = now;
        ++m_calls;
    }
    // The time from the last call to the end of the phase counts too.
    void Stop() { DoEvents(); }
    int MessageBox(const std::string&, int, const std::string&) override {
        return platform::mb::kOk;
    }

    void Print(const char* phase, double seconds) {
        std::vector<double> gaps = m_gaps;
        std::sort(gaps.begin(), gaps.end());
        auto at = [&gaps](double share) {
            return gaps.empty() ? 0.0 : gaps[static_cast<std::size_t>(share * (gaps.size() - 1))];
        };
        std::printf("%-5s %8.2f s  %10llu DoEvents  worst gap %8.3f ms  p99.9 %7.3f ms  "
                    "p99 %7.3f ms\n",
                    phase, seconds, static_cast<unsigned long long>(m_calls - 1),
                    gaps.empty() ? 0.0 : gaps.back(), at(0.999), at(0.99));
    }

  private:
    std::vector<double> m_gaps;
    unsigned long long m_calls = 0;
    Clock::time_point m_last;
};

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: dunmere-cancel-delay FOLDER [REPORT_FILE]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string report =
        argc > 2 ? argv[2] : "/tmp/dunmere-cancel-delay-" + std::to_string(::getpid()) + ".xml";
    GapHost host;
    platform::SetHost(&host);
    quillet::ReportView view;
    view.BuildView();

    host.Start();
    Clock::time_point start = Clock::now();
    view.ExecuteScan(folder);
    host.Stop();
    host.Print("scan", Seconds(start));
    std::printf("      %zu rows, %zu unreadable folders%s\n", view.ReportList().RowCount(),
                view.UnreadableFolders().size(), view.LastScanError() ? ", scan failed" : "");

    try {
        view.SaveGridToFile(report);
        host.Start();
        start = Clock::now();
        view.LoadFileToGrid(report);
        host.Stop();
        host.Print("load", Seconds(start));
    } catch (const platform::Error& error) {
        std::fprintf(stderr, "%s\n", platform::FormatError(error).c_str());
    }
    if (argc < 3) {
        ::unlink(report.c_str());
    }
    platform::SetHost(nullptr);
    return 0;
}
