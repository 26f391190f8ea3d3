// The report control's side of the scan history: an everything scan with a history set takes a
// snapshot as its walk goes (SnapshotTaker) and records it once the scan has completed. A scan
// cancelled, failed or cut short records nothing, nor does one cancelled (the history's cancel
// check) while its snapshot is written; a snapshot that cannot be written (a full disk)
// is said in LastHistoryError and leaves the scan and the snapshots before it as they were.
#include <algorithm>
#include <ctime>
#include <optional>
#include <string>

#include "reportview/core/ReportView.h"
#include "reportview/core/ScanHistory.h"
#include "reportview/core/SnapshotTaker.h"

namespace quillet {

void ReportView::History(std::shared_ptr<ScanHistory> history) {
    m_history = std::move(history);
}

void ReportView::AddScanSink(ScanSink* sink) {
    if (sink != nullptr && std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end()) {
        m_sinks.push_back(sink);
    }
}

void ReportView::RemoveScanSink(ScanSink* sink) {
    m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

void ReportView::StartSnapshot(platform::FolderId root) {
    m_taker.reset();
    m_recorder.reset();
    if (!m_history || m_nFileSearchType != SearchForEverything) {
        return;
    }
    try {
        m_recorder = m_history->StartRecording(m_szCurrentPath, m_lClusterSize);
        m_taker = std::make_unique<SnapshotTaker>(*m_recorder, m_oFileSystem->FolderPath(root));
    } catch (const platform::Error& error) {
        m_oHistoryError = error.Description();
        m_taker.reset();
        m_recorder.reset();
    }
}

void ReportView::FinishSnapshot() {
    if (!m_taker) {
        return;
    }
    const bool completed = !m_bCancelScan && !m_oScanError && !m_bStatusVisible;
    if (completed && m_taker->Whole()) {
        // The snapshot is written while the host's events go on: the writing touches only the
        // recorder and the history's folder.
        std::string recorded;
        std::optional<std::string> failure;
        m_scanThread.Quietly([&] {
            try {
                recorded = m_history->Commit(*m_recorder, m_szCurrentPath,
                                             static_cast<std::int64_t>(std::time(nullptr)));
            } catch (const platform::Error& error) {
                failure = error.Description();
            }
        });
        m_szLastSnapshot = std::move(recorded);
        if (failure) {
            m_oHistoryError = std::move(failure);
        } else if (m_szLastSnapshot.empty()) {
            m_oHistoryError = "the scan was cancelled before its snapshot was recorded";
        }
    } else if (completed && m_taker->Failed()) {
        m_oHistoryError = *m_taker->Failed();
    }
    // The scratch file goes with the recorder.
    m_taker.reset();
    m_recorder.reset();
}

}  // namespace quillet
