// "What deleting would free" in the Properties dialog (offscreen): the figures of the measure as
// the core words them, and a measure that the dialog's closing or the Stop button cancels while
// the events are pumped, including a dialog deleted in the middle of it.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <functional>

#include "WidgetTestSupport.h"
#include "platform/FreedSpace.h"
#include "reportview/core/FreedSpaceText.h"
#include "reportview/widget/FilePropertiesDialog.h"
#include "reportview/widget/FreedSpaceSection.h"

namespace {

namespace fs = std::filesystem;

// Runs `action` at the measure's first event pass.
struct ActingHost : quillet::testing::TestHost {
    std::function<void()> action;
    void DoEvents() override {
        if (auto run = std::exchange(action, nullptr)) {
            run();
        }
        TestHost::DoEvents();
    }
};

class FreedSpaceSectionTest : public quillet::testing::WidgetTest {
  protected:
    void SetUp() override {
        WidgetTest::SetUp();
        platform::SetHost(&acting);
        File("item/a.txt", 3000);
        File("item/sub/b.txt", 9000);
        fs::create_hard_link(root + "/item/sub/b.txt", root + "/b-elsewhere.txt");
    }
    ActingHost acting;
};

TEST_F(FreedSpaceSectionTest, TheDialogShowsTheThreeFiguresOfTheItem) {
    const std::string item = root + "/item";
    quillet::FilePropertiesDialog dialog(QString::fromStdString(item));
    dialog.show();
    auto* section = dialog.findChild<quillet::FreedSpaceSection*>();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->Value("Freed if deleted:"), "Measuring...");
    section->Measure();
    EXPECT_FALSE(section->Measuring());
    const auto lines = quillet::FreedSpaceLines(platform::MeasureFreedSpace(item));
    EXPECT_EQ(section->Value("Size:").toStdString(), "12,000 bytes (11.7 KiB)");
    EXPECT_EQ(section->Value("Size on disk:").toStdString(), lines[1].value);
    EXPECT_EQ(section->Value("Freed if deleted:").toStdString(), lines[2].value);
    EXPECT_EQ(section->Note().toStdString(),
              "(1 file has hard links outside it and would not be freed)");
    // The dialog's own rows are still found by their labels.
    EXPECT_EQ(dialog.Value("Name:"), "item");
}

// The folder's size at the top of the dialog and under "What deleting would free" are one
// measure: symbolic links and a second name inside count alike in both.
TEST_F(FreedSpaceSectionTest, AFoldersSizeIsTheSameInBothPlaces) {
    const std::string item = root + "/item";
    fs::create_symlink("a-target-name-of-many-bytes-that-a-link-would-count.txt", item + "/link");
    fs::create_hard_link(item + "/a.txt", item + "/sub/a-again.txt");
    quillet::FilePropertiesDialog dialog(QString::fromStdString(item));
    dialog.show();
    auto* section = dialog.findChild<quillet::FreedSpaceSection*>();
    ASSERT_NE(section, nullptr);
    section->Measure();
    // "11.7 KiB (12,000 bytes)" above, "12,000 bytes (11.7 KiB)" below: the same bytes.
    const QRegularExpression bytes(QStringLiteral("([0-9,]+) bytes"));
    const QString top = bytes.match(dialog.Value("Size:")).captured(1);
    const QString below = bytes.match(section->Value("Size:")).captured(1);
    EXPECT_EQ(top.toStdString(), "12,000") << dialog.Value("Size:").toStdString();
    EXPECT_EQ(top.toStdString(), below.toStdString());
    EXPECT_EQ(bytes.match(dialog.Value("Size on disk:")).captured(1).toStdString(),
              bytes.match(section->Value("Size on disk:")).captured(1).toStdString());
}

TEST_F(FreedSpaceSectionTest, StopOrClosingTheDialogCancelsAndShowsNoFigures) {
    const std::string item = root + "/item";
    const struct {
        const char* what;
        std::function<void(quillet::FilePropertiesDialog&)> act;
    } cases[] = {
        {"Stop",
         [](auto& dialog) {
             QTest::mouseClick(dialog.template findChild<QPushButton*>("freed:stop"),
                               Qt::LeftButton);
         }},
        {"closing", [](auto& dialog) { dialog.close(); }},
    };
    for (const auto& test : cases) {
        quillet::FilePropertiesDialog dialog(QString::fromStdString(item));
        dialog.show();
        auto* section = dialog.findChild<quillet::FreedSpaceSection*>();
        ASSERT_NE(section, nullptr);
        acting.action = [&] { test.act(dialog); };
        section->Measure();
        EXPECT_EQ(acting.action, nullptr) << test.what << ": the events were pumped";
        EXPECT_EQ(section->Value("Size:"), "Stopped") << test.what;
        EXPECT_EQ(section->Value("Freed if deleted:"), "Stopped") << test.what;
        EXPECT_EQ(section->Note(), "") << test.what;
    }
}

TEST_F(FreedSpaceSectionTest, ADialogDeletedWhileMeasuringEndsTheMeasure) {
    auto* dialog = new quillet::FilePropertiesDialog(QString::fromStdString(root + "/item"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    QPointer<quillet::FreedSpaceSection> section = dialog->findChild<quillet::FreedSpaceSection*>();
    ASSERT_FALSE(section.isNull());
    int passes = 0;
    acting.action = [&] {
        delete dialog;  // as a deferred delete would, while the measure is on the stack
        ++passes;
    };
    section->Measure();
    EXPECT_EQ(passes, 1);
    EXPECT_TRUE(section.isNull());
}

}  // namespace
