// The error dialog on the offscreen platform: its sizes in both states, the icon, the report text,
// Execute through the dialog, Print to a PDF file read back with pdftotext and pdffonts.
#include "common/widget/frmErrorObject.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <QtCore/QTimer>
#include <QtGui/QPdfWriter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/clsError.h"
#include "platform/DataFiles.h"
#include "platform/Error.h"
#include "platform/Host.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"

namespace {

using tarnwell::clsError;
using tarnwell::frmErrorObject;

// Gathers what the command writes to standard output, block by block, until fread returns 0. The
// exit status is dropped and a pipe that cannot be opened gives an empty string, so a tool that is
// not installed shows up as a failed text search in the calling test.
std::string RunCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, read);
        }
        ::pclose(pipe);
    }
    return output;
}

// One pixel of the screen in twips: the tolerance of every size check.
double Pixel(const frmErrorObject& dialog) {
    // At 96 dpi a pixel is 1440 / 96 = 15 twips, so the tolerance is 15.01; the extra 0.01 keeps a
    // difference of exactly one pixel from failing through floating-point rounding.
    return 1440.0 / dialog.logicalDpiY() + 0.01;
}

// Saves a picture of the dialog when DUNMERE_GRAB_DIR names a folder (for looking at it).
void Grab(QWidget& widget, const char* name) {
    if (const char* folder = std::getenv("DUNMERE_GRAB_DIR")) {
        // The result of save is not checked, so a folder that cannot be written to does not fail
        // the test.
        widget.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
    }
}

// Sets no error type, and the icon test relies on that: this error must show no picture until
// nErrorType is called.
clsError SampleError() {
    clsError error;
    // As a signed 32-bit value 0x80040009 is 2147745801 - 4294967296 = -2147221495, the number the
    // tests look for in the report text.
    error.Create(static_cast<std::int32_t>(0x80040009), "Unable to open the registry key",
                 "TarnwellCom.clsRegistry", "support@tarnwell.example", "+44 20 7946 0000",
                 "+44 20 7946 0001", "Ada Byron");
    return error;
}

// The presenter, the printer factory and the host are set for the whole process, so TearDown puts
// each back. Otherwise a later test could reach a RecordingHost that lived on the stack of a
// finished one.
class frmErrorObjectTest : public ::testing::Test {
  protected:
    void SetUp() override { tarnwell::InstallErrorDialog(); }
    void TearDown() override {
        tarnwell::SetErrorDialogPresenter(nullptr);
        frmErrorObject::SetPrinterFactory(nullptr);
        platform::SetHost(nullptr);
    }

    // Runs `inspect` on the dialog once Execute has shown it, then closes it with OK.
    static void WhenShown(std::function<void(frmErrorObject&)> inspect, bool* seen) {
        // Must be queued before Execute, which blocks in the modal dialog: the timer fires from
        // that dialog's own event loop. The lambda holds a copy of `inspect` because it runs after
        // WhenShown has returned, while the flag behind `seen` has to outlive the timer.
        QTimer::singleShot(0, [inspect, seen] {
            auto* dialog = qobject_cast<frmErrorObject*>(QApplication::activeModalWidget());
            // Without a frmErrorObject as the active modal window `seen` stays false, which is how
            // the caller learns that no dialog came up.
            if (dialog == nullptr) {
                return;
            }
            *seen = true;
            inspect(*dialog);
            // Ends the modal loop; without this click Execute would not return and the test would
            // hang.
            dialog->cmdOK->click();
        });
    }
};

TEST_F(frmErrorObjectTest, OpensCollapsedAtItsSizeWithTheControlsInPlace) {
    frmErrorObject dialog;
    dialog.Load(SampleError().DialogContent());
    dialog.show();
    const double px = Pixel(dialog);
    EXPECT_NEAR(dialog.ToTwips(dialog.width()), 6270, px);
    // The button row ends at 1155 + 435 = 1590 twips, which leaves 15 twips below it, one pixel at
    // 96 dpi.
    EXPECT_NEAR(dialog.ToTwips(dialog.height()), 1605, px);
    EXPECT_TRUE(dialog.windowTitle().isEmpty());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    const struct {
        QWidget* control;
        double left, top, width, height;
    } places[] = {
        {dialog.lblErrorMessage, 105, 105, 6105, 960}, {dialog.imgMessageType, 210, 210, 480, 480},
        {dialog.lblText, 840, 210, 5160, 750},         {dialog.cmdOK, 105, 1155, 1065, 435},
        {dialog.cmdPrint, 1365, 1155, 1065, 435},      {dialog.cmdDetails, 5145, 1155, 1065, 435}};
    for (const auto& p : places) {
        const QRect g = p.control->geometry();
        EXPECT_NEAR(dialog.ToTwips(g.x()), p.left, px) << p.control->objectName().toStdString();
        EXPECT_NEAR(dialog.ToTwips(g.y()), p.top, px);
        EXPECT_NEAR(dialog.ToTwips(g.width()), p.width, px);
        EXPECT_NEAR(dialog.ToTwips(g.height()), p.height, px);
    }
    EXPECT_FALSE(dialog.cmdPrint->isVisible());
    EXPECT_EQ(dialog.cmdOK->text(), "&OK");
    EXPECT_EQ(dialog.cmdDetails->text(), "&Details >>");
    EXPECT_EQ(dialog.lblText->text().toStdString(), SampleError().ReportText());
    EXPECT_NE(dialog.lblText->text().indexOf("Error Number: -2147221495\n"), -1);
    Grab(dialog, "error-dialog-collapsed");
}

TEST_F(frmErrorObjectTest, DetailsExpandsAndHideCollapsesWithButtonsAndLabelsMoved) {
    frmErrorObject dialog;
    dialog.Load(SampleError().DialogContent());
    dialog.show();
    const double px = Pixel(dialog);
    struct State {
        const char* caption;
        double outerHeight;
        double factor;
    };
    // Two full rounds, so a size that drifts from one click to the next is caught. Heights here
    // include the window frame, unlike the 1605 of the opening size. The factor is the share of
    // the height of lblErrorMessage that lblText takes.
    const State states[] = {{"<< &Hide", 5000, 0.95},
                            {"&Details >>", 2010, 0.7},
                            {"<< &Hide", 5000, 0.95},
                            {"&Details >>", 2010, 0.7}};
    int step = 0;
    for (const State& state : states) {
        dialog.cmdDetails->click();
        SCOPED_TRACE(step++);
        EXPECT_EQ(dialog.cmdDetails->text(), state.caption);
        EXPECT_NEAR(dialog.OuterHeightTwips(), state.outerHeight, px);
        const int inner = dialog.height();
        // QRect::bottom() is y + height - 1, so adding 1 gives the first row below the button,
        // which must be the inner height: the button touches the lower edge.
        EXPECT_EQ(dialog.cmdOK->geometry().bottom() + 1, inner);
        EXPECT_EQ(dialog.cmdDetails->geometry().bottom() + 1, inner);
        EXPECT_TRUE(dialog.cmdPrint->isVisibleTo(&dialog));
        // The message frame ends half a button height above the buttons. With 5000 twips inside,
        // Details starts at 5000 - 435 = 4565, the frame is 4565 - 217.5 = 4347.5 high and the
        // text 0.95 of that, about 4130.
        const double message = dialog.ToTwips(dialog.cmdDetails->y()) -
                               dialog.ToTwips(dialog.cmdDetails->height()) / 2;
        EXPECT_NEAR(dialog.ToTwips(dialog.lblErrorMessage->height()), message, px);
        EXPECT_NEAR(dialog.ToTwips(dialog.lblText->height()), message * state.factor, px);
        if (state.factor > 0.9) {
            EXPECT_EQ(dialog.cmdPrint->geometry().bottom() + 1, inner);
            Grab(dialog, "error-dialog-expanded");
        } else {
            // Collapsed again: Print exists but lies below the visible area.
            EXPECT_GE(dialog.cmdPrint->y(), inner);
        }
    }
}

TEST_F(frmErrorObjectTest, IconOfTheTypeAndNoIconForTypeZero) {
    clsError error = SampleError();
    frmErrorObject plain;
    plain.Load(error.DialogContent());
    EXPECT_TRUE(plain.imgMessageType->pixmap().isNull());

    // One error object is given each type in turn, but every round builds a new dialog, so a
    // picture left from the round before cannot hide a failed load.
    for (const auto type : {tarnwell::ErrorType, tarnwell::ExclamationType, tarnwell::QuestionType,
                            tarnwell::InformationType}) {
        error.nErrorType(type);
        frmErrorObject dialog;
        dialog.Load(error.DialogContent());
        const QPixmap icon = dialog.imgMessageType->pixmap();
        // Stops the test here, since the size of a null pixmap would say nothing about the icon.
        ASSERT_FALSE(icon.isNull()) << clsError::IconFileName(type);
        EXPECT_EQ(icon.size(), QSize(32, 32));
        if (type == tarnwell::ErrorType) {
            dialog.show();
            Grab(dialog, "error-dialog-stop");
        }
    }
}

// The first dialog is closed while expanded; the second must still open collapsed and without
// Print, which shows that no state passes from one Execute to the next.
TEST_F(frmErrorObjectTest, ExecuteShowsANewCollapsedDialogEachTimeAndOkClosesIt) {
    clsError error = SampleError();
    error.nErrorType(tarnwell::ExclamationType);
    bool seen = false;
    WhenShown(
        [&](frmErrorObject& dialog) {
            EXPECT_EQ(dialog.lblText->text().toStdString(), error.ReportText());
            EXPECT_FALSE(dialog.imgMessageType->pixmap().isNull());
            dialog.cmdDetails->click();  // leave it expanded
        },
        &seen);
    error.Execute();
    EXPECT_TRUE(seen);

    // Cleared so that the second check cannot pass on the result of the first dialog.
    seen = false;
    WhenShown(
        [&](frmErrorObject& dialog) {
            EXPECT_EQ(dialog.cmdDetails->text(), "&Details >>");
            EXPECT_NEAR(dialog.ToTwips(dialog.height()), 1605, Pixel(dialog));
            EXPECT_FALSE(dialog.cmdPrint->isVisibleTo(&dialog));
        },
        &seen);
    error.Execute();
    EXPECT_TRUE(seen);
}

TEST_F(frmErrorObjectTest, IconFileThatIsMissingOrNoPictureRaisesFiftyThree) {
    const dunmere::testing::TempTree temp("dunmere-icons");
    const std::string& folder = temp.Root();
    // Copied into a string because the pointer from getenv may no longer hold after setenv changes
    // the variable.
    const std::string saved =
        std::getenv("DUNMERE_DATA_DIR") ? std::getenv("DUNMERE_DATA_DIR") : "";
    ::setenv("DUNMERE_DATA_DIR", folder.c_str(), 1);
    clsError error = SampleError();
    error.nErrorType(tarnwell::InformationType);
    bool seen = false;
    WhenShown([](frmErrorObject&) {}, &seen);
    // The first round runs before the icon file is written and the second after it, so both ways
    // of failing must raise the same number.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            error.Execute();
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Number(), 53u);
        }
        // Second attempt: a file that is there but holds no picture.
        std::ofstream(folder + "/W95MBX04.ICO") << "not an icon";
    }
    // Execute raised before any dialog ran the event loop, so the timer is still queued. Running
    // it now would reveal a dialog left open, and keeps it from firing inside the dialog of a
    // later test.
    QApplication::processEvents();
    EXPECT_FALSE(seen);
    ::setenv("DUNMERE_DATA_DIR", saved.c_str(), 1);
}

TEST_F(frmErrorObjectTest, PrintPrintsTheReportTextInArialTwelvePoints) {
    const dunmere::testing::TempTree temp("dunmere-print");
    const std::string& folder = temp.Root();
    const std::string pdf = folder + "/error.pdf";
    // The path is captured by value, since the factory is stored and called later by Print.
    frmErrorObject::SetPrinterFactory([pdf] {
        auto writer = std::make_unique<QPdfWriter>(QString::fromStdString(pdf));
        writer->setPageSize(QPageSize(QPageSize::A4));
        return std::unique_ptr<QPagedPaintDevice>(std::move(writer));
    });
    frmErrorObject dialog;
    dialog.Load(SampleError().DialogContent());
    dialog.show();
    dialog.cmdDetails->click();
    // click() runs its handler before it returns, so the PDF is finished when pdftotext opens it.
    dialog.cmdPrint->click();

    const std::string text = RunCommand("pdftotext -layout '" + pdf + "' -");
    for (const char* line : {"Error Number: -2147221495", "Error Source: TarnwellCom.clsRegistry",
                             "User Name: Ada Byron", "Tarnwell Support Information:",
                             "and fax the page to: +44 20 7946 0000"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
    EXPECT_NE(text.find(std::string(49, '_')), std::string::npos);
    const std::string fonts = RunCommand("pdffonts '" + pdf + "'");
    // Arial is often not installed; Liberation Sans and Arimo have the same metrics and are
    // accepted in its place.
    EXPECT_TRUE(fonts.find("Arial") != std::string::npos ||
                fonts.find("LiberationSans") != std::string::npos ||
                fonts.find("Arimo") != std::string::npos)
        << fonts;
    // The line feed after the 1 keeps a count such as 10 from matching.
    EXPECT_NE(RunCommand("pdfinfo '" + pdf + "'").find("Pages:           1\n"), std::string::npos);
}

TEST_F(frmErrorObjectTest, PrintWithoutAPrinterSaysSo) {
    dunmere::testing::RecordingHost host;
    host.answer = platform::mb::kOk;
    platform::SetHost(&host);
    frmErrorObject::SetPrinterFactory([] {
        // A PDF writer on a file that cannot be made: the printer cannot start.
        return std::unique_ptr<QPagedPaintDevice>(
            std::make_unique<QPdfWriter>(QStringLiteral("/no/such/folder/x.pdf")));
    });
    frmErrorObject dialog;
    // click() needs an enabled button but not a visible one, so the dialog is neither loaded nor
    // shown.
    dialog.cmdPrint->click();
    // Must stop the test when no box was recorded, because the next line reads the first one.
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_NE(host.boxes[0].text.find("could not be printed"), std::string::npos);
}

}  // namespace
