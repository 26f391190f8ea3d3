// The Qt host hooks: message boxes with the style's icon, buttons, default button and caption,
// answering with the button pressed; DoEvents letting Qt's events through at most every interval.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/Host.h"
#include "reportview/widget/QtHost.h"

namespace {

namespace mb = platform::mb;

TEST(QtHostTest, MessageBoxShowsTheStyleAndReturnsTheAnswer) {
    const struct {
        int style;
        std::string caption;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::StandardButton press;
        int answer;
        QString title;
    } cases[] = {
        {mb::kOkOnly | mb::kInformation, "Quillet", QMessageBox::Information, QMessageBox::Ok,
         QMessageBox::Ok, QMessageBox::Ok, mb::kOk, "Quillet"},
        {mb::kYesNo | mb::kQuestion, "Full drive scan...", QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No, mb::kNo,
         "Full drive scan..."},
        {mb::kYesNo | mb::kQuestion | 256, "", QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Yes, mb::kYes,
         "Dunmere Analyst"},
        {mb::kYesNoCancel | mb::kExclamation | 512, "", QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel,
         QMessageBox::Cancel, mb::kCancel, "Dunmere Analyst"},
        {mb::kOkCancel | mb::kCritical, "x", QMessageBox::Critical,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Ok, mb::kOk, "x"},
    };
    quillet::QtHost host;
    for (const auto& c : cases) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_EQ(box->icon(), c.icon) << c.style;
            EXPECT_EQ(box->standardButtons(), c.buttons) << c.style;
            EXPECT_EQ(box->defaultButton(), box->button(c.defaultButton)) << c.style;
            EXPECT_EQ(box->windowTitle(), c.title);
            EXPECT_EQ(box->text(), "the text");
            box->button(c.press)->click();
        });
        EXPECT_EQ(host.MessageBox("the text", c.style, c.caption), c.answer) << c.style;
        EXPECT_TRUE(seen);
    }
}

TEST(QtHostTest, DoEventsLetsEventsThroughOnlyOnceTheIntervalHasPassed) {
    quillet::QtHost host;
    int delivered = 0;
    QTimer::singleShot(0, [&] { ++delivered; });
    // An interval that cannot pass during the test: no call processes events.
    host.SetInterval(3600 * 1000);
    for (int i = 0; i < 1000; ++i) {
        host.DoEvents();
    }
    EXPECT_EQ(delivered, 0);
    // An interval that has passed: the clock is looked at within 16 calls and events go through.
    host.SetInterval(0);
    for (int i = 0; i < 16; ++i) {
        host.DoEvents();
    }
    EXPECT_EQ(delivered, 1);
}

}  // namespace
