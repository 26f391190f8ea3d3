// How long the host waits between two DoEvents calls during a scan and during a load: the delay a
// Cancel click (or Ctrl-C) can take to be noticed, and how long the window can go without
// repainting. Runs an everything scan of FOLDER, saves its report, loads it back, and prints the
// worst gap and a few percentiles of each phase.
//
// usage: dunmere-cancel-delay FOLDER [REPORT_FILE]
//        dunmere-cancel-delay REPORT_FILE     (only the load of an existing report file)
//   REPORT_FILE  where the scan's report is saved and loaded from (default: a file in /tmp)
//
// The goal is a worst gap under 50 ms on the 200,000-file bench tree and on "/".
#include <sys/stat.h>
#include <time.h>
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

// Records the time between consecutive DoEvents calls. The XML reader calls it for every byte, so
// each call costs one clock read and a bucket count: the gaps go into a histogram of 1 us buckets
// (up to 1 s), not into a list.
class GapHost final : public platform::Host {
  public:
    static double ThreadMilliseconds() {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }
    void Watch(const quillet::ReportView* view) { m_view = view; }
    void Start() {
        m_buckets.assign(kBuckets + 1, 0);
        m_calls = 0;
        m_worst = 0;
        m_worstPlace.clear();
        m_lastStatus.clear();
        m_worstCpu = 0;
        m_lastCpu = ThreadMilliseconds();
        m_cpuCalls = 0;
        m_last = Clock::now();
    }
    void DoEvents() override {
        const Clock::time_point now = Clock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - m_last).count();
        m_last = now;
        ++m_calls;
        ++m_buckets[std::min<std::size_t>(static_cast<std::size_t>(gap * 1000), kBuckets)];
        if (gap > m_worst) {
            // Where the longest gap lies: the status text before and after it.
            m_worst = gap;
            m_worstPlace = m_lastStatus + " -> " + (m_view ? m_view->lblStatus() : "");
        }
        // The status and this thread's processor time are looked at every 64th call: the
        // processor-time gap is then an upper bound over 64 calls, without the time the system
        // gave to other processes (a loaded machine stretches the wall-clock gaps).
        if ((++m_cpuCalls & 63) == 0) {
            if (m_view) {
                m_lastStatus = m_view->lblStatus();
            }
            const double cpu = ThreadMilliseconds();
            m_worstCpu = std::max(m_worstCpu, cpu - m_lastCpu);
            m_lastCpu = cpu;
            m_last = Clock::now();
        }
    }
    // The time from the last call to the end of the phase counts too.
    void Stop() { DoEvents(); }
    int MessageBox(const std::string&, int, const std::string&) override {
        return platform::mb::kOk;
    }

    void Print(const char* phase, double seconds) {
        auto at = [this](double share) {
            const auto wanted =
                static_cast<unsigned long long>(share * static_cast<double>(m_calls));
            unsigned long long seen = 0;
            for (std::size_t i = 0; i <= kBuckets; ++i) {
                seen += m_buckets[i];
                if (seen > wanted) {
                    return static_cast<double>(i + 1) / 1000;
                }
            }
            return 1000.0;
        };
        std::printf(
            "%-5s %8.2f s  %10llu DoEvents  worst gap %8.3f ms  p99.9 < %7.3f ms  "
            "p99 < %7.3f ms\n",
            phase, seconds, m_calls, m_worst, at(0.999), at(0.99));
        std::printf("      the worst gap: %s; worst in processor time (over 64 calls) %.3f ms\n",
                    m_worstPlace.c_str(), m_worstCpu);
    }

  private:
    static constexpr std::size_t kBuckets = 1000000;
    std::vector<unsigned long long> m_buckets;
    unsigned long long m_calls = 0;
    unsigned long long m_cpuCalls = 0;
    Clock::time_point m_last;
    const quillet::ReportView* m_view = nullptr;
    double m_worst = 0;
    std::string m_worstPlace;
    std::string m_lastStatus;
    double m_worstCpu = 0;
    double m_lastCpu = 0;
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
    host.Watch(&view);

    struct stat status {};
    if (argc == 2 && ::stat(folder.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        host.Start();
        const Clock::time_point start = Clock::now();
        try {
            view.LoadFileToGrid(folder);
        } catch (const platform::Error& error) {
            std::fprintf(stderr, "%s\n", platform::FormatError(error).c_str());
            return 1;
        }
        host.Stop();
        host.Print("load", Seconds(start));
        std::printf("      %zu rows\n", view.ReportList().RowCount());
        return 0;
    }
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
