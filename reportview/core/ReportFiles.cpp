// The control's report-file methods: the report on screen saved to a report file, and a report
// file loaded in its place. The file format and the staging live in ReportFile.h; here the staged
// report takes the place of the one on screen in one step that cannot fail half way.
#include <atomic>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/Host.h"
#include "reportview/core/ReportFile.h"
#include "reportview/core/ReportView.h"
#include "xml/CXmlElement.h"

namespace quillet {

void ReportView::SaveGridToFile(const std::string& p_szFileName) const {
    const ReportContent report{m_lvFiles, m_lvReport, m_lvFolderReport, m_szDriveCaption,
                               m_szFolderCaption};
    WriteReportFile(p_szFileName,
                    [&](const ByteSink& sink) { WriteReportText(report, *m_typeProvider, sink); });
}

namespace {

// The cancel of a load, carried out of the reader through the host hook.
struct LoadCancelled {};

// While a report file is read, every event the reader lets through also looks at CancelScan: the
// host that sets it (a Cancel click, Ctrl-C) ends the load at once. Installed over the host's own
// hook for the length of one load.
class CancelWatch final : public platform::Host {
  public:
    CancelWatch(platform::Host* host, const std::atomic<bool>& cancel)
        : m_host(host), m_cancel(cancel) {
        platform::SetHost(this);
    }
    ~CancelWatch() override { platform::SetHost(m_host); }
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

    void DoEvents() override {
        m_host->DoEvents();
        // Once: what the load has made is then given back with events going on as usual.
        if (m_cancel && !m_thrown) {
            m_thrown = true;
            throw LoadCancelled{};
        }
    }
    int MessageBox(const std::string& text, int style, const std::string& caption) override {
        return m_host->MessageBox(text, style, caption);
    }

  private:
    platform::Host* m_host;
    const std::atomic<bool>& m_cancel;
    bool m_thrown = false;
};

}  // namespace

void ReportView::LoadFileToGrid(const std::string& p_szFileName) {
    if (m_bScanning) {
        return;
    }
    platform::DoEvents();
    std::optional<StagedReport> staged;
    try {
        if (m_bCancelScan) {
            throw LoadCancelled{};
        }
        std::optional<CancelWatch> watch;
        if (platform::detail::g_installedHost != nullptr) {
            watch.emplace(platform::detail::g_installedHost, m_bCancelScan);
        }
        staged.emplace(LoadReportFile(p_szFileName, m_lvFiles, m_lvReport, m_lvFolderReport));
    } catch (const LoadCancelled&) {
        throw platform::Error(
            platform::errnum::kUserInterrupt, "LoadFileToGrid",
            "User interrupt occurred: the load of " + p_szFileName + " was cancelled");
    } catch (const std::bad_alloc&) {
        throw platform::Error(platform::errnum::kOutOfMemory, "LoadFileToGrid",
                              "Out of memory: " + p_szFileName + " is too large to load");
    } catch (const std::length_error&) {  // more than a text can ever hold
        throw platform::Error(platform::errnum::kOutOfMemory, "LoadFileToGrid",
                              "Out of memory: " + p_szFileName + " is too large to load");
    }

    // Everything below only moves what is already built.
    m_lvFiles = std::move(staged->lvFiles);
    m_lvReport = std::move(staged->lvReport);
    m_lvFolderReport = std::move(staged->lvFolderReport);
    m_szDriveCaption = std::move(staged->lblDrive);
    m_szFolderCaption = std::move(staged->lblFolder);
    m_szCurrentPath = std::move(staged->currentPath);
    m_szDriveIconPath = std::move(staged->driveIconPath);
    m_szFolderIconPath = std::move(staged->folderIconPath);
    ReleaseGradually(std::exchange(m_oReportRoot, std::move(staged->root)));
    m_oUnreadableFolders.clear();
    m_bStatusVisible = false;
    m_bRescanRequired = true;
    m_eOrigin = ReportOrigin::Loaded;
    m_dtOrigin = platform::Now();
    platform::DoEvents();
}

}  // namespace quillet
