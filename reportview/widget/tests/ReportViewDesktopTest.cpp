// Sizes in readable units (display only: the cells, sorting and saving keep the KB texts; the
// tooltip gives the bytes) and the popup menu's entries after the described ones: Open Containing
// Folder, Copy Path and Open Terminal Here, with the desktop replaced so nothing really starts.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QUrl>

#include <fstream>

#include "WidgetTestSupport.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/SizeDisplay.h"
#include "reportview/widget/ReportTableModel.h"

namespace {

using quillet::ReportViewWidget;

struct Started {
    QString program;
    QStringList arguments;
    QString folder;
};

class ReportViewDesktopTest : public quillet::testing::WidgetTest {
  protected:
    void SetUp() override {
        WidgetTest::SetUp();
        m_oldTerminal = qgetenv("TERMINAL");
        m_oldPath = qgetenv("PATH");
        File("big.bin", 5'010'077'696);  // 4,892,654 KB
        File("small.txt", 1500);
        File("sub/inner.txt", 3 * 1024 * 1024);
    }
    void TearDown() override {
        Restore("TERMINAL", m_oldTerminal);
        Restore("PATH", m_oldPath);
        WidgetTest::TearDown();
    }
    static void Restore(const char* name, const QByteArray& value) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    // The desktop of the test: records what would start or open.
    void Watch(ReportViewWidget& view, bool fileManagerShowsItems = true, bool folderOpens = true) {
        ReportViewWidget::DesktopHooks hooks;
        hooks.startDetached = [this](const QString& program, const QStringList& arguments,
                                     const QString& folder) {
            started.push_back({program, arguments, folder});
            return true;
        };
        hooks.showItems = [this, fileManagerShowsItems](const QStringList& items) {
            shown.push_back(items);
            return fileManagerShowsItems;
        };
        hooks.openUrl = [this, folderOpens](const QUrl& url) {
            opened.push_back(url.toLocalFile());
            return folderOpens;
        };
        view.SetDesktopHooks(std::move(hooks));
    }
    // The popup menu for row `name`, as a right-click opens it.
    void RightClick(ReportViewWidget& view, const char* name) {
        const QPoint at = view.lvFiles()
                              ->visualRect(view.lvFiles()->model()->index(RowOf(view, name), 0))
                              .center();
        QTest::mouseClick(view.lvFiles()->viewport(), Qt::RightButton, {}, at);
        view.mnuPopupMenu()->hide();
    }
    QAction* Entry(ReportViewWidget& view, const char* objectName) {
        QAction* action = view.mnuPopupMenu()->findChild<QAction*>(objectName);
        EXPECT_NE(action, nullptr) << objectName;
        return action;
    }
    // An executable file standing in for a terminal.
    std::string FakeProgram(const std::string& name) {
        const std::string path = m_work + "/bin/" + name;
        std::filesystem::create_directories(m_work + "/bin");
        std::ofstream(path) << "#!/bin/sh\nexit 0\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    std::vector<Started> started;
    std::vector<QStringList> shown;
    std::vector<QString> opened;
    QByteArray m_oldTerminal;
    QByteArray m_oldPath;
};

TEST_F(ReportViewDesktopTest, ReadableUnitsChangeTheDisplayOnlyAndTooltipsGiveTheBytes) {
    auto view = Scanned();
    QAbstractItemModel* model = view->lvFiles()->model();
    const quillet::ReportTable& table = view->Core().ReportList();
    const int big = RowOf(*view, "big.bin");
    const auto cell = [&](int row, std::size_t column) {
        const std::string_view text = table.Cell(static_cast<std::size_t>(row), column);
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    };
    ASSERT_EQ(cell(big, quillet::kSizeColumn).toStdString(), "4,892,654 KB");

    // KB at first: the display is the cell.
    EXPECT_FALSE(view->ReadableSizes());
    EXPECT_EQ(model->index(big, quillet::kSizeColumn).data(), cell(big, quillet::kSizeColumn));

    view->SetReadableSizes(true);
    struct Case {
        const char* name;
        std::size_t column;
        const char* shown;
    };
    for (const Case& c : {Case{"big.bin", quillet::kSizeColumn, "4.67 GiB"},
                          Case{"small.txt", quillet::kSizeColumn, "1 KiB"},
                          Case{"sub", quillet::kSizeColumn, "3.00 MiB"}}) {
        const QModelIndex index = model->index(RowOf(*view, c.name), static_cast<int>(c.column));
        EXPECT_EQ(index.data().toString().toStdString(), c.shown) << c.name;
    }
    // Every size cell: readable on screen, the table's cell unchanged, the bytes in the tooltip.
    for (int row = 0; row < model->rowCount(); ++row) {
        for (const std::size_t column :
             {quillet::kSizeColumn, quillet::kAllocatedColumn, quillet::kLostColumn}) {
            const QModelIndex index = model->index(row, static_cast<int>(column));
            const QString kb = cell(row, column);
            ASSERT_TRUE(kb.endsWith(" KB")) << kb.toStdString();
            EXPECT_FALSE(index.data().toString().endsWith(" KB")) << kb.toStdString();
            const double bytes = quillet::SizeCellBytes(kb.toStdString()).value();
            EXPECT_EQ(index.data(Qt::ToolTipRole).toString(),
                      kb + " = " + QString::fromStdString(platform::FormatNumber(bytes, "#,##0")) +
                          " bytes");
        }
        // Other columns are shown as they stand.
        EXPECT_EQ(model->index(row, quillet::kPercentColumn).data(),
                  cell(row, quillet::kPercentColumn));
    }
    EXPECT_EQ(model->index(big, quillet::kSizeColumn).data(Qt::ToolTipRole).toString(),
              "4,892,654 KB = 5,010,077,696 bytes");

    // The drive and folder tables show their sizes the same way; counts and labels stay.
    QAbstractItemModel* folder = view->lvFolderReport()->model();
    for (int row = 0; row < folder->rowCount(); ++row) {
        const std::string_view value =
            view->Core().lvFolderReport().Cell(static_cast<std::size_t>(row), 1);
        const QString raw = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
        const QString shown = folder->index(row, 1).data().toString();
        EXPECT_EQ(raw.endsWith(" KB"), shown != raw) << raw.toStdString();
    }

    // A click on the Size header sorts by the KB cells as before (largest first), not by the
    // texts shown ("1 KiB" would come before "3.00 MiB" and "4.67 GiB" as text).
    QHeaderView* header = view->lvFiles()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(quillet::kSizeColumn) + 5, 5));
    EXPECT_EQ(Column(*view), (std::vector<std::string>{"big.bin", "sub", "small.txt"}));

    view->SetReadableSizes(false);
    EXPECT_EQ(model->index(0, quillet::kSizeColumn).data(), cell(0, quillet::kSizeColumn));
}

TEST_F(ReportViewDesktopTest, PopupMenuEndsWithTheDesktopEntries) {
    auto view = Scanned();
    std::vector<std::string> entries;
    for (QAction* action : view->mnuPopupMenu()->actions()) {
        entries.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"&Open", "-", "&Delete", "-", "&Properties", "-",
                                                 "Open Containing &Folder", "&Copy Path",
                                                 "Open &Terminal Here"}));
}

TEST_F(ReportViewDesktopTest, CopyPathPutsTheSelectedRowsPathsOnTheClipboard) {
    auto view = Scanned();
    view->Core().ReportList().ClearSelection();
    for (const char* name : {"small.txt", "sub"}) {
        view->Core().ReportList().Selected(static_cast<std::size_t>(RowOf(*view, name)), true);
    }
    RightClick(*view, "sub");  // on a selected row: the selection stays
    Entry(*view, "mnuCopyPath")->trigger();
    QStringList lines = QApplication::clipboard()->text().split('\n');
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QString::fromStdString(root + "/small.txt"),
                                  QString::fromStdString(root + "/sub")}));

    RightClick(*view, "big.bin");  // outside the selection: that row alone
    Entry(*view, "mnuCopyPath")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), root + "/big.bin");
}

TEST_F(ReportViewDesktopTest, OpenContainingFolderShowsTheItemOrOpensItsFolder) {
    auto view = Scanned();
    Watch(*view, true);
    RightClick(*view, "small.txt");
    Entry(*view, "mnuOpenContainingFolder")->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(
        shown[0],
        QStringList{QUrl::fromLocalFile(QString::fromStdString(root + "/small.txt")).toString()});
    EXPECT_TRUE(opened.empty());

    // A desktop without the file-manager interface: the folder itself is opened.
    Watch(*view, false);
    Entry(*view, "mnuOpenContainingFolder")->trigger();
    EXPECT_EQ(opened, std::vector<QString>{QString::fromStdString(root)});
}

// A desktop where nothing opens folders: the user is told, as when no terminal is found.
TEST_F(ReportViewDesktopTest, NoFileManagerFoundIsSaidClearly) {
    auto view = Scanned();
    Watch(*view, false, false);
    RightClick(*view, "small.txt");
    Entry(*view, "mnuOpenContainingFolder")->trigger();
    EXPECT_EQ(opened, std::vector<QString>{QString::fromStdString(root)});
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              "Open Containing Folder|No file manager could be started to show "
              "the folder " +
                  root +
                  ". Install a file manager, or make one the default for "
                  "folders (xdg-mime default FILE-MANAGER.desktop "
                  "inode/directory).|" +
                  std::to_string(platform::mb::kOkOnly | platform::mb::kExclamation));
    // When one opens it, nothing is said.
    Watch(*view, false, true);
    Entry(*view, "mnuOpenContainingFolder")->trigger();
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(ReportViewDesktopTest, OpenTerminalStartsTheTerminalProgramInTheFolder) {
    auto view = Scanned();
    Watch(*view);
    // A name with shell characters reaches the terminal only as its working folder.
    const std::string odd = "it's $(here); `x`";
    File(odd + "/f.txt", 1);
    const std::string terminal = FakeProgram("my-terminal");
    qputenv("TERMINAL", QByteArray::fromStdString(terminal));
    view->ExecuteScan(QString::fromStdString(root));

    RightClick(*view, odd.c_str());
    Entry(*view, "mnuOpenTerminal")->trigger();
    RightClick(*view, "small.txt");  // a file: its folder
    Entry(*view, "mnuOpenTerminal")->trigger();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].program.toStdString(), terminal);
    EXPECT_TRUE(started[0].arguments.isEmpty());
    EXPECT_EQ(started[0].folder.toStdString(), root + "/" + odd);
    EXPECT_EQ(started[1].folder.toStdString(), root);
    EXPECT_TRUE(host.messages.empty());

    // $TERMINAL by name on PATH, then x-terminal-emulator when $TERMINAL names nothing.
    qputenv("PATH", QByteArray::fromStdString(m_work + "/bin"));
    qputenv("TERMINAL", "my-terminal");
    EXPECT_EQ(ReportViewWidget::FindTerminal().toStdString(), terminal);
    const std::string fallback = FakeProgram("x-terminal-emulator");
    qputenv("TERMINAL", "no-such-terminal");
    EXPECT_EQ(ReportViewWidget::FindTerminal().toStdString(), fallback);
}

TEST_F(ReportViewDesktopTest, NoTerminalFoundIsSaidClearly) {
    auto view = Scanned();
    Watch(*view);
    qunsetenv("TERMINAL");
    std::filesystem::create_directories(m_work + "/empty");
    qputenv("PATH", QByteArray::fromStdString(m_work + "/empty"));
    RightClick(*view, "small.txt");
    Entry(*view, "mnuOpenTerminal")->trigger();
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              "Open Terminal Here|No terminal program was found. Install one (for example "
              "xterm), or set the TERMINAL environment variable to the terminal program you "
              "use.|" +
                  std::to_string(platform::mb::kOkOnly | platform::mb::kExclamation));
}

}  // namespace
