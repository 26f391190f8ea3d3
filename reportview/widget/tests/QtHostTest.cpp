// The Qt host hooks: message boxes with the style's icon, buttons, default button and caption,
// answering with the button pressed; DoEvents letting Qt's events through at most every interval,
// DoEventsNow at once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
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

// Answers the next message box, recording the window that owns it.
void AnswerNextBox(QWidget** owner, bool* seen) {
    QTimer::singleShot(0, [owner, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        *seen = true;
        *owner = box->parentWidget();
        box->button(QMessageBox::Ok)->click();
    });
}

TEST(QtHostTest, MessageBoxIsOwnedByAWindowThatIsOpen) {
    enum class Named { Deleted, Closed, Open, None };
    const struct {
        const char* name;
        Named named;       // what became of the window the program named
        bool popupActive;  // a popup menu of the working window is the active window
        bool expectNamed;  // the named window owns the box, else the working window
    } cases[] = {
        {"named window deleted (the wizard after a first start)", Named::Deleted, false, false},
        {"named window closed", Named::Closed, false, false},
        {"named window open", Named::Open, false, true},
        {"nothing named", Named::None, false, false},
        {"a popup menu is active", Named::None, true, false},
    };
    for (const auto& c : cases) {
        quillet::QtHost host;
        QWidget working;
        working.setWindowTitle(QStringLiteral("working"));
        working.show();
        QApplication::setActiveWindow(&working);
        auto* named = new QWidget;
        named->show();
        host.SetParentWindow(named);
        switch (c.named) {
            case Named::Deleted:
                delete named;
                named = nullptr;
                break;
            case Named::Closed:
                named->close();
                break;
            case Named::None:
                host.SetParentWindow(nullptr);
                break;
            case Named::Open:
                break;
        }
        QMenu popup(&working);
        if (c.popupActive) {
            popup.addAction(QStringLiteral("&Delete"));
            popup.popup(working.mapToGlobal(QPoint(5, 5)));
            QApplication::setActiveWindow(&popup);
        }
        QWidget* owner = nullptr;
        bool seen = false;
        AnswerNextBox(&owner, &seen);
        EXPECT_EQ(host.MessageBox("text", mb::kOkOnly, ""), mb::kOk) << c.name;
        EXPECT_TRUE(seen) << c.name;
        QWidget* expected = c.expectNamed ? named : &working;
        EXPECT_EQ(owner, expected) << c.name;
        popup.hide();
        delete named;
    }
}

TEST(QtHostTest, OwnerDeletedWhileTheBoxIsUpEndsTheBoxCleanly) {
    quillet::QtHost host;
    auto* owner = new QWidget;
    owner->show();
    host.SetParentWindow(owner);
    QTimer::singleShot(0, [owner] {
        ASSERT_NE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), nullptr);
        delete owner;  // takes its child, the box, with it
    });
    // The box ended without a button: the answer of Escape.
    EXPECT_EQ(host.MessageBox("text", mb::kYesNo, ""), mb::kNo);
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

// The scan's waiting loop keeps its own pace (EventInterval, the host's interval): DoEventsNow lets
// the events through at its first call, whatever the interval.
TEST(QtHostTest, DoEventsNowLetsEventsThroughAtOnceAndTheIntervalIsTheScansPace) {
    quillet::QtHost host;
    EXPECT_EQ(host.EventInterval(), 20);
    host.SetInterval(3600 * 1000);
    EXPECT_EQ(host.EventInterval(), 3600 * 1000);
    int delivered = 0;
    QTimer::singleShot(0, [&] { ++delivered; });
    host.DoEventsNow();
    EXPECT_EQ(delivered, 1);
    // It also starts the interval of DoEvents again.
    QTimer::singleShot(0, [&] { ++delivered; });
    for (int i = 0; i < 1000; ++i) {
        host.DoEvents();
    }
    EXPECT_EQ(delivered, 1);
}

}  // namespace
