// The report control on screen (offscreen): created by name, laid out in twips, the models over the
// core's tables, a scan through the widget with events pumped, header clicks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMetaEnum>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "WidgetTestSupport.h"
#include "platform/Formats.h"
#include "platform/Host.h"
#include "reportview/widget/ControlFactory.h"
#include "reportview/widget/QtHost.h"
#include "reportview/widget/ReportTableModel.h"
#include "reportview/widget/ReportViewWidget.h"

namespace {

namespace fs = std::filesystem;
using quillet::ReportViewWidget;

// Drives the report control from outside in the ways a host can: by member name, by numeric
// dispatch identifier, with mouse clicks and with queued events. The tests put small files under a
// temporary root, build the view, scan, and compare the widget's models, geometry and selection
// with the core's tables behind them. BuildView comes before ExecuteScan, as it gives the table
// its 15 columns. The control is shown first where visibility is checked, since isVisible is false
// inside a hidden window. Refusals arrive as platform::Error exceptions that carry a number.
class ReportViewWidgetTest : public quillet::testing::WidgetTest {};

TEST_F(ReportViewWidgetTest, CreatedByNameOnlyForTheReportView) {
    auto view = Create();
    // A name other than the control's own gives a null result, not an exception.
    EXPECT_EQ(quillet::CreateControl("Quillet.Other"), nullptr);
    EXPECT_EQ(quillet::CreateControl(""), nullptr);
    EXPECT_STREQ(
        view->metaObject()->classInfo(view->metaObject()->indexOfClassInfo("ControlName")).value(),
        "Quillet.ReportView");
}

TEST_F(ReportViewWidgetTest, AScanThroughTheWidgetFillsTheModelsAndHidesTheStatusPanel) {
    File("a.txt", 3000);
    File("b.dat", 10);
    File("sub/c.txt", 5000);
    auto view = Create();
    view->resize(900, 500);
    view->show();
    view->BuildView();
    EXPECT_TRUE(view->pctStatus()->isVisible());
    view->ExecuteScan(QString::fromStdString(root));
    EXPECT_FALSE(view->pctStatus()->isVisible());
    std::vector<std::string> names = Column(*view, 0);
    std::sort(names.begin(), names.end());
    // c.txt has no row of its own, because it lies inside sub and the report lists the direct
    // entries of the scanned folder. The names are sorted first, so the row order plays no part.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.dat", "sub"}));
    EXPECT_EQ(view->lvReport()->model()->rowCount(), 7);
    EXPECT_EQ(view->lvFolderReport()->model()->rowCount(), 6);
    EXPECT_EQ(view->lblFolder()->text().toStdString(), "Folder: tree");
    EXPECT_FALSE(view->pctFolderObject()->pixmap().isNull());
}

}  // namespace

namespace {

// A look at the control after a scan of a real folder: saved where DUNMERE_WIDGET_GRAB says.
TEST_F(ReportViewWidgetTest, GrabAfterAScanOfARealFolder) {
    // Without these variables the test still runs: it scans its own temporary folder and saves no
    // image.
    const QByteArray target = qgetenv("DUNMERE_WIDGET_GRAB");
    const QByteArray folder = qgetenv("DUNMERE_WIDGET_GRAB_FOLDER");
    auto view = Create();
    view->resize(1000, 560);
    view->show();
    view->BuildView();
    view->ExecuteScan(folder.isEmpty() ? QString::fromStdString(m_work) : QString(folder));
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    const QImage image = view->grab().toImage();
    // The grabbed image is measured in device pixels, so at a ratio of 2 it is 2000 x 1120.
    EXPECT_EQ(image.size(), QSize(1000, 560) * view->devicePixelRatio());
    if (!target.isEmpty()) {
        image.save(QString::fromLocal8Bit(target));
    }
}

}  // namespace

namespace {

// Expected positions go through the control's own conversion, so the test is not tied to one
// screen resolution.
int Px(const ReportViewWidget& view, double twips) {
    return view.TwipsToPixels(twips);
}

// The control's panels where the layout rules put them, at two sizes, with the drive panel shown
// and hidden (and a resize while it is hidden).
TEST_F(ReportViewWidgetTest, LayoutFollowsTheTwipRulesAtEverySizeAndAfterToggling) {
    auto view = Create();
    view->show();
    view->BuildView();
    for (const QSize size : {QSize(800, 500), QSize(1280, 720)}) {
        view->resize(size);
        QApplication::processEvents();
        const int w = size.width();
        const int h = size.height();
        EXPECT_EQ(view->pctStatus()->geometry(), QRect(0, 0, w, h));
        EXPECT_EQ(view->lblStatus()->geometry(),
                  QRect(Px(*view, 100), Px(*view, 100), static_cast<int>(w * 0.95),
                        static_cast<int>(h * 0.1)));
        // Products are truncated, not rounded: a width of 800 gives a panel of 264, and 1280 gives
        // 422 from 422.4.
        const int panel = static_cast<int>(w * 0.33);
        EXPECT_EQ(view->pctDriveReport()->geometry(), QRect(0, 0, panel, h));
        // The table takes its own truncated share, not the remainder: 264 + 536 fill 800, but 422
        // + 857 leave one pixel of 1280 free.
        EXPECT_EQ(view->lvFiles()->geometry(), QRect(panel, 0, static_cast<int>(w * 0.67), h));
        const int box = Px(*view, 645);
        // At a height of 500 this is 2 (from 2.5), at 720 it is 3 (from 3.6).
        const int top = static_cast<int>(h * 0.005);
        EXPECT_EQ(view->pctObjectType()->geometry(), QRect(0, top, box, box));
        EXPECT_EQ(view->lblDrive()->geometry(),
                  QRect(box, top + static_cast<int>(box * 0.3), static_cast<int>(panel * 0.9),
                        static_cast<int>(h * 0.08)));
        EXPECT_EQ(view->lvReport()->geometry(),
                  QRect(0, top + box, panel, static_cast<int>(h * 0.3)));
        // The folder half starts at mid-height, 250 or 360, whatever the drive half above it takes
        // up.
        EXPECT_EQ(view->pctFolderObject()->geometry(), QRect(0, h / 2, box, box));
        EXPECT_EQ(view->lvFolderReport()->geometry(),
                  QRect(0, h / 2 + box, panel, static_cast<int>(h * 0.3)));
    }
    view->ToggleDriveReport();
    EXPECT_FALSE(view->pctDriveReport()->isVisible());
    EXPECT_EQ(view->lvFiles()->geometry(), QRect(0, 0, 1280, 720));
    // A resize while the panel is hidden must not bring the split back, and the next toggle has to
    // lay out for the new size: 297 + 603 = 900.
    view->resize(900, 400);
    QApplication::processEvents();
    EXPECT_EQ(view->lvFiles()->geometry(), QRect(0, 0, 900, 400));  // still the full width
    view->ToggleDriveReport();
    EXPECT_TRUE(view->pctDriveReport()->isVisible());
    EXPECT_EQ(view->lvFiles()->geometry(), QRect(297, 0, 603, 400));
    // Column widths in twips: 0 hides, 1200 twips is what the view shows.
    EXPECT_TRUE(view->lvFiles()->isColumnHidden(1));              // Alt Name
    EXPECT_TRUE(view->lvFiles()->isColumnHidden(14));             // the sort keys
    EXPECT_EQ(view->lvFiles()->columnWidth(4), Px(*view, 1200));  // Size
    EXPECT_EQ(view->lvFiles()->model()->headerData(4, Qt::Horizontal), "Size");
    EXPECT_EQ(view->lvFiles()->model()->index(0, 0).isValid(), false);  // no rows yet
}

// Every member of the interface by name and by its dispatch identifier: properties written one
// way read back the other, and each method has its effect both ways.
TEST_F(ReportViewWidgetTest, EveryMemberByNameAndByDispatchId) {
    File("a.txt", 3000);
    File("sub/b.txt", 10);
    // Shared by SaveGridToFile and LoadFileToGrid in the methods table: the load reads what the
    // save before it wrote, so their order in the table matters.
    const std::string saved = m_work + "/saved.xml";
    using W = ReportViewWidget;
    const struct {
        const char* name;
        int id;
        QVariant first;
        // Differs from the first value in each entry, so a put that changes nothing is noticed
        // when the value is read back.
        QVariant second;
    } properties[] = {
        {"FileSearchType", 0x6803000C, 3, 5},
        {"FileExtension", 0x6803000B, QString("*.txt"), QString("*.*")},
        {"FileSize", 0x6803000A, 2048.5, 0.0},
        {"FileSizeGreaterThan", 0x68030009, true, false},
        {"FromFileDate", 0x68030008, 45000.5, 1.0},
        {"ToFileDate", 0x68030007, 45100.25, 2.0},
        {"FileDateType", 0x68030006, 2, 1},
        {"FileDateParam", 0x68030005, 1, 2},
        {"FileDateValue", 0x68030004, -7, 32767},
        {"FileSizePercent", 0x68030003, 2.5, 100.0},
        {"ClusterSize", 0x68030002, 4096, 32768},
        {"CancelScan", 0x68030001, true, false},
        {"RescanRequired", 0x68030000, true, false},
        {"AllocationAsStored", 0x6803000D, true, false},
    };
    // The value read is taken by copy because convert changes it in place. A member may hand back
    // another type than the literal in the table, so it is brought to the expected type before the
    // two are compared.
    auto same = [](QVariant read, const QVariant& expected) {
        read.convert(expected.metaType());
        return read == expected;
    };
    for (const auto& p : properties) {
        // A fresh control for each property, so no value is left over from the one before.
        auto view = Create();
        EXPECT_EQ(W::MemberName(p.id), p.name);
        EXPECT_EQ(W::DispatchId(p.name), p.id);
        // Written by name and read by identifier, then the other way round; agreement both times
        // shows that the two routes share one value.
        EXPECT_TRUE(view->setProperty(p.name, p.first)) << p.name;
        EXPECT_TRUE(same(view->Invoke(p.id, W::DispatchPropertyGet), p.first)) << p.name;
        view->Invoke(p.id, W::DispatchPropertyPut, {p.second});
        EXPECT_TRUE(same(view->property(p.name), p.second)) << p.name;
    }

    // Methods: one set-up, the call, what it must have done.
    const struct {
        const char* name;
        int id;
        QVariant argument;  // invalid: none
        // Runs ahead of the call in both passes, so each method starts from the state it needs on
        // a new control.
        std::function<void(W&)> before;
        std::function<void(W&)> check;
    } methods[] = {
        {"BuildView",
         0x60030014,
         {},
         [](W&) {},
         [](W& v) { EXPECT_EQ(v.Core().ReportList().ColumnCount(), 15u); }},
        {"ExecuteScan", 0x60030016, QString::fromStdString(root), [](W& v) { v.BuildView(); },
         [](W& v) {
             EXPECT_EQ(v.lvFiles()->model()->rowCount(), 2);
             EXPECT_FALSE(v.pctStatus()->isVisible());
         }},
        {"Clear",
         0x60030011,
         {},
         [&](W& v) {
             v.BuildView();
             v.ExecuteScan(QString::fromStdString(root));
         },
         [](W& v) {
             EXPECT_EQ(v.lvFiles()->model()->rowCount(), 0);
             EXPECT_EQ(v.lvReport()->model()->rowCount(), 0);
         }},
        {"ToggleDriveReport",
         0x60030012,
         {},
         [](W& v) { v.BuildView(); },
         [](W& v) { EXPECT_FALSE(v.pctDriveReport()->isVisible()); }},
        {"Reset",
         0x60030015,
         {},
         [&](W& v) {
             v.BuildView();
             v.ExecuteScan(QString::fromStdString(root));
         },
         [](W& v) {
             EXPECT_TRUE(v.pctStatus()->isVisible());
             EXPECT_EQ(v.lblStatus()->text(), "");
             // Reset brings the status panel back with no text but leaves the rows of the last
             // scan in place.
             EXPECT_EQ(v.lvFiles()->model()->rowCount(), 2);
         }},
        {"DrillDown", 0x60030010, QString("sub"),
         [&](W& v) {
             v.BuildView();
             v.ExecuteScan(QString::fromStdString(root));
         },
         [&](W& v) { EXPECT_EQ(Column(v), std::vector<std::string>{"b.txt"}); }},
        {"GoUp",
         0x60030025,
         {},
         [&](W& v) {
             v.BuildView();
             v.ExecuteScan(QString::fromStdString(root + "/sub"));
         },
         [&](W& v) { EXPECT_EQ(v.Core().CurrentPath(), root); }},
        {"SaveGridToFile", 0x60030030, QString::fromStdString(saved),
         [&](W& v) {
             // Removes the file of the earlier pass, so that its existence afterwards proves this
             // call wrote it.
             std::filesystem::remove(saved);
             v.BuildView();
             v.ExecuteScan(QString::fromStdString(root));
         },
         [&](W&) { EXPECT_TRUE(std::filesystem::exists(saved)); }},
        {"LoadFileToGrid", 0x60030031, QString::fromStdString(saved), [](W& v) { v.BuildView(); },
         [](W& v) {
             // Loading raises this flag: the rows come from the file, with no scan on this
             // control.
             EXPECT_TRUE(v.getRescanRequired());
             EXPECT_EQ(v.lvFiles()->model()->rowCount(), 2);
         }},
    };
    // The first pass calls by name, the second by identifier, over the same table, so both routes
    // must have the same effect.
    for (const bool byId : {false, true}) {
        for (const auto& m : methods) {
            auto view = Create();
            view->show();
            EXPECT_EQ(W::MemberName(m.id), m.name);
            m.before(*view);
            if (byId) {
                // An invalid QVariant stands for no argument and becomes an empty list; passed
                // along, it would count as one argument, and a call with the wrong count is
                // refused.
                view->Invoke(m.id, W::DispatchMethod,
                             m.argument.isValid() ? QVariantList{m.argument} : QVariantList{});
            } else if (m.argument.isValid()) {
                // Q_ARG has to name the slot's exact parameter type, so the QVariant is unpacked
                // to a QString first.
                QString text = m.argument.toString();
                EXPECT_TRUE(QMetaObject::invokeMethod(view.get(), m.name, Qt::DirectConnection,
                                                      Q_ARG(QString, text)));
            } else {
                EXPECT_TRUE(QMetaObject::invokeMethod(view.get(), m.name, Qt::DirectConnection));
            }
            // Names the method and the route when a check fails, since both passes share the same
            // lambda.
            SCOPED_TRACE(std::string(m.name) + (byId ? " by id" : " by name"));
            m.check(*view);
        }
    }
    // PrintReport opens the printer dialog: here only its presence both ways.
    auto view = Create();
    EXPECT_EQ(W::MemberName(0x6003002C), "PrintReport");
    // indexOfMethod wants the full signature, brackets included, and gives -1 when there is no
    // such method.
    EXPECT_GE(view->metaObject()->indexOfMethod("PrintReport()"), 0);

    // ReportList: got by name and by id, put by reference; the control keeps its own table.
    QObject* list = view->property("ReportList").value<QObject*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(view->Invoke(0x40030007, W::DispatchPropertyGet).value<QObject*>(), list);
    QObject other;
    // Only the object handed out by the property is replaced; BuildView below still gives the
    // control's own table its 15 columns.
    view->Invoke(0x40030007, W::DispatchPropertyPutRef, {QVariant::fromValue(&other)});
    EXPECT_EQ(view->property("ReportList").value<QObject*>(), &other);
    view->BuildView();
    EXPECT_EQ(view->Core().ReportList().ColumnCount(), 15u);
}

// Errors of the dispatch interface and of the members themselves reach the caller.
// AllocationAsStored starts false; set by name or by its dispatch identifier it reaches the core,
// whose next scan takes the space as stored ("as stored" in the drive table), and a wrong kind
// of value is refused with 13.
TEST_F(ReportViewWidgetTest, AllocationAsStoredByNameAndByIdReachesTheScan) {
    File("a.txt", 3000);
    using W = ReportViewWidget;
    for (const bool byId : {false, true}) {
        SCOPED_TRACE(byId ? "by id" : "by name");
        auto view = Create();
        EXPECT_FALSE(view->property("AllocationAsStored").toBool());
        EXPECT_FALSE(view->Invoke(0x6803000D, W::DispatchPropertyGet).toBool());
        if (byId) {
            view->Invoke(0x6803000D, W::DispatchPropertyPut, {true});
        } else {
            EXPECT_TRUE(view->setProperty("AllocationAsStored", true));
        }
        EXPECT_TRUE(view->Core().AllocationAsStored());
        view->BuildView();
        view->ExecuteScan(QString::fromStdString(root));
        EXPECT_EQ(view->Core().lvReport().Cell(3, 0), "Cluster size: ");
        EXPECT_EQ(view->Core().lvReport().Cell(3, 1), "as stored");
        // The identifier is looked up by name here, so DispatchId is covered along with the put.
        view->Invoke(W::DispatchId("AllocationAsStored"), W::DispatchPropertyPut, {false});
        EXPECT_FALSE(view->Core().AllocationAsStored());
    }
    auto view = Create();
    try {
        // A list has no boolean value, so the conversion is refused; the line after this one is
        // reached only if nothing was thrown.
        view->Invoke(0x6803000D, W::DispatchPropertyPut, {QVariant::fromValue(QVariantList{1, 2})});
        ADD_FAILURE() << "a list was taken for a boolean";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), 13u);
    }
}

TEST_F(ReportViewWidgetTest, DispatchErrorsReachTheCaller) {
    using W = ReportViewWidget;
    auto view = Create();
    // The numbers group the refusals: 0x80020003 for an unknown identifier or one used in the
    // wrong kind of call, 0x8002000E for a wrong count of arguments, 13 for a value of the wrong
    // type, and 6 for one outside 16 bits, where 40000 is above 32767 and -32769 is one below
    // -32768.
    const struct {
        int id;
        int kind;
        QVariantList args;
        std::uint32_t number;
    } cases[] = {
        {0x12345, W::DispatchMethod, {}, 0x80020003},
        {0x60030011, W::DispatchPropertyGet, {}, 0x80020003},   // Clear is no property
        {0x6803000B, W::DispatchMethod, {}, 0x80020003},        // FileExtension is no method
        {0x40030007, W::DispatchPropertyPut, {1}, 0x80020003},  // ReportList is put by reference
        {0x60030016, W::DispatchMethod, {}, 0x8002000E},
        {0x60030011, W::DispatchMethod, {1}, 0x8002000E},
        {0x6803000B, W::DispatchPropertyGet, {1}, 0x8002000E},
        {0x60030016, W::DispatchMethod, {QVariant::fromValue(QVariantList{1, 2})}, 13},
        {0x6803000A, W::DispatchPropertyPut, {QString("ten")}, 13},
        {0x68030004, W::DispatchPropertyPut, {40000}, 6},  // 16 bits
        {0x6803000C, W::DispatchPropertyPut, {-32769}, 6},
    };
    // The same control takes all the bad calls in turn, so one refusal must not spoil it for the
    // next.
    for (const auto& c : cases) {
        try {
            view->Invoke(c.id, c.kind, c.args);
            ADD_FAILURE() << std::hex << c.id << " kind " << c.kind << " raised nothing";
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Number(), c.number) << std::hex << c.id << " kind " << c.kind;
        }
    }
    EXPECT_EQ(view->getFileDateValue(), 0);  // a refused value keeps the old one
    // By name the member's own error passes through as well.
    EXPECT_THROW(view->setProperty("FileDateValue", 40000), platform::Error);
    // The file cannot be created in a missing folder, and the caller learns of it through an
    // exception, not from a silent return.
    EXPECT_THROW(view->SaveGridToFile(QString::fromStdString(m_work + "/no/such/folder/x.xml")),
                 platform::Error);
}

TEST_F(ReportViewWidgetTest, IdentifiersAndEnumerationsArePublished) {
    // The static meta-object is enough here: no control has to be created to read identifiers and
    // enumerations.
    const QMetaObject& meta = ReportViewWidget::staticMetaObject;
    auto info = [&](const char* name) {
        return std::string(meta.classInfo(meta.indexOfClassInfo(name)).value());
    };
    EXPECT_EQ(info("ClassId"), "{EF935677-DB6F-4205-ABF6-D00F472BDA42}");
    EXPECT_EQ(info("InterfaceId"), "{0DD16070-32B8-46A2-A2E1-2BABBF05C081}");
    EXPECT_EQ(info("EventsId"), "{76401D9B-6C69-4F06-BF6D-D75B39C4ABBA}");
    const struct {
        const char* enumeration;
        const char* key;
        int value;
    } cases[] = {
        {"SearchTypes", "SearchForEverything", 0}, {"SearchTypes", "SearchForDuplicates", 5},
        {"SearchTypes", "SearchByPctOfDrive", 2},  {"DateSearchTypes", "LastAccessedDate", 1},
        {"DateSearchTypes", "LastModified", 2},    {"DateSearchParams", "BetweenDates", 2},
        {"DateSearchParams", "LastMonths", 0},     {"ClusterSizeParams", "c512b", 512},
        {"ClusterSizeParams", "c32k", 32768},      {"ClusterSizeParams", "c4k", 4096},
    };
    for (const auto& c : cases) {
        const QMetaEnum e = meta.enumerator(meta.indexOfEnumerator(c.enumeration));
        // An enumeration that is not registered gives an invalid QMetaEnum, in which no key can be
        // looked up, so the test stops here.
        ASSERT_TRUE(e.isValid()) << c.enumeration;
        EXPECT_EQ(e.keyToValue(c.key), c.value) << c.key;
    }
    // The count catches a key added or removed that the samples above would miss.
    EXPECT_EQ(meta.enumerator(meta.indexOfEnumerator("SearchTypes")).keyCount(), 6);
    EXPECT_EQ(meta.enumerator(meta.indexOfEnumerator("ClusterSizeParams")).keyCount(), 6);
}

// The report table through ReportList: rows, cells, column widths in twips, sort settings.
TEST_F(ReportViewWidgetTest, ReportListGivesRowsCellsWidthsAndSortSettings) {
    File("a.txt", 3000);
    File("sub/b.txt", 10);
    auto view = Scanned();
    QObject* list = view->property("ReportList").value<QObject*>();
    EXPECT_EQ(list->property("Count").toInt(), 2);
    EXPECT_EQ(list->property("ColumnCount").toInt(), 15);
    QString text;
    QString cell;
    // Rows count from 1 in this interface: Text(1) is the row the model has at index 0.
    QMetaObject::invokeMethod(list, "Text", Q_RETURN_ARG(QString, text), Q_ARG(int, 1));
    QMetaObject::invokeMethod(list, "CellText", Q_RETURN_ARG(QString, cell), Q_ARG(int, 1),
                              Q_ARG(int, 10));
    EXPECT_EQ(text.toStdString(), Column(*view)[0]);
    EXPECT_EQ(cell.toStdString(), root);
    QObject* size = nullptr;
    // Headers count from 1 as well: 5 is Size, which is section 4 in the view.
    QMetaObject::invokeMethod(list, "ColumnHeaders", Q_RETURN_ARG(QObject*, size), Q_ARG(int, 5));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->property("Text").toString(), "Size");
    EXPECT_EQ(size->property("Width").toInt(), 1200);
    // A width of 0 hides the section; 2880 twips, which is two inches, shows it again at that
    // width.
    size->setProperty("Width", 0);
    EXPECT_TRUE(view->lvFiles()->isColumnHidden(4));
    size->setProperty("Width", 2880);
    EXPECT_FALSE(view->lvFiles()->isColumnHidden(4));
    EXPECT_EQ(view->lvFiles()->columnWidth(4), view->TwipsToPixels(2880));
    QObject* name = nullptr;
    QMetaObject::invokeMethod(list, "ColumnHeaders", Q_RETURN_ARG(QObject*, name), Q_ARG(int, 1));
    EXPECT_EQ(name->property("Width").toInt(),
              view->PixelsToTwips(view->lvFiles()->columnWidth(0)));  // the view's default
    EXPECT_EQ(list->property("SortKey").toInt(), 8);
    EXPECT_EQ(list->property("SortOrder").toInt(), 0);
    // Unlike rows and headers, the sort key counts from 0: setting 1 gives key 1 in the core and
    // puts the sort mark on section 1. An order of 1 is descending.
    list->setProperty("SortKey", 1);
    list->setProperty("SortOrder", 1);
    EXPECT_EQ(view->Core().ReportList().SortKey(), 1);
    EXPECT_EQ(view->Core().ReportList().Order(), quillet::SortOrder::Descending);
    EXPECT_EQ(view->lvFiles()->horizontalHeader()->sortIndicatorSection(), 1);
}

// A click on a column header sorts in the core: one direction for the table, numbers as numbers.
TEST_F(ReportViewWidgetTest, HeaderClicksSortThroughTheCore) {
    // The sizes are 999, 1,024 and 4 KB. Compared as text, "1,024 KB" would stand lowest, below "4
    // KB" and "999 KB"; compared as numbers, large.dat is the largest.
    File("small.dat", 999 * 1024);
    File("large.dat", 1024 * 1024);
    File("tiny.dat", 4096);
    auto view = Scanned();
    QHeaderView* header = view->lvFiles()->horizontalHeader();
    auto click = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, 5));
    };
    click(4);  // Size: largest first
    EXPECT_EQ(Column(*view), (std::vector<std::string>{"large.dat", "small.dat", "tiny.dat"}));
    EXPECT_EQ(header->sortIndicatorSection(), 4);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    click(4);
    EXPECT_EQ(Column(*view), (std::vector<std::string>{"tiny.dat", "small.dat", "large.dat"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // The direction belongs to the table, not to the column: the click turns ascending into
    // descending although Name was not the sort column before. By name that gives tiny, small,
    // large, the same order as the one by size just before.
    click(0);  // Name, descending now
    EXPECT_EQ(Column(*view), (std::vector<std::string>{"tiny.dat", "small.dat", "large.dat"}));
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    // The selection follows its rows through a sort.
    view->Core().ReportList().SelectItem(0);  // tiny.dat
    click(4);
    const QModelIndexList selected = view->lvFiles()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].data().toString(), "tiny.dat");
    // Asked of the core too, so the view and the table must agree on the selected row.
    EXPECT_EQ(view->Core().ReportList().Text(*view->Core().ReportList().SelectedItem()),
              "tiny.dat");
}

// The selection is the same in the view and in the table, whichever side changes it.
TEST_F(ReportViewWidgetTest, SelectionIsMirroredBothWays) {
    for (const char* name : {"a", "b", "c", "d"}) {
        File(name, 1);
    }
    auto view = Scanned();
    QTableView* table = view->lvFiles();
    // visualRect is in viewport coordinates, which is what the clicks on the viewport need.
    auto rowRect = [&](int row) { return table->visualRect(table->model()->index(row, 0)); };
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowRect(0).center());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, rowRect(2).center());
    EXPECT_EQ(view->Core().ReportList().SelectedRows(), (std::vector<std::size_t>{0, 2}));
    // Shift extends from row 2, the last one clicked, to row 3 and keeps row 0 selected.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowRect(3).center());
    EXPECT_EQ(view->Core().ReportList().SelectedRows(), (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 3);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowRect(1).center());
    EXPECT_EQ(view->Core().ReportList().SelectedRows(), (std::vector<std::size_t>{1}));
    view->Core().ReportList().SelectItem(1);
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].row(), 1);
    // The current index has to follow too, as keyboard movement starts from it.
    EXPECT_EQ(table->currentIndex().row(), 1);
}

// A scan through the widget lets events through (rows appear while it runs) and stops at a
// cancel that arrives as a queued event.
TEST_F(ReportViewWidgetTest, AScanPumpsEventsAndStopsAtAQueuedCancel) {
    for (int i = 0; i < 50; ++i) {
        File("f" + std::to_string(i), 10);
    }
    auto view = Create();
    view->show();
    view->BuildView();
    int rowsSeenDuringScan = 0;
    QObject::connect(view->lvFiles()->model(), &QAbstractItemModel::rowsInserted, view.get(),
                     [&](const QModelIndex&, int, int last) {
                         // Rows inserted outside a scan do not count; last is zero-based, so last
                         // + 1 is the number of rows so far.
                         if (view->Core().IsScanning()) {
                             rowsSeenDuringScan = last + 1;
                         }
                     });
    view->ExecuteScan(QString::fromStdString(root));
    // Above zero only if rows reached the model while the scan was still running, not in one go
    // afterwards.
    EXPECT_GT(rowsSeenDuringScan, 0);

    // Queued, so the flag is not yet set when the scan starts. It gets set in time only if the
    // scan itself lets events through; otherwise all 50 files would be listed.
    QMetaObject::invokeMethod(
        view.get(), [&] { view->setCancelScan(true); }, Qt::QueuedConnection);
    view->ExecuteScan(QString::fromStdString(root));
    EXPECT_TRUE(view->pctStatus()->isVisible());
    EXPECT_EQ(view->lblStatus()->text().toStdString(), "Scan of " + root + " cancelled.");
    // The rows of the earlier scan are gone, and the list holds only what was added before the
    // cancel took effect.
    EXPECT_LT(view->lvFiles()->model()->rowCount(), 50);
    view->setCancelScan(false);  // the host's part
    view->ExecuteScan(QString::fromStdString(root));
    EXPECT_EQ(view->lvFiles()->model()->rowCount(), 50);
}

// A loaded report may hold any icon position: one outside the icon list shows the generic file
// icon, and the list is never grown to the size a file asks for.
TEST_F(ReportViewWidgetTest, IconPositionsOutsideTheIconListShowTheGenericIcon) {
    File("a.txt", 10);
    File("b.bin", 20);
    File("c.dat", 30);
    auto view = Scanned();
    const std::string saved = m_work + "/report.xml";
    view->SaveGridToFile(QString::fromStdString(saved));
    std::ifstream in(saved, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The largest signed 32-bit number, a negative one and one far past the end: growing the list
    // to fit the first would take over two billion entries.
    const char* const positions[] = {"2147483647", "-5", "1000000"};
    std::size_t at = 0;
    for (const char* position : positions) {
        at = text.find("<icon>", at);
        ASSERT_NE(at, std::string::npos);
        // Steps over the six characters of the tag, so the replacement starts at the number and
        // the next search goes on from here to the following record.
        at += 6;
        text.replace(at, text.find("</icon>", at) - at, position);
    }
    // The temporary stream closes at the end of the statement, so the whole text has been written
    // before the load opens the file.
    std::ofstream(saved, std::ios::binary | std::ios::trunc) << text;
    view->LoadFileToGrid(QString::fromStdString(saved));
    QAbstractItemModel* model = view->lvFiles()->model();
    ASSERT_EQ(model->rowCount(), 3);
    const QIcon generic = view->style()->standardIcon(QStyle::SP_FileIcon);
    for (int row = 0; row < 3; ++row) {
        const QIcon icon = model->data(model->index(row, 0), Qt::DecorationRole).value<QIcon>();
        ASSERT_FALSE(icon.isNull()) << positions[row];
        // QIcon has no comparison of its own, so both icons are drawn at 16 pixels and the images
        // compared.
        EXPECT_EQ(icon.pixmap(16).toImage(), generic.pixmap(16).toImage()) << positions[row];
    }
    EXPECT_FALSE(view->grab().isNull());  // every row drawn
}

}  // namespace
