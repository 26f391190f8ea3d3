// The report control on screen (offscreen): created by name, laid out in twips, the models over the
// core's tables, a scan through the widget with events pumped, header clicks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "platform/Formats.h"
#include "platform/Host.h"
#include "reportview/widget/ControlFactory.h"
#include "reportview/widget/QtHost.h"
#include "reportview/widget/ReportTableModel.h"
#include "reportview/widget/ReportViewWidget.h"

namespace {

namespace fs = std::filesystem;
using quillet::ReportViewWidget;

// A QtHost that pumps at every call and records message boxes instead of showing them.
struct TestHost : quillet::QtHost {
    TestHost() { SetInterval(0); }
    int MessageBox(const std::string& text, int style, const std::string& caption) override {
        messages.push_back(caption + "|" + text + "|" + std::to_string(style));
        return answer;
    }
    std::vector<std::string> messages;
    int answer = platform::mb::kYes;
};

class ReportViewWidgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        char pattern[] = "/tmp/dunmere-widget-XXXXXX";
        m_work = ::mkdtemp(pattern);
        root = m_work + "/tree";
        fs::create_directories(root);
        platform::SetHost(&host);
    }
    void TearDown() override {
        platform::SetHost(nullptr);
        fs::remove_all(m_work);
    }
    void File(const std::string& relative, std::uintmax_t size) {
        const std::string path = root + "/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path).put('x');
        fs::resize_file(path, size);
    }
    std::unique_ptr<ReportViewWidget> Create() {
        QWidget* control = quillet::CreateControl("Quillet.ReportView");
        auto* view = qobject_cast<ReportViewWidget*>(control);
        EXPECT_NE(view, nullptr);
        return std::unique_ptr<ReportViewWidget>(view);
    }
    // The model's rows: text of column `column` in view order.
    static std::vector<std::string> Column(const ReportViewWidget& view, int column) {
        std::vector<std::string> texts;
        QAbstractItemModel* model = view.lvFiles()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            texts.push_back(model->index(row, column).data().toString().toStdString());
        }
        return texts;
    }

    std::string m_work;
    std::string root;
    TestHost host;
};

TEST_F(ReportViewWidgetTest, CreatedByNameOnlyForTheReportView) {
    auto view = Create();
    EXPECT_EQ(quillet::CreateControl("Quillet.Other"), nullptr);
    EXPECT_EQ(quillet::CreateControl(""), nullptr);
    EXPECT_STREQ(view->metaObject()->classInfo(view->metaObject()->indexOfClassInfo("ControlName"))
                     .value(),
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
    const QByteArray target = qgetenv("DUNMERE_WIDGET_GRAB");
    const QByteArray folder = qgetenv("DUNMERE_WIDGET_GRAB_FOLDER");
    auto view = Create();
    view->resize(1000, 560);
    view->show();
    view->BuildView();
    view->ExecuteScan(folder.isEmpty() ? QString::fromStdString(m_work) : QString(folder));
    QApplication::processEvents();
    const QImage image = view->grab().toImage();
    EXPECT_EQ(image.size(), QSize(1000, 560) * view->devicePixelRatio());
    if (!target.isEmpty()) {
        image.save(QString::fromLocal8Bit(target));
    }
}

}  // namespace
