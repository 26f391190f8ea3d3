#pragma once
// Test support for the report control on screen: a Qt host that pumps at every call and records
// message boxes, and a fixture with a temporary tree and a control made by name.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Formats.h"
#include "platform/Host.h"
#include "reportview/widget/ControlFactory.h"
#include "reportview/widget/QtHost.h"
#include "reportview/widget/ReportViewWidget.h"

namespace quillet::testing {

struct TestHost : quillet::QtHost {
    TestHost() { SetInterval(0); }
    int MessageBox(const std::string& text, int style, const std::string& caption) override {
        messages.push_back(caption + "|" + text + "|" + std::to_string(style));
        return answer;
    }
    std::vector<std::string> messages;
    int answer = platform::mb::kYes;
};

class WidgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        char pattern[] = "/tmp/dunmere-widget-XXXXXX";
        m_work = ::mkdtemp(pattern);
        root = m_work + "/tree";
        std::filesystem::create_directories(root);
        platform::SetHost(&host);
    }
    void TearDown() override {
        platform::SetHost(nullptr);
        std::filesystem::remove_all(m_work);
    }
    void File(const std::string& relative, std::uintmax_t size) {
        const std::string path = root + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path).put('x');
        std::filesystem::resize_file(path, size);
    }
    std::unique_ptr<quillet::ReportViewWidget> Create() {
        QWidget* control = quillet::CreateControl("Quillet.ReportView");
        auto* view = qobject_cast<quillet::ReportViewWidget*>(control);
        EXPECT_NE(view, nullptr);
        return std::unique_ptr<quillet::ReportViewWidget>(view);
    }
    // A control made by name, built, shown at 1000 x 600 and scanned over the tree.
    std::unique_ptr<quillet::ReportViewWidget> Scanned() {
        auto view = Create();
        view->resize(1000, 600);
        view->show();
        view->BuildView();
        view->ExecuteScan(QString::fromStdString(root));
        return view;
    }
    // The text of column `column` of every row, in view order.
    static std::vector<std::string> Column(const quillet::ReportViewWidget& view, int column = 0) {
        std::vector<std::string> texts;
        QAbstractItemModel* model = view.lvFiles()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            texts.push_back(model->index(row, column).data().toString().toStdString());
        }
        return texts;
    }
    static int RowOf(const quillet::ReportViewWidget& view, const std::string& name) {
        const std::vector<std::string> names = Column(view);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                return static_cast<int>(i);
            }
        }
        ADD_FAILURE() << "no row " << name;
        return -1;
    }

    std::string m_work;
    std::string root;
    TestHost host;
};

}  // namespace quillet::testing
