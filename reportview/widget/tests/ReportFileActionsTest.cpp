// The file actions of the report table on screen (offscreen): the mouse press and its popup menu,
// double-click and Enter, open through the desktop, the properties dialog, delete to the
// freedesktop trash (in a temporary XDG_DATA_HOME), the keyboard, and the drag's data.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <cerrno>
#include <cstring>

#include "WidgetTestSupport.h"
#include "reportview/widget/FilePropertiesDialog.h"
#include "reportview/widget/ReportTableModel.h"

namespace {

namespace fs = std::filesystem;
using quillet::ReportViewWidget;

// Receives what would go to the desktop's default application.
class OpenedUrls : public QObject {
    Q_OBJECT

  public:
    std::vector<std::string> paths;

  public slots:
    void open(const QUrl& url) { paths.push_back(url.toLocalFile().toStdString()); }
};

class ReportFileActionsTest : public quillet::testing::WidgetTest {
  protected:
    void SetUp() override {
        WidgetTest::SetUp();
        m_oldHome = qgetenv("HOME");
        m_oldData = qgetenv("XDG_DATA_HOME");
        // The trash of this test: in its own home, on the same volume as the tree.
        qputenv("HOME", QByteArray::fromStdString(m_work));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(m_work + "/data"));
        QDesktopServices::setUrlHandler("file", &opened, "open");
        File("a.txt", 3000);
        File("b.txt", 20);
        File(".hidden", 5);
        File("sub/inner.txt", 1);
    }
    void TearDown() override {
        QDesktopServices::unsetUrlHandler("file");
        qputenv("HOME", m_oldHome);
        if (m_oldData.isNull()) {
            qunsetenv("XDG_DATA_HOME");
        } else {
            qputenv("XDG_DATA_HOME", m_oldData);
        }
        WidgetTest::TearDown();
    }
    std::string Trashed(const std::string& name) const {
        return m_work + "/data/Trash/files/" + name;
    }
    void Select(ReportViewWidget& view, std::initializer_list<const char*> names) {
        view.Core().ReportList().ClearSelection();
        for (const char* name : names) {
            view.Core().ReportList().Selected(static_cast<std::size_t>(RowOf(view, name)), true);
        }
    }
    static std::vector<std::string> Sorted(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    }
    QPoint RowCentre(ReportViewWidget& view, const char* name) {
        return view.lvFiles()
            ->visualRect(view.lvFiles()->model()->index(RowOf(view, name), 0))
            .center();
    }

    OpenedUrls opened;
    QByteArray m_oldHome;
    QByteArray m_oldData;
};

TEST_F(ReportFileActionsTest, DeleteRefusesProtectedRowsAndTrashesTheRestAfterOneQuestion) {
    auto view = Scanned();
    Select(*view, {"a.txt", ".hidden", "sub"});
    view->lvFiles()->setFocus();
    QTest::keyClick(view->lvFiles(), Qt::Key_Delete);
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{
                  "Quillet|.hidden is a system file and cannot be deleted through Dunmere Pro.|64",
                  "Delete Multiple Items|Are you sure you want to move these 2 items to the "
                  "Trash?\n" +
                      root + "/a.txt\n" + root + "/sub|36"}));
    EXPECT_TRUE(fs::exists(Trashed("a.txt")));
    EXPECT_TRUE(fs::exists(Trashed("sub") + "/inner.txt"));
    EXPECT_TRUE(fs::exists(m_work + "/data/Trash/info/a.txt.trashinfo"));
    EXPECT_FALSE(fs::exists(root + "/a.txt"));
    EXPECT_TRUE(fs::exists(root + "/.hidden"));
    EXPECT_EQ(Sorted(Column(*view)), (std::vector<std::string>{".hidden", "b.txt"}));
}

TEST_F(ReportFileActionsTest, DeclinedOrFailedDeletionsKeepTheirFilesAndRows) {
    auto view = Scanned();
    host.answer = platform::mb::kNo;
    Select(*view, {"b.txt"});
    view->DeleteSelectedFiles();
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{"Delete File|Are you sure you want to move '" + root +
                                        "/b.txt' to the Trash?|36"}));
    EXPECT_TRUE(fs::exists(root + "/b.txt"));
    EXPECT_EQ(Column(*view).size(), 4u);

    // A trash that cannot be made (a file stands where it would go): the file stays, its row too,
    // and the user is told.
    fs::create_directories(m_work + "/data");
    std::ofstream(m_work + "/data/Trash") << "not a folder";
    host.answer = platform::mb::kYes;
    host.messages.clear();
    Select(*view, {"a.txt"});
    view->DeleteSelectedFiles();
    EXPECT_TRUE(fs::exists(root + "/a.txt"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "files" / "a.txt"));  // nowhere else either
    EXPECT_EQ(Column(*view).size(), 4u);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_NE(host.messages[1].find("could not be moved to the Trash"), std::string::npos);
    EXPECT_NE(host.messages[1].find(root + "/a.txt (" + std::strerror(ENOTDIR) + ")"),
              std::string::npos)
        << host.messages[1];  // and why
}

TEST_F(ReportFileActionsTest, RowsOfALoadedReportStayWhenTheirFilesGoToTheTrash) {
    auto view = Scanned();
    const QString saved = QString::fromStdString(m_work + "/report.xml");
    view->SaveGridToFile(saved);
    view->LoadFileToGrid(saved);
    Select(*view, {"a.txt", "b.txt"});
    view->DeleteSelectedFiles();
    EXPECT_TRUE(fs::exists(Trashed("a.txt")));
    EXPECT_TRUE(fs::exists(Trashed("b.txt")));
    EXPECT_EQ(Column(*view).size(), 4u);
}

// A loaded row without a name of its own names no file: Delete asks nothing and moves nothing
// (its path would be the folder itself), and there is nothing to drag.
TEST_F(ReportFileActionsTest, ALoadedRowWithoutAFileNameOffersNoFileAction) {
    auto view = Scanned();
    const std::string saved = m_work + "/report.xml";
    view->SaveGridToFile(QString::fromStdString(saved));
    std::ifstream in(saved, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string named = "<filename>b.txt</filename>";
    ASSERT_NE(text.find(named), std::string::npos);
    text.replace(text.find(named), named.size(), "<filename></filename>");
    std::ofstream(saved, std::ios::binary | std::ios::trunc) << text;
    view->LoadFileToGrid(QString::fromStdString(saved));
    Select(*view, {""});
    view->DeleteSelectedFiles();
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(fs::exists(root + "/b.txt"));
    EXPECT_FALSE(fs::exists(m_work + "/data/Trash/files"));
    EXPECT_EQ(view->DragData(), nullptr);
}

TEST_F(ReportFileActionsTest, RightClickHitTestPopupMenuOpenAndProperties) {
    auto view = Scanned();
    QTableView* table = view->lvFiles();
    // Below the last row: no hit, no menu, and a double-click does nothing.
    const QPoint empty(20, table->viewport()->height() - 5);
    QTest::mouseClick(table->viewport(), Qt::RightButton, {}, empty);
    EXPECT_FALSE(view->ItemHit());
    EXPECT_FALSE(view->mnuPopupMenu()->isVisible());
    view->ReportDoubleClick();
    EXPECT_TRUE(opened.paths.empty());

    QTest::mouseClick(table->viewport(), Qt::RightButton, {}, RowCentre(*view, "a.txt"));
    EXPECT_TRUE(view->ItemHit());
    EXPECT_TRUE(view->mnuPopupMenu()->isVisible());
    EXPECT_EQ(view->SelectedFile().toStdString(), root + "/a.txt");
    EXPECT_EQ(view->Core().ReportList().SelectedRows(),
              std::vector<std::size_t>{static_cast<std::size_t>(RowOf(*view, "a.txt"))});
    std::vector<std::string> entries;
    for (QAction* action : view->mnuPopupMenu()->actions()) {
        entries.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    }
    // The described entries first; the desktop's entries after them (ReportViewDesktopTest).
    ASSERT_GE(entries.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 5),
              (std::vector<std::string>{"&Open", "-", "&Delete", "-", "&Properties"}));
    view->mnuPopupMenu()->hide();

    view->mnuPopupMenu()->actions()[0]->trigger();  // Open
    EXPECT_EQ(opened.paths, std::vector<std::string>{root + "/a.txt"});
    view->mnuPopupMenu()->actions()[4]->trigger();  // Properties
    auto* dialog = view->findChild<quillet::FilePropertiesDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Value("Name:"), "a.txt");
    EXPECT_EQ(dialog->Value("Location:").toStdString(), root);
    EXPECT_NE(dialog->Value("Size:").indexOf("(3,000 bytes)"), -1)
        << dialog->Value("Size:").toStdString();
    EXPECT_FALSE(dialog->Value("Size on disk:").isEmpty());
    EXPECT_FALSE(dialog->Value("Owner:").isEmpty());
    EXPECT_TRUE(dialog->Value("Permissions:").startsWith("-rw"));
    EXPECT_FALSE(dialog->Value("Modified:").isEmpty());
    dialog->close();

    // With several rows selected, a right-click on one of them keeps them all for Delete, while
    // Open and Properties act on the row clicked.
    Select(*view, {"a.txt", "b.txt"});
    QTest::mouseClick(table->viewport(), Qt::RightButton, {}, RowCentre(*view, "b.txt"));
    EXPECT_EQ(view->Core().ReportList().SelectedRows().size(), 2u);
    EXPECT_EQ(view->SelectedFile().toStdString(), root + "/b.txt");
    view->mnuPopupMenu()->hide();
}

TEST_F(ReportFileActionsTest, DoubleClickAndEnterOpenFilesAndDrillIntoFolders) {
    auto view = Scanned();
    QTableView* table = view->lvFiles();
    // A double-click: the first press selects the row, the second arrives as the double-click.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, RowCentre(*view, "b.txt"));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, RowCentre(*view, "b.txt"));
    EXPECT_EQ(opened.paths, std::vector<std::string>{root + "/b.txt"});
    // Enter on the current row acts as the double-click.
    table->setCurrentIndex(table->model()->index(RowOf(*view, "a.txt"), 0));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_FALSE(opened.paths.empty());
    EXPECT_EQ(opened.paths.back(), root + "/a.txt");
    // The context-menu key opens the popup menu for the current row.
    QTest::keyClick(table, Qt::Key_Menu);
    EXPECT_TRUE(view->mnuPopupMenu()->isVisible());
    EXPECT_EQ(view->SelectedFile().toStdString(), root + "/a.txt");
    view->mnuPopupMenu()->hide();

    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, RowCentre(*view, "sub"));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, RowCentre(*view, "sub"));
    EXPECT_EQ(Column(*view), std::vector<std::string>{"inner.txt"});
    EXPECT_EQ(view->Core().CurrentPath(), root + "/sub");

    // A loaded report refuses the drill-down.
    const QString saved = QString::fromStdString(m_work + "/report.xml");
    view->ExecuteScan(QString::fromStdString(root));
    view->SaveGridToFile(saved);
    view->LoadFileToGrid(saved);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, RowCentre(*view, "sub"));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, RowCentre(*view, "sub"));
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.back().find("Drill down data is not available."), std::string::npos);
}

TEST_F(ReportFileActionsTest, DragCarriesTheSelectedRowsAsFileUrlsAndRelistsTheFolder) {
    auto view = Scanned();
    Select(*view, {"a.txt", "sub"});
    std::unique_ptr<QMimeData> data(view->DragData());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat("text/uri-list"));
    std::vector<std::string> paths;
    for (const QUrl& url : data->urls()) {
        EXPECT_TRUE(url.isLocalFile());
        paths.push_back(url.toLocalFile().toStdString());
    }
    EXPECT_EQ(Sorted(paths), (std::vector<std::string>{root + "/a.txt", root + "/sub"}));
    EXPECT_EQ(view->lvFiles()->dragDropMode(), QAbstractItemView::DragOnly);

    // The drop moved a.txt away and added nothing else: the report table is listed again, the
    // folder table stays as it was.
    const std::vector<std::string> folderBefore = [&] {
        std::vector<std::string> cells;
        QAbstractItemModel* model = view->lvFolderReport()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            cells.push_back(model->index(row, 1).data().toString().toStdString());
        }
        return cells;
    }();
    fs::rename(root + "/a.txt", m_work + "/a.txt");
    view->DragFinished();
    EXPECT_EQ(Sorted(Column(*view)), (std::vector<std::string>{".hidden", "b.txt", "sub"}));
    QAbstractItemModel* folder = view->lvFolderReport()->model();
    ASSERT_EQ(folder->rowCount(), static_cast<int>(folderBefore.size()));
    for (int row = 0; row < folder->rowCount(); ++row) {
        EXPECT_EQ(folder->index(row, 1).data().toString().toStdString(),
                  folderBefore[static_cast<std::size_t>(row)]);
    }
    // Nothing selected: nothing to drag.
    view->Core().ReportList().ClearSelection();
    EXPECT_EQ(view->DragData(), nullptr);
}

}  // namespace

#include "ReportFileActionsTest.moc"
