/*
 * Builds the wizard window and runs it through its steps. The pages are frames stacked in one grid
 * cell, with the current step held in a counter; the handlers hide one frame and show the next.
 * Next moves the counter up and, on the last step, hands the folder selected in the tree to the
 * main window for scanning, then closes the wizard. Back lowers the counter or leaves the About
 * page, which never changes it. A flag set for the length of a scan blocks both a second scan and
 * closing.
 */
#include "analyst/frmScanWizard.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <exception>
#include <variant>

#include "analyst/FolderTree.h"
#include "analyst/Startup.h"
#include "analyst/WizardScanTarget.h"
#include "analyst/help/Help.h"
#include "analyst/help/frmAbout.h"
#include "common/clsRegistry.h"
#include "platform/DataFiles.h"
#include "platform/Error.h"
#include "platform/Host.h"

namespace {

// Serves both as the application key for the stored "Wizard" value and as the title of the error
// boxes, so changing it also changes where the setting is looked up.
constexpr const char* kProduct = "Dunmere Analyst";

// Scales the widget's own font, so headings follow the user's font size: 10 pt becomes 13 pt bold.
QFont HeadingFont(const QWidget* widget) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    return font;
}

// Plain text format matters for the folder label: a path containing characters that look like
// markup is shown literally.
QLabel* NewText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Load

frmScanWizard::frmScanWizard(MainWindowSource mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      m_mainWindow(std::move(mainWindow)) {
    setObjectName(QStringLiteral("frmScanWizard"));
    // The window deletes itself after closing, so it has to be made with new, and its pointer must
    // not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Must come first: the control pointers used below are null until this has run.
    CreateControls();

    // 1. The step counters (the settings object is made for each use).
    m_nStep = 1;
    // Has to match the frames named frScan1 to frScan3. Reaching this number is what turns Next
    // into Scan.
    m_nStepCount = 3;
    // 2. The check box from the stored "Wizard". It starts checked, so any stored value other than
    //    "Yes" unchecks it, and that change is stored at once as "No".
    chkWizard->setChecked(true);
    // Connected only after the box was checked above. Connected earlier, that first change would
    // store "Yes" before the value is read, and a stored "No" would be lost.
    connect(chkWizard, &QCheckBox::toggled, this, &frmScanWizard::chkWizard_Click);
    const tarnwell::RegistryValue stored = tarnwell::clsRegistry().getKeyValue(kProduct, "Wizard");
    // Gives null when the stored value is not a string, which then counts as not "Yes". With "Yes"
    // the box does not change, so no signal comes and nothing is written.
    const auto* text = std::get_if<std::string>(&stored);
    chkWizard->setChecked(text != nullptr && *text == "Yes");
    // 3. Caption, picture, "< &Back" disabled.
    setWindowTitle(QStringLiteral("Dunmere Analyst Wizard"));
    const QPixmap picture(QString::fromStdString(platform::DataFilePath("Dunmere_in_Program.JPG")));
    imgPicture->setPixmap(picture);
    cmdBack->setEnabled(false);
    // 4. Step 1, centred on the screen, shown.
    ShowStep(1, true);
    // Layouts skip hidden frames, so the size hint reflects step 1 alone; the 600 by 360 minimum
    // applies when that hint is smaller.
    setFixedSize(sizeHint().expandedTo(QSize(600, 360)));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Needs the final size set above. On a 1920 by 1080 screen at 0,0 a 600 by 360 window goes
        // to (1920 - 600) / 2 = 660 and (1080 - 360) / 2 = 360. Adding the area's origin keeps
        // this right for a screen that does not start at 0,0.
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    show();
}

frmScanWizard::~frmScanWizard() = default;

// Makes a hidden page with its heading. The name must be "frScan" plus the step number, because
// StepFrame finds the page by that name.
QFrame* frmScanWizard::NewStepFrame(const char* name, const QString& heading) {
    auto* frame = new QFrame(this);
    frame->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(heading, frame);
    // A QLabel is itself a QFrame, so a heading carrying the frame's own name could also match
    // StepFrame's search. The suffix keeps the two apart.
    title->setObjectName(QString::fromLatin1(name) + QStringLiteral("Heading"));
    title->setFont(HeadingFont(this));
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    layout->addSpacing(8);
    frame->setVisible(false);
    return frame;
}

// Creates every page and button once. Later steps only show, hide, enable or relabel them, so
// nothing the user chose is lost when moving back and forth.
void frmScanWizard::CreateControls() {
    imgPicture = new QLabel(this);
    imgPicture->setObjectName(QStringLiteral("imgPicture"));
    imgPicture->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    imgPicture->setFixedWidth(164);

    // Step 1: whether to use the wizard at all.
    frScan1 = NewStepFrame("frScan1", QStringLiteral("Would you like to use the Wizard?"));
    lblStep1 = NewText(QStringLiteral("Select one of the two options below to scan your folders. "
                                      "Uncheck the box at the bottom of the window to disable the "
                                      "wizard in the future."),
                       frScan1);
    optUseWizard = new QRadioButton(
        QStringLiteral("Use the wizard to walk though the steps for scanning a folder. "), frScan1);
    optUseWizard->setObjectName(QStringLiteral("optUseWizard"));
    optUseStandard = new QRadioButton(
        QStringLiteral("Skip the wizard and proceed directly to the scan window."), frScan1);
    optUseStandard->setObjectName(QStringLiteral("optUseStandard"));
    // Radio buttons with the same parent exclude each other, so one of the two stays checked and
    // cmdNext_Click needs to test only optUseStandard.
    optUseWizard->setChecked(true);
    chkWizard = new QCheckBox(QStringLiteral("Show this box next time?"), frScan1);
    chkWizard->setObjectName(QStringLiteral("chkWizard"));
    // The cast holds because NewStepFrame gives each step frame a QVBoxLayout; changing the layout
    // there means changing these casts too.
    auto* step1 = static_cast<QVBoxLayout*>(frScan1->layout());
    step1->addWidget(lblStep1);
    step1->addSpacing(12);
    step1->addWidget(optUseWizard);
    step1->addWidget(optUseStandard);
    step1->addStretch(1);
    step1->addWidget(chkWizard);

    // Step 2: the folder.
    frScan2 = NewStepFrame("frScan2", QStringLiteral("Which folder would you like to scan?"));
    FolderView1 = new analyst::FolderTree(frScan2);
    FolderView1->setObjectName(QStringLiteral("FolderView1"));
    static_cast<QVBoxLayout*>(frScan2->layout())->addWidget(FolderView1, 1);

    // Step 3: the last confirmation.
    frScan3 = NewStepFrame("frScan3", QStringLiteral("Begin Scanning?"));
    lblStep3 =
        NewText(QStringLiteral("Scanning folders may take a few minutes. Press 'Scan' to begin "
                               "the scan or '< Back' to select a different folder to scan."),
                frScan3);
    // Only the prefix for now; cmdNext_Click adds the chosen path when step 3 is reached.
    lblDirectory = NewText(QStringLiteral("Folder to scan: "), frScan3);
    lblDirectory->setObjectName(QStringLiteral("lblDirectory"));
    auto* step3 = static_cast<QVBoxLayout*>(frScan3->layout());
    step3->addWidget(lblStep3);
    step3->addSpacing(16);
    step3->addWidget(lblDirectory);
    step3->addStretch(1);

    // The About page.
    frAbout = new QFrame(this);
    frAbout->setObjectName(QStringLiteral("frAbout"));
    // Left empty here, since cmdAbout_Click fills in the version each time the page is opened.
    lblAboutTitle = new QLabel(frAbout);
    lblAboutTitle->setObjectName(QStringLiteral("lblAboutTitle"));
    lblAboutTitle->setFont(HeadingFont(this));
    lblAboutTitle->setTextFormat(Qt::PlainText);
    cmdHelp = new QPushButton(QStringLiteral("&Help"), frAbout);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    connect(cmdHelp, &QPushButton::clicked, this, [this] { help::ShowHelpFile(this); });
    auto* about = new QVBoxLayout(frAbout);
    about->setContentsMargins(0, 0, 0, 0);
    about->addWidget(lblAboutTitle);
    about->addSpacing(16);
    auto* helpRow = new QHBoxLayout;
    helpRow->addWidget(cmdHelp);
    helpRow->addStretch(1);
    about->addLayout(helpRow);
    about->addStretch(1);
    frAbout->setVisible(false);

    // The content area: one frame at a time in the same place.
    auto* content = new QGridLayout;
    // The grid does not hide anything by itself, so two visible frames would be drawn over each
    // other. Whoever shows one has to hide the other.
    for (QFrame* frame : {frScan1, frScan2, frScan3, frAbout}) {
        content->addWidget(frame, 0, 0);
    }

    // The buttons along the bottom.
    cmdAbout = new QPushButton(QStringLiteral("&About"), this);
    cmdBack = new QPushButton(QStringLiteral("< &Back"), this);
    cmdNext = new QPushButton(QStringLiteral("&Next >"), this);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdAbout->setObjectName(QStringLiteral("cmdAbout"));
    cmdBack->setObjectName(QStringLiteral("cmdBack"));
    cmdNext->setObjectName(QStringLiteral("cmdNext"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdAbout, &QPushButton::clicked, this, &frmScanWizard::cmdAbout_Click);
    connect(cmdBack, &QPushButton::clicked, this, &frmScanWizard::cmdBack_Click);
    connect(cmdNext, &QPushButton::clicked, this, &frmScanWizard::cmdNext_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmScanWizard::cmdCancel_Click);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdAbout);
    buttons->addStretch(1);
    buttons->addWidget(cmdBack);
    buttons->addWidget(cmdNext);
    buttons->addSpacing(12);
    buttons->addWidget(cmdCancel);

    auto* right = new QVBoxLayout;
    right->addLayout(content, 1);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(imgPicture);
    top->addSpacing(12);
    top->addLayout(right, 1);
    auto* whole = new QVBoxLayout(this);
    whole->addLayout(top, 1);
    whole->addWidget(rule);
    whole->addLayout(buttons);
}

// Prefers the source given to the constructor and otherwise finds or makes the program's window.
// The result can be null as far as the callers are concerned, and they test for it.
analyst::WizardScanTarget* frmScanWizard::MainWindow() {
    if (m_mainWindow) {
        return m_mainWindow();
    }
    // A main window made now starts at the wizard's folder: the one given on the command line,
    // or the one the user chose in step 2.
    return analyst::FindOrMakeMainWindow(FolderView1->SelectedPath());
}

bool frmScanWizard::SelectFolder(const QString& path) {
    return FolderView1->SelectPath(path);
}

// Returns null for a number without a frame, such as 0 or 4, and ShowStep then does nothing.
QFrame* frmScanWizard::StepFrame(int step) const {
    return findChild<QFrame*>(QStringLiteral("frScan") + QString::number(step));
}

void frmScanWizard::ShowStep(int step, bool visible) {
    if (QFrame* frame = StepFrame(step)) {
        frame->setVisible(visible);
    }
}

// ---------------------------------------------------------------------------------------------
// The check box

void frmScanWizard::chkWizard_Click(bool checked) {
    // Written at each toggle, not when the wizard finishes, so Cancel does not undo it.
    tarnwell::clsRegistry().setKeyValue(kProduct, "Wizard", std::string(checked ? "Yes" : "No"));
}

// ---------------------------------------------------------------------------------------------
// The buttons

void frmScanWizard::cmdNext_Click() {
    // The handler is public, so disabling the button would not by itself stop a second call during
    // a scan.
    if (m_bScanning) {
        return;
    }
    if (m_nStep >= m_nStepCount) {
        // The scan: into the main window's report, with whatever search settings its report
        // control holds.
        analyst::WizardScanTarget* main = MainWindow();
        // Here and in the next test the wizard stays open on its last step with its buttons
        // enabled, so Scan can be pressed again.
        if (!main) {
            return;
        }
        if (main->IsScanning()) {
            return;  // the main window's scan goes on; a second one would mix two results
        }
        main->Window()->show();
        // From here until it is cleared, closeEvent refuses to close the window whose handler is
        // still running.
        m_bScanning = true;
        for (QPushButton* button : {cmdAbout, cmdBack, cmdNext, cmdCancel}) {
            button->setEnabled(false);
        }
        // Both handlers show the message and then go on to the code below, so a failed scan also
        // ends by closing the wizard.
        try {
            // The main window shows its "Report" page, the scan running and then the report, as
            // after its own request.
            main->RunWizardScan(FolderView1->SelectedPath());
        } catch (const platform::Error& error) {
            platform::MessageBox(error.Description(),
                                 platform::mb::kOkOnly | platform::mb::kExclamation, kProduct);
        } catch (const std::exception& error) {
            platform::MessageBox(error.what(), platform::mb::kOkOnly | platform::mb::kExclamation,
                                 kProduct);
        }
        // Must be cleared before close(), or closeEvent would ignore the request and leave a
        // window with all its buttons disabled.
        m_bScanning = false;
        // Handles input still queued from the time of the scan while the buttons are disabled, so
        // late clicks on them have no effect.
        QApplication::processEvents();
        close();
        return;
    }
    if (optUseStandard->isChecked()) {
        // The skip option: the main window as it is, and the wizard closed.
        if (analyst::WizardScanTarget* main = MainWindow()) {
            main->Window()->show();
        }
        close();
        return;
    }
    // The counter changes between the two calls: going from 1 to 2 hides frScan1 and then shows
    // frScan2.
    ShowStep(m_nStep, false);
    ++m_nStep;
    ShowStep(m_nStep, true);
    cmdBack->setEnabled(true);
    if (m_nStep == m_nStepCount) {
        cmdNext->setText(QStringLiteral("&Scan"));
        // Shown for confirmation only; the scan asks the tree for its path again instead of
        // reading this label.
        lblDirectory->setText(QStringLiteral("Folder to scan: ") + QStringLiteral(" ") +
                              FolderView1->SelectedPath());
    } else {
        cmdNext->setText(QStringLiteral("Next >"));
    }
}

void frmScanWizard::cmdBack_Click() {
    // Back also serves as the way out of the About page. isVisibleTo asks about the frame relative
    // to this window, so the answer does not depend on the window itself being on screen.
    if (frAbout->isVisibleTo(this)) {
        // The counter still holds the step that About covered, so the buttons are set again to
        // suit it: Back is off on step 1 and on otherwise, while Next is on in both cases.
        if (m_nStep == 1) {
            cmdBack->setEnabled(false);
            cmdNext->setEnabled(true);
        } else {
            cmdBack->setEnabled(true);
            cmdNext->setEnabled(true);
        }
        ShowStep(m_nStep, true);
        frAbout->setVisible(false);
        return;
    }
    // Keeps the counter from reaching 0, for which there is no frame.
    if (m_nStep == 1) {
        ShowStep(1, true);
        cmdBack->setEnabled(false);
        return;
    }
    ShowStep(m_nStep, false);
    --m_nStep;
    ShowStep(m_nStep, true);
    // Going from step 3 to 2 changes the button from Scan back to Next.
    cmdNext->setText(m_nStep == m_nStepCount ? QStringLiteral("&Scan") : QStringLiteral("Next >"));
}

void frmScanWizard::cmdAbout_Click() {
    // Back has to work even on step 1, as it is the way back from this page, and Next is off so
    // the step cannot change underneath it.
    cmdBack->setEnabled(true);
    cmdNext->setEnabled(false);
    setWindowTitle(QStringLiteral("Dunmere Analyst Wizard"));
    lblAboutTitle->setText(QStringLiteral("Dunmere Analyst TM version ") +
                           frmAbout::StoredText("Version"));
    ShowStep(m_nStep, false);
    frAbout->setVisible(true);
}

void frmScanWizard::cmdCancel_Click() {
    close();
}

// Cancel, the title bar's close button and the wizard's own close() calls all pass through here.
void frmScanWizard::closeEvent(QCloseEvent* event) {
    if (m_bScanning) {
        // The scan runs inside this window's Scan button; the wizard closes when it has returned.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
