// What the report control on screen costs above its Qt-free core.
//
//   widget_bench --scan DIR [--repeat R]
//       An everything scan of DIR through the shown widget (offscreen, events pumped by the Qt host
//       every ~20 ms) against the same scan by the core alone with a host that does what
//       dunmere-scan's does; the runs alternate. Prints both medians and their ratio.
//   widget_bench --rows N [--repeat R]
//       A type search "*.*" through the shown widget over a tree of N files held in memory (the
//       real walk and row builder, the files' facts from memory), then: the time from the scan's
//       end (the walk's last pass of events) to the first painted frame, the heap bytes per row the
//       views hold above the core, and a click on the "Size" header against the core's
//       SortByColumn alone on the same rows, and painting the report at 40 places through its rows
//       with sizes as KB cells against sizes in readable units (the runs alternate).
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
#include <unordered_map>
#include <vector>

#include "platform/Formats.h"
#include "platform/Host.h"
#include "platform/qt/MimeTypeProvider.h"
#include "reportview/core/ColumnSort.h"
#include "reportview/core/ReportView.h"
#include "reportview/widget/QtHost.h"
#include "reportview/widget/ReportViewWidget.h"
#include "support/FakeFileSystem.h"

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

// The report of a type search "*.*" over a tree held in memory: the same walk, row builder and
// tables as on disk, without a million files to make first. Folder sizes (asked for every row's
// share of its folder) are remembered, as the disk's access object remembers them.
class MemoryFileSystem final : public platform::FileSystem {
  public:
    explicit MemoryFileSystem(quillet::testing::FakeTree& tree) : m_inner(tree) {}
    platform::FolderId GetFolder(const std::string& path) override {
        return m_inner.GetFolder(path);
    }
    std::string FolderPath(platform::FolderId f) override { return m_inner.FolderPath(f); }
    std::string FolderName(platform::FolderId f) override { return m_inner.FolderName(f); }
    std::string ParentPath(platform::FolderId f) override { return m_inner.ParentPath(f); }
    platform::ItemFacts FolderFacts(platform::FolderId f) override {
        return m_inner.FolderFacts(f);
    }
    std::size_t FileCount(platform::FolderId f) override { return m_inner.FileCount(f); }
    std::size_t SubFolderCount(platform::FolderId f) override { return m_inner.SubFolderCount(f); }
    std::string_view FileName(platform::FolderId f, std::size_t i) override {
        return m_inner.FileName(f, i);
    }
    double FileSize(platform::FolderId f, std::size_t i) override { return m_inner.FileSize(f, i); }
    platform::ItemFacts FileFacts(platform::FolderId f, std::size_t i) override {
        return m_inner.FileFacts(f, i);
    }
    platform::FolderId SubFolder(platform::FolderId f, std::size_t i) override {
        return m_inner.SubFolder(f, i);
    }
    double FolderSize(platform::FolderId f) override {
        auto found = m_sizes.find(f);
        if (found == m_sizes.end())
            found = m_sizes.emplace(f, m_inner.FolderSize(f)).first;
        return found->second;
    }
    std::vector<std::string> ListFiles(platform::FolderId f, std::string_view pattern) override {
        return m_inner.ListFiles(f, pattern);
    }
    platform::ItemFacts GetFile(const std::string& path) override { return m_inner.GetFile(path); }
    std::string GetDriveName(const std::string& path) override {
        return m_inner.GetDriveName(path);
    }
    platform::DriveFacts GetDrive(const std::string& name) override {
        return m_inner.GetDrive(name);
    }
    int DriveType(const std::string& name) override { return m_inner.DriveType(name); }

  private:
    quillet::testing::FakeFileSystem m_inner;
    std::unordered_map<platform::FolderId, double> m_sizes;
};

// A tree of `files` files in folders of 500, with the names, sizes and times of a home folder.
void BuildTree(quillet::testing::FakeTree& tree, std::size_t files) {
    std::mt19937_64 random(20240601);
    std::lognormal_distribution<double> bytes(10.0, 2.5);
    const platform::DateTime first = platform::FromCivil({2010, 1, 1, 0, 0, 0});
    std::uniform_int_distribution<std::int64_t> seconds(0, 15LL * 365 * 86400);
    static const char* const kStems[] = {"IMG_",  "DSC",     "Report ", "invoice-", "notes", "main",
                                         "track", "backup_", "chapter", "data",     "photo"};
    static const char* const kExtensions[] = {".jpg", ".docx", ".pdf", ".txt", ".cpp", ".mp3"};
    tree.drive.totalSize = 1e12;
    tree.drive.freeSpace = 4e11;
    int folder = tree.kRoot;
    for (std::size_t i = 0; i < files; ++i) {
        if (i % 500 == 0)
            folder = tree.AddFolder(tree.kRoot, "folder" + std::to_string(i / 500));
        quillet::testing::FakeFile file;
        file.name = kStems[random() % std::size(kStems)] + std::to_string(i) +
                    kExtensions[random() % std::size(kExtensions)];
        file.size = std::floor(std::min(bytes(random), 5e10));
        file.facts.size = file.size;
        file.facts.created = first + static_cast<double>(seconds(random)) / 86400.0;
        file.facts.modified = first + static_cast<double>(seconds(random)) / 86400.0;
        file.facts.accessed = file.facts.modified;
        file.facts.attributes = platform::attr::kArchive;
        tree.AddFile(folder, std::move(file));
    }
}

// The Qt host, noting when the walk last let events through: the scan's end as a host sees it.
struct TimedHost : quillet::QtHost {
    Clock::time_point last = Clock::now();
    void DoEvents() override {
        last = Clock::now();
        quillet::QtHost::DoEvents();
    }
};

int RowsBench(std::size_t rows, int repeat) {
    platform::SetConventions(platform::UsEnglishConventions());
    TimedHost host;
    platform::SetHost(&host);
    quillet::testing::FakeTree tree("/data");
    BuildTree(tree, rows);
    auto* view = new quillet::ReportViewWidget;
    view->resize(1200, 700);
    view->show();
    view->BuildView();
    view->Core().SetFileSystemFactory([&tree] { return std::make_unique<MemoryFileSystem>(tree); });
    view->setFileSearchType(quillet::ReportViewWidget::SearchByType);
    view->setFileExtension(QStringLiteral("*.*"));
    QApplication::processEvents();

    // The scan through the widget; its end to the first frame that shows the finished report.
    const auto start = Clock::now();
    view->ExecuteScan(QStringLiteral("/data"));
    view->repaint();
    const auto painted = Clock::now();
    const double scan = std::chrono::duration<double>(host.last - start).count();
    const double firstFrame = std::chrono::duration<double>(painted - host.last).count();
    QApplication::processEvents();
    const std::size_t shown = view->Core().ReportList().RowCount();

    // What a view of the report holds per row: a second view over the same model, shown with
    // every row selected and scrolled to the end; the heap before and after it.
    const std::size_t withoutView = HeapInUse();
    auto* second = new QTableView;
    second->setModel(view->lvFiles()->model());
    second->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    second->setSelectionBehavior(QAbstractItemView::SelectRows);
    second->resize(800, 600);
    second->show();
    second->selectAll();
    second->scrollToBottom();
    QApplication::processEvents();
    const std::size_t withView = HeapInUse();
    delete second;
    QApplication::processEvents();
    std::printf(
        "rows=%zu scan_s=%.3f first_frame_ms=%.2f widget_bytes_per_row=%.2f "
        "core_bytes_per_row=%.1f\n",
        shown, scan, firstFrame * 1000,
        static_cast<double>(withView - withoutView) / static_cast<double>(shown),
        static_cast<double>(view->Core().ReportList().MemoryUsage()) / static_cast<double>(shown));

    // A click on "Size" against SortByColumn alone, from the same order and direction each time.
    quillet::ReportTable& table = view->Core().ReportList();
    std::vector<double> core;
    std::vector<double> click;
    QHeaderView* header = view->lvFiles()->horizontalHeader();
    const QPoint sizeHeader(header->sectionViewportPosition(4) + 5, header->height() / 2);
    for (int i = 0; i < repeat; ++i) {
        quillet::ReportTable copy = table;
        auto begin = Clock::now();
        quillet::SortByColumn(copy, 5);  // what the control's member runs
        core.push_back(Seconds(begin));
        begin = Clock::now();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
        view->repaint();
        click.push_back(Seconds(begin));
        QApplication::processEvents();
    }
    const double c = Median(core);
    const double k = Median(click);
    std::printf("header_click core_sort=%.4f widget_click=%.4f ratio=%.3f\n", c, k, k / c);

    // Painting: 40 frames spread over the rows, each repainted at once, with KB cells and with
    // readable units; the two kinds alternate so both meet the same machine.
    QTableView* files = view->lvFiles();
    const int modelRows = files->model()->rowCount();
    auto paintThrough = [&](bool readable) {
        view->SetReadableSizes(readable);
        QApplication::processEvents();
        const auto begin = Clock::now();
        for (int frame = 0; frame < 40; ++frame) {
            files->scrollTo(files->model()->index(
                static_cast<int>(static_cast<long long>(modelRows - 1) * frame / 39), 0));
            files->viewport()->repaint();
        }
        return Seconds(begin);
    };
    std::vector<double> kb;
    std::vector<double> readable;
    for (int i = 0; i < repeat; ++i) {
        kb.push_back(paintThrough(false));
        readable.push_back(paintThrough(true));
    }
    const double p = Median(kb);
    const double r = Median(readable);
    std::printf("paint_40_frames kb_s=%.4f readable_s=%.4f ratio=%.3f\n", p, r, r / p);
    delete view;
    platform::SetHost(nullptr);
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
