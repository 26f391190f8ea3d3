/*
 * Builds the about dialog over a settings store that each test fills, then reads the dialog's own
 * widgets. One test walks a table of stored and missing values and compares caption, heading and
 * company line. The other shows the box over a visible owner window and checks its size, flags,
 * position, buttons and closing. The store has to be filled before the dialog is constructed,
 * because the texts are expected right after construction with no further call.
 */
#include "analyst/help/frmAbout.h"

#include <gtest/gtest.h>

#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>

#include "analyst/help/tests/Grab.h"
#include "analyst/help/tests/TestStore.h"

namespace {

using testsupport::kProductKey;
using testsupport::TestStore;

TEST(frmAboutTest, ShowsTheStoredVersionAndCompany) {
    struct Case {
        const char* what;
        const char* version;  // nullptr: not stored
        const char* company;
        const char* caption;
        const char* heading;
        const char* companyLine;
    };
    // A missing version leaves the fixed text with its trailing space, and a missing company
    // leaves an empty line. The last case has a leading space in the version, so two spaces are
    // expected in a row.
    const Case cases[] = {
        {"both stored", "2.1.0", "Tarnwell", "Dunmere Analyst 2.1.0",
         "Dunmere Analyst TM version 2.1.0", "Tarnwell"},
        {"no version", nullptr, "Tarnwell", "Dunmere Analyst ", "Dunmere Analyst TM version ",
         "Tarnwell"},
        {"no company", "0.1.0", nullptr, "Dunmere Analyst 0.1.0",
         "Dunmere Analyst TM version 0.1.0", ""},
        {"neither", nullptr, nullptr, "Dunmere Analyst ", "Dunmere Analyst TM version ", ""},
        {"texts kept as stored", " 3 beta <b>", "A & B", "Dunmere Analyst  3 beta <b>",
         "Dunmere Analyst TM version  3 beta <b>", "A & B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestStore store;
        // The key is made even when neither value is stored, so that case covers a key without
        // values.
        store.MakeKey(kProductKey);
        if (c.version) {
            store.SetText(kProductKey, "Version", c.version);
        }
        if (c.company) {
            store.SetText(kProductKey, "Company", c.company);
        }
        frmAbout box(nullptr);
        EXPECT_EQ(box.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(box.lblTitle->text(), QString::fromUtf8(c.heading));
        EXPECT_EQ(box.lblCompany->text(), QString::fromUtf8(c.companyLine));
        // With QLabel's default automatic format, "<b>" could be taken as markup. The label's
        // text() returns the raw string either way, so the format needs its own check.
        EXPECT_EQ(box.lblTitle->textFormat(), Qt::PlainText);
    }
}

TEST(frmAboutTest, IsAFixedDialogCentredOnItsOwner) {
    TestStore store;
    store.SetText(kProductKey, "Version", "0.1.0");
    store.SetText(kProductKey, "Company", "Tarnwell");
    QMainWindow owner;
    owner.setGeometry(100, 80, 900, 600);
    owner.show();
    frmAbout box(&owner);
    box.show();
    QApplication::processEvents();

    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    const Qt::WindowFlags flags = box.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // The mask drops the hint bits, leaving the window type to be compared as a whole.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_EQ(box.parentWidget(), &owner);  // belongs to the owner: no task-bar entry of its own
    // Halving odd sizes rounds, so the centres may differ slightly: one pixel off on both axes
    // gives 2 and still passes.
    EXPECT_LE((box.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);

    EXPECT_TRUE(box.frInfo->isVisible());
    EXPECT_FALSE(box.picLogo->pixmap().isNull());
    EXPECT_EQ(box.cmdOK->text(), "OK");
    EXPECT_EQ(box.cmdSysInfo->text(), "&System Info...");
    EXPECT_EQ(box.cmdHelp->text(), "&Help");
    EXPECT_TRUE(box.cmdOK->isDefault());

    testsupport::SaveGrab(&box, QStringLiteral("frmAbout"));

    // OK is the cancel button too: Escape closes the box.
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(box.isVisible());
    box.show();
    QTest::mouseClick(box.cmdOK, Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

}  // namespace
