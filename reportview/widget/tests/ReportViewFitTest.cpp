// What the report control shows is never cut: numbers of the report table and of the drive and
// folder tables show whole (columns and the drive panel widen to their widest cell, never below
// their described width, and the user can still narrow them), names fit within reason; the sort
// arrow shows the direction the rows stand in; a folder's properties give its total.

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QtTest/QTest>

#include "reportview/core/ReportColumns.h"
#include "reportview/widget/FilePropertiesDialog.h"
#include "reportview/widget/ReportColumnFit.h"
#include "reportview/widget/ReportHeaderView.h"
#include "reportview/widget/tests/WidgetTestSupport.h"

namespace {

using quillet::testing::WidgetTest;

class ReportViewFitTest : public WidgetTest {};

// Every cell of the shown columns of `view` whose text is wider than the cell's text area: the
// ones the view elides.
std::vector<std::string> CutCells(const QTableView& view, std::vector<int> columns) {
    std::vector<std::string> cut;
    const QFontMetrics metrics(view.font());
    QAbstractItemModel* model = view.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column : columns) {
            if (view.isColumnHidden(column)) {
                continue;
            }
            const QString text = model->index(row, column).data().toString();
            const int area = quillet::CellTextWidth(view, static_cast<std::size_t>(column),
                                                    view.columnWidth(column));
            if (metrics.horizontalAdvance(text) > area) {
                cut.push_back(std::to_string(column) + ":" + text.toStdString());
            }
        }
    }
    return cut;
}

TEST_F(ReportViewFitTest, NumbersShowWholeAtTheSizeOfAnEightHundredPixelWindow) {
    // 40 GB: "41,943,040 KB", wider than the described 1200 twips.
    File("a long folder name/big.bin", 40ull << 30);
    File("small.txt", 10);
    // A type of wide letters, "11-STDLIB File", shorter than another type.
    File("libpython3.11-stdlib", 10);
    File("notes.txt", 10);
    auto view = Create();
    view->resize(560, 420);  // the control in a window of 800 x 600
    view->show();
    view->BuildView();
    view->ExecuteScan(QString::fromStdString(root));
    QTableView* table = view->lvFiles();
    const int described = view->TwipsToPixels(1200);
    EXPECT_EQ(
        CutCells(*table, {quillet::kSizeColumn, quillet::kAllocatedColumn, quillet::kLostColumn,
                          quillet::kPercentColumn, quillet::kTypeColumn}),
        std::vector<std::string>{});
    EXPECT_GT(table->columnWidth(quillet::kSizeColumn), described);
    // A column whose cells fit keeps its described width.
    EXPECT_EQ(table->columnWidth(quillet::kAttributesColumn), described);
    // The drive and folder tables show their values whole, the panel widened for them.
    EXPECT_EQ(CutCells(*view->lvReport(), {0, 1}), std::vector<std::string>{});
    EXPECT_EQ(CutCells(*view->lvFolderReport(), {0, 1}), std::vector<std::string>{});
    for (QTableView* pair : {view->lvReport(), view->lvFolderReport()}) {
        EXPECT_LE(pair->columnWidth(0) + pair->columnWidth(1), pair->viewport()->width() + 1)
            << "the value column fits the panel without scrolling";
    }

    // The user can still narrow a widened column, and the width stays until the next report.
    table->horizontalHeader()->resizeSection(quillet::kSizeColumn, described / 2);
    EXPECT_EQ(table->columnWidth(quillet::kSizeColumn), described / 2);
    view->ToggleDriveReport();
    view->ToggleDriveReport();
    EXPECT_EQ(table->columnWidth(quillet::kSizeColumn), described / 2);
}

TEST_F(ReportViewFitTest, NamesFitWithinReason) {
    // Names a little longer than the column's default width show whole.
    File("a name past the default.txt", 10);
    File("another long name of a file.txt", 10);
    auto view = Scanned();
    QTableView* table = view->lvFiles();
    EXPECT_GT(table->columnWidth(0), table->horizontalHeader()->defaultSectionSize());
    EXPECT_EQ(CutCells(*table, {0}), std::vector<std::string>{});
    // A very long one widens the column only to 0.4 of the table's width.
    File(std::string(200, 'n') + ".txt", 10);
    view->ExecuteScan(QString::fromStdString(root));
    EXPECT_LE(table->columnWidth(0), table->viewport()->width() * 0.4 + 1);
    EXPECT_GT(table->columnWidth(0), table->viewport()->width() * 0.4 - 2);
}

TEST_F(ReportViewFitTest, SortArrowPointsTheWayTheRowsStand) {
    File("a.txt", 3000);
    File("b.txt", 1);
    auto view = Scanned();
    auto* header = qobject_cast<quillet::ReportHeaderView*>(view->lvFiles()->horizontalHeader());
    ASSERT_NE(header, nullptr);
    // Each click on "Size" reverses the order; the arrow follows what the rows do.
    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(quillet::kSizeColumn) + 5, 5));
        const auto sizes = Column(*view, quillet::kSizeColumn);
        ASSERT_EQ(sizes.size(), 2u);
        const bool largestFirst = sizes.front() == "3 KB";
        EXPECT_EQ(header->SortArrow(quillet::kSizeColumn),
                  largestFirst ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp)
            << "click " << click << ", first row " << sizes.front();
        EXPECT_EQ(header->SortArrow(0), QStyleOptionHeader::None);
    }
}

TEST_F(ReportViewFitTest, FolderPropertiesGiveItsTotalInOneUnitSystem) {
    File("folder/a.bin", 3000);
    File("folder/inner/b.bin", 2120);
    const struct {
        std::string path;
        QString size;
        QString contains;
    } cases[] = {
        {root + "/folder", "5.0 KiB (5,120 bytes)", "2 files, 1 folders"},
        {root + "/folder/a.bin", "2.9 KiB (3,000 bytes)", ""},
    };
    for (const auto& c : cases) {
        quillet::FilePropertiesDialog dialog(QString::fromStdString(c.path));
        EXPECT_EQ(dialog.Value("Size:"), c.size) << c.path;
        EXPECT_EQ(dialog.Value("Contains:"), c.contains) << c.path;
        EXPECT_TRUE(dialog.Value("Size on disk:").contains("bytes)")) << c.path;
    }
}

}  // namespace
