// The scan's progress counters and their texts (see ScanProgress.h).
#include "reportview/core/ScanProgress.h"

#include "platform/Formats.h"
#include "reportview/core/SizeDisplay.h"

namespace quillet {

namespace {

std::string Count(std::uint64_t value, const char* one, const char* many) {
    // Only exactly 1 takes the singular, so zero reads "0 folders".
    std::string text = platform::FormatNumber(static_cast<double>(value), "#,##0");
    text += ' ';
    text += value == 1 ? one : many;
    return text;
}

std::string Counts(const ScanProgressSnapshot& progress) {
    return Count(progress.folders, "folder", "folders") + ", " +
           Count(progress.files, "file", "files") + ", " +
           ReadableSize(static_cast<double>(progress.bytes));
}

}  // namespace

std::int64_t ScanProgress::Now() {
    // The clock is steady, so setting the system time during a scan does not distort the elapsed
    // time. The value means something only as a difference from another one.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

void ScanProgress::Start() {
    m_folders.store(0, std::memory_order_relaxed);
    m_files.store(0, std::memory_order_relaxed);
    m_bytes.store(0, std::memory_order_relaxed);
    m_startedAt.store(Now(), std::memory_order_relaxed);
    m_started.store(true, std::memory_order_relaxed);
    // The release store comes last: a reader whose acquire load sees this true also sees the reset
    // counters and the new start time.
    m_running.store(true, std::memory_order_release);
}

void ScanProgress::Finish() {
    // The end time must be stored before the flag drops, or a reader could see the scan as ended
    // and still use the previous end time.
    m_endedAt.store(Now(), std::memory_order_relaxed);
    m_running.store(false, std::memory_order_release);
}

ScanProgressSnapshot ScanProgress::Read() const {
    ScanProgressSnapshot snapshot;
    // Loaded first, with acquire, to pair with the release stores in Start and Finish; the relaxed
    // loads after it rely on that.
    snapshot.running = m_running.load(std::memory_order_acquire);
    snapshot.started = m_started.load(std::memory_order_relaxed);
    snapshot.folders = m_folders.load(std::memory_order_relaxed);
    snapshot.files = m_files.load(std::memory_order_relaxed);
    snapshot.bytes = m_bytes.load(std::memory_order_relaxed);
    if (snapshot.started) {
        const std::int64_t end =
            snapshot.running ? Now() : m_endedAt.load(std::memory_order_relaxed);
        const std::int64_t start = m_startedAt.load(std::memory_order_relaxed);
        // A reading taken while Start is running can pair the new start time with the last scan's
        // end time; the negative difference is shown as zero.
        snapshot.elapsed = std::chrono::milliseconds(end > start ? end - start : 0);
    }
    return snapshot;
}

std::string ElapsedText(std::chrono::milliseconds elapsed) {
    // Part seconds are dropped, so 7,900 ms reads "0:07". For 3,723,000 ms the parts are 1, 2 and
    // 3, giving "1:02:03".
    const std::int64_t seconds = elapsed.count() / 1000;
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = seconds / 60 % 60;
    const std::int64_t rest = seconds % 60;
    std::string text;
    if (hours > 0) {
        // Minutes are padded only behind an hour; alone they stay "1:05".
        text = std::to_string(hours) + ':' + (minutes < 10 ? "0" : "");
    }
    text += std::to_string(minutes);
    text += ':';
    text += (rest < 10 ? "0" : "") + std::to_string(rest);
    return text;
}

std::string ProgressText(const ScanProgressSnapshot& progress) {
    return Counts(progress) + " counted, " + ElapsedText(progress.elapsed) + " elapsed";
}

std::string FinishedText(const ScanProgressSnapshot& progress) {
    return "Scanned " + Counts(progress) + " in " + ElapsedText(progress.elapsed);
}

}  // namespace quillet
