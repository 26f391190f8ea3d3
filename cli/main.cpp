// dunmere-scan: scans a folder (or loads a saved report) with the report control core, optionally
// sorts and navigates in it, saves the report, prints its tables, and with --pdf prints the report
// to a PDF file as the Print command would print it. With --freed PATH it only measures what
// deleting PATH would free (cli/FreedOutput.h has its output and exit status).
//
// Exit status: 0 when the scan or load completed; 1 when it ended early with its status text still
// shown, a drill-down's or go-up's scan failed, a --drill was refused or named no folder row, a
// load or save failed (an error, printed on standard error), or some folders could not be read
// (they count as empty; a warning after the whole report names them); 2 for a usage error; 130
// when interrupted by Ctrl-C (the partial report and the cancel text are still printed, and
// --save leaves its file alone: only a completed report is saved). An --export that could not be
// written (the scan did not complete, or the file could not be) is said and ends with status 1.
//
// Built without Qt (DUNMERE_SCAN_WITH_QT unset), the type names come from the system's provider
// and --pdf says it needs the window's printing. On Windows the type names are the shell's, with
// Qt or without.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/ExportCommand.h"
#include "cli/FreedOutput.h"
#include "cli/HistoryCommands.h"
#include "cli/ProgressLine.h"
#include "cli/ReportPrinter.h"
#include "cli/ScanOptions.h"
#include "cli/TextReport.h"
#include "cli/TreemapOutput.h"
#include "platform/FileSystem.h"
#include "platform/Host.h"
#include "platform/System.h"
#include "platform/TypeProvider.h"
#include "reportview/core/ExchangeFiles.h"
#include "reportview/core/ReportView.h"

#ifdef DUNMERE_SCAN_WITH_QT
#include "platform/qt/MimeTypeProvider.h"
#include "reportview/widget/PdfReport.h"

#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#endif

namespace {

// Set from the interrupt handler (a signal handler on POSIX, another thread on Windows).
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void Interrupted() {
    g_interrupted = true;
}

// The host of the control in a terminal: DoEvents passes a Ctrl-C on as CancelScan and, when
// standard error is a terminal, shows the scan's counters and status text a few times a second
// (cli/ProgressLine.h); message boxes go to standard error. During a scan the control's waiting
// loop calls DoEventsNow every ~20 ms; a report file's load calls DoEvents for every element.
class TerminalHost final : public platform::Host {
  public:
    TerminalHost(quillet::ReportView& view, bool showProgress)
        : m_view(view), m_showProgress(showProgress) {}

    void DoEvents() override {
        if (g_interrupted) {
            m_view.CancelScan(true);
        }
        // The clock is read only every so many calls: a load calls this for every element.
        if (!m_showProgress || (++m_calls & 1023) != 0) {
            return;
        }
        ShowProgress();
    }

    void DoEventsNow() override {
        if (g_interrupted) {
            m_view.CancelScan(true);
        }
        if (m_showProgress) {
            ShowProgress();
        }
    }

    // The progress line, at most every 250 ms.
    void ShowProgress() {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastShown < std::chrono::milliseconds(250)) {
            return;
        }
        m_lastShown = now;
        const int columns = platform::TerminalColumns(platform::ConsoleStream::Error);
        const std::size_t width = columns > 0 ? static_cast<std::size_t>(columns) : 100;
        std::cerr << '\r'
                  << dunmere::cli::ProgressLine(m_view.Progress().Read(), m_view.lblStatus(), width)
                  << "\033[K" << std::flush;
        m_shown = true;
    }

    int MessageBox(const std::string& text, int style, const std::string& caption) override {
        ClearProgress();
        std::cerr << caption << ": " << text << '\n';
        return platform::Host::MessageBox(text, style, caption);
    }

    // Once a scan has ended: what it did and how long it took, on the terminal only.
    void ShowFinished() {
        ClearProgress();
        if (m_showProgress && m_view.Progress().Read().started) {
            std::cerr << quillet::FinishedText(m_view.Progress().Read()) << '\n';
        }
    }

    void ClearProgress() {
        if (m_shown) {
            std::cerr << "\r\033[K" << std::flush;
            m_shown = false;
        }
    }

  private:
    quillet::ReportView& m_view;
    bool m_showProgress;
    unsigned m_calls = 0;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_lastShown{};
};

// Why a --drill cannot enter the folder row `name`, or "" when it can: the report is a loaded one
// (the control refuses, and says so itself), or no folder row has that name.
std::string DrillRefusal(const quillet::ReportView& view, const std::string& name) {
    if (view.RescanRequired()) {
        return "--drill " + name + ": refused, the report was loaded from a file";
    }
    bool found = false;
    const quillet::ReportTable& rows = view.ReportList();
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        if (rows.Text(row) != name) {
            continue;
        }
        found = true;
        if (rows.Cell(row, 8) != platform::kFolderTypeName) {
            return "--drill " + name + ": refused, that row is a file, not a folder";
        }
    }
    return found ? std::string()
                 : "--drill " + name + ": the report has no folder row of that name";
}

// --sort, --drill and --go-up in the order given, as clicks in the report. The host answers the
// full-drive question of --go-up with Yes (TerminalHost::MessageBox). The steps stop at the first
// scan that did not complete: a cancelled or failed report is what gets printed and reported; and
// at a --drill that cannot be done, whose reason is given back.
std::string ApplyReportSteps(quillet::ReportView& view, const dunmere::cli::ScanOptions& options) {
    using Kind = dunmere::cli::ReportStep::Kind;
    for (const dunmere::cli::ReportStep& step : options.reportSteps) {
        if (g_interrupted || view.StatusPanelVisible() || view.LastScanError()) {
            return {};
        }
        if (step.kind == Kind::Sort) {
            view.SortByColumn(view.ReportList(), step.column);
            continue;
        }
        // The rescan's rows are placed by the report's sort settings (the core does it).
        if (step.kind == Kind::DrillDown) {
            std::string refusal = DrillRefusal(view, step.name);
            view.DrillDown(step.name);  // a refusal also goes through the control's own message
            if (!refusal.empty()) {
                return refusal;
            }
        } else {
            view.GoUp();
        }
    }
    return {};
}

// The folders the scan could not read, after the whole report: how many, and the first few with
// the system's reason.
void WarnAboutUnreadableFolders(const quillet::ReportView& view) {
    const auto& folders = view.UnreadableFolders();
    if (folders.empty()) {
        return;
    }
    constexpr std::size_t kShown = 5;
    std::cerr << "dunmere-scan: warning: " << folders.size()
              << (folders.size() == 1 ? " folder" : " folders")
              << " could not be read and counted as empty:\n";
    for (std::size_t i = 0; i < folders.size() && i < kShown; ++i) {
        std::cerr << "  " << dunmere::cli::VisibleText(folders[i].path) << ": " << folders[i].reason
                  << '\n';
    }
    if (folders.size() > kShown) {
        std::cerr << "  ... and " << folders.size() - kShown << " more\n";
    }
}

// --pdf: prints the report to `fileName` through the printed-report routine. Fonts need a
// QGuiApplication; it runs on the offscreen platform, since dunmere-scan never shows a window and
// must work without a display. On Windows, where the offscreen platform knows no fonts (the text
// came out as boxes), on the Windows platform, which opens no window either.
std::optional<platform::Error> PrintPdf(const quillet::ReportView& view,
                                        const std::string& fileName) {
#ifndef DUNMERE_SCAN_WITH_QT
    (void)view;
    // 482, as the printing itself would fail: the report is printed, the PDF is not.
    return platform::Error(482, "PrintReport",
                           "Printer error: cannot write " + dunmere::cli::VisibleText(fileName) +
                               ": printing to PDF needs the window's printing, and this "
                               "dunmere-scan was built without it (without Qt)");
#else
#ifdef _WIN32
    qputenv("QT_QPA_PLATFORM", "windows");
#else
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // Qt's notes about the session (no runtime folder, no display) are not the user's business
    // here; real failures come back as errors.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::cerr << message.toStdString() << '\n';
        }
    });
    static int argc = 1;
    static char name[] = "dunmere-scan";
    static char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    try {
        quillet::PrintReportToPdf(view, fileName);
    } catch (const platform::Error& error) {
        return error;
    }
    return std::nullopt;
#endif
}

// How the text output is laid out: fitted to the terminal it goes to (or to COLUMNS, as other
// programs honour it), largest first on a terminal when no --sort orders the rows. Output to a
// pipe or file keeps its full lines and the report's own order, so scripts see what they saw.
dunmere::cli::TextLayout TextLayoutFor(const dunmere::cli::ScanOptions& options) {
    dunmere::cli::TextLayout layout;
    layout.columns = options.columns;
    layout.readableSizes = options.human;
    const bool terminal = platform::IsTerminal(platform::ConsoleStream::Output);
    if (const int width = platform::TerminalColumns(platform::ConsoleStream::Output); width > 0) {
        layout.width = static_cast<std::size_t>(width);
    } else if (const char* columns = std::getenv("COLUMNS")) {
        char* end = nullptr;
        const long width = std::strtol(columns, &end, 10);
        if (end != columns && *end == '\0' && width > 0 && width < 100000) {
            layout.width = static_cast<std::size_t>(width);
        }
    }
    const bool sorted = std::any_of(options.reportSteps.begin(), options.reportSteps.end(),
                                    [](const dunmere::cli::ReportStep& step) {
                                        return step.kind == dunmere::cli::ReportStep::Kind::Sort;
                                    });
    layout.largestFirst = terminal && !sorted;
    return layout;
}

}  // namespace

int main(int argc, char** argv) {
    platform::PrepareConsole();
    // Asked for the synopsis: it goes to standard output, and that is no usage error.
    const std::vector<std::string> arguments = platform::CommandLineArguments(argc, argv);
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::cout << dunmere::cli::UsageLine() << "\n";
            return 0;
        }
    }
    dunmere::cli::ScanOptions options;
    try {
        options = dunmere::cli::ParseOptions(arguments);
    } catch (const dunmere::cli::UsageError& error) {
        std::cerr << "dunmere-scan: " << error.what() << " (" << dunmere::cli::UsageLine() << ")\n";
        return 2;
    }

    if (options.listHistory) {
        return dunmere::cli::ListHistory(options, std::cout, std::cerr);
    }
    std::optional<dunmere::cli::ScanRecording> recording;
    try {
        recording.emplace(options);
        // An interrupt while the snapshot is written drops it (until it has its name), and one
        // during the comparison stops it.
        recording->CancelCheck([] { return g_interrupted.load(); });
    } catch (const platform::Error& error) {
        std::cerr << platform::FormatError(error) << '\n';
        return 1;
    } catch (const dunmere::cli::CompareRefusal& refusal) {
        std::cerr << "dunmere-scan: " << refusal.what() << '\n';
        return 1;
    }

    platform::OnInterrupt(Interrupted);  // a second Ctrl-C ends the program at once

    if (!options.freedPath.empty()) {
        return dunmere::cli::RunFreed(options, std::cout, std::cerr,
                                      [] { return g_interrupted.load(); });
    }

    // The read-ahead's workers: as many as asked, or the access object's own choice.
    platform::SetReadAheadThreads(options.threads);
    quillet::ReportView view;
    TerminalHost host(view, !options.quiet && platform::IsTerminal(platform::ConsoleStream::Error));
    platform::SetHost(&host);
#if defined(DUNMERE_SCAN_WITH_QT) && !defined(_WIN32)
    // Qt takes the first thread that uses it for its main thread. The scan runs on a thread of its
    // own and asks the MIME database there: without this, that thread became Qt's main thread, and
    // the QGuiApplication of --pdf was made on another one (its thread data was never freed).
    QThread::currentThread();
    view.SetTypeProvider(std::make_shared<platform::MimeTypeProvider>());
#else
    // Windows names the types as its shell does, with Qt or without. Qt stays off the scan's
    // thread there: a thread Qt adopts on Windows is watched by a thread of Qt's own, and such a
    // dunmere-scan printed its report and then never ended.
    view.SetTypeProvider(platform::CreateSystemTypeProvider());
#endif
    view.BuildView();
    view.FileSearchType(options.searchType);
    view.ClusterSize(options.clusterSize);
    view.AllocationAsStored(options.allocationAsStored);
    view.OneFileSystem(options.oneFileSystem);
    view.ExcludePatterns(options.excluded);  // checked as they were read
    view.FileExtension(options.fileExtension);
    view.FileSize(options.fileSize);
    view.FileSizePercent(options.fileSizePercent);
    view.FileSizeGreaterThan(options.sizeBound > 0);
    view.FileDateType(options.fileDateType);
    view.FileDateParam(options.fileDateParam);
    view.FileDateValue(options.fileDateValue);
    view.FromFileDate(options.fromFileDate);
    view.ToFileDate(options.toFileDate);
    view.History(recording->History());
    dunmere::cli::TreemapOutput treemap(options, view);
    if (options.searchType == quillet::SearchForDuplicates) {
        // As the main window does before a duplicate search: the report places its rows by
        // "Alt Name", so equal names stand together.
        view.ReportList().SortKey(1);
        view.ReportList().Order(quillet::SortOrder::Ascending);
        view.ReportList().Sorted(true);
    }
    // A load or save that fails prints its error and ends with status 1; a failed load prints
    // no report.
    std::optional<platform::Error> fileError;
    std::optional<std::string> exportProblem;  // why --export wrote nothing
    if (options.loadTree) {
        // The tree of an export is scanned as a disk would be: the report of its top folder, and
        // every drill-down and go-up walks the same tree.
        try {
            quillet::ExchangeReadOptions read;
            read.cancelled = [] { return g_interrupted.load(); };
            const std::shared_ptr<const quillet::LoadedTree> tree =
                quillet::LoadExchangeFile(options.loadFile, read);
            view.SetFileSystemFactory(quillet::LoadedTreeFactory(tree));
            view.ExecuteScan(std::string(tree->RootPath()));
        } catch (const platform::Error& error) {
            fileError = error;
        }
    } else if (!options.loadFile.empty()) {
        try {
            view.LoadFileToGrid(options.loadFile);
        } catch (const platform::Error& error) {
            fileError = error;
        }
    } else if (!options.exportFile.empty()) {
        exportProblem = dunmere::cli::ScanWithExport(view, options.exportFile,
                                                     [&] { view.ExecuteScan(options.folder); });
    } else {
        view.ExecuteScan(options.folder);
    }
    std::string stepRefusal;
    if (!fileError) {
        stepRefusal = ApplyReportSteps(view, options);
    }
    host.ShowFinished();
    // Only a report that completed is saved or printed: an interrupted, cancelled or failed scan
    // (or a failed load) never replaces a good report file with a partial one.
    const bool completed = !fileError && !g_interrupted && !view.StatusPanelVisible() &&
                           !view.LastScanError() && stepRefusal.empty();
    std::string notSaved;
    if (!options.saveFile.empty()) {
        if (completed) {
            try {
                view.SaveGridToFile(options.saveFile);
            } catch (const platform::Error& error) {
                fileError = error;
            }
        } else if (!(fileError && !options.loadFile.empty())) {
            notSaved = "dunmere-scan: " + dunmere::cli::VisibleText(options.saveFile) +
                       " was not saved: the report did not complete";
        }
    }
    platform::SetHost(nullptr);
    std::optional<platform::Error> pdfError;
    if (!options.pdfFile.empty() && completed && !fileError) {
        pdfError = PrintPdf(view, options.pdfFile);
    }
    if (fileError && !options.loadFile.empty()) {
        std::cerr << platform::FormatError(*fileError) << '\n';
        return g_interrupted ? 130 : 1;
    }

    // --compare prints the changes in place of the report.
    const bool scanCompleted =
        !g_interrupted && !view.StatusPanelVisible() && !view.LastScanError();
    const int treemapStatus = g_interrupted ? 0 : treemap.Write(std::cerr);
    if (scanCompleted) {
        if (const std::optional<int> status = recording->Finish(view, std::cout, std::cerr)) {
            WarnAboutUnreadableFolders(view);
            if (exportProblem) {
                std::cerr << *exportProblem << '\n';
                return *status == 0 ? 1 : *status;
            }
            return std::max(*status, treemapStatus);
        }
    }
    if (options.format == dunmere::cli::OutputFormat::Tsv) {
        dunmere::cli::PrintTsv(std::cout, view);
    } else {
        dunmere::cli::PrintText(std::cout, view, TextLayoutFor(options));
    }
    std::cout.flush();

    WarnAboutUnreadableFolders(view);
    if (!stepRefusal.empty()) {
        std::cerr << "dunmere-scan: " << dunmere::cli::VisibleText(stepRefusal) << '\n';
    }
    if (!notSaved.empty()) {
        std::cerr << notSaved << '\n';
    }
    if (exportProblem) {
        std::cerr << *exportProblem << '\n';
    }
    if (fileError || pdfError) {
        for (const auto& error : {fileError, pdfError}) {
            if (error) {
                std::cerr << platform::FormatError(*error) << '\n';
            }
        }
        return 1;
    }
    if (g_interrupted) {
        recording->SayRecordedAfterCancel(view, std::cerr);
        return 130;
    }
    // A drill-down or go-up hides the status panel even when its scan failed: the error counts.
    if (view.StatusPanelVisible() || view.LastScanError()) {
        if (view.LastScanError()) {
            std::cerr << platform::FormatError(*view.LastScanError()) << '\n';
        }
        return 1;
    }
    const bool historyFailed = options.history && view.LastSnapshot().empty();
    return stepRefusal.empty() && view.UnreadableFolders().empty() && !historyFailed &&
                   !exportProblem && treemapStatus == 0
               ? 0
               : 1;
}
