/*
 * Builds the about box in its constructor: texts from the registry, a picture from the data files,
 * and three buttons wired to closing, system information and help. StoredText supplies the version
 * and company, and a missing value simply leaves its place empty. The size is fixed once, after
 * everything is laid out, while the position is worked out again in showEvent, when the frame's
 * dimensions can be taken into account.
 */
#include "analyst/help/frmAbout.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "analyst/help/Help.h"
#include "analyst/help/SysInfo.h"
#include "common/clsRegistry.h"
#include "platform/DataFiles.h"

namespace {

constexpr const char* kProduct = "Dunmere Analyst";

}  // namespace

// The registry value is a variant: a text is passed on as it is, a 32-bit number becomes decimal
// digits (7 gives "7"), and whatever else it holds gives an empty string.
QString frmAbout::StoredText(const char* valueName) {
    const tarnwell::RegistryValue value = tarnwell::clsRegistry().getKeyValue(kProduct, valueName);
    if (const auto* text = std::get_if<std::string>(&value)) {
        return QString::fromStdString(*text);
    }
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        return QString::number(*number);
    }
    return {};
}

// CustomizeWindowHint switches off the default title bar decorations, so just the hints listed
// after it are asked for: title, system menu and close button.
frmAbout::frmAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmAbout"));
    const QString version = StoredText("Version");
    setWindowTitle(QStringLiteral("Dunmere Analyst ") + version);

    picLogo = new QLabel(this);
    picLogo->setObjectName(QStringLiteral("picLogo"));
    const QPixmap picture(QString::fromStdString(platform::DataFilePath("Dunmere_in_Program.JPG")));
    // A picture that cannot be loaded gives a null pixmap; the label then stays empty and the rest
    // of the box works as usual.
    if (!picture.isNull()) {
        picLogo->setPixmap(picture.scaledToHeight(180, Qt::SmoothTransformation));
    }
    picLogo->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    frInfo = new QFrame(this);
    frInfo->setObjectName(QStringLiteral("frInfo"));
    frInfo->setVisible(false);
    lblTitle = new QLabel(QStringLiteral("Dunmere Analyst TM version ") + version, frInfo);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont heading = lblTitle->font();
    // Scales the label's own font instead of naming a size, so the heading follows the user's
    // settings: 10 points become 13.5.
    heading.setPointSizeF(heading.pointSizeF() * 1.35);
    heading.setBold(true);
    lblTitle->setFont(heading);
    // The text comes from the registry, so it is shown literally; by default a label would
    // interpret something that looks like markup.
    lblTitle->setTextFormat(Qt::PlainText);
    lblCompany = new QLabel(StoredText("Company"), frInfo);
    lblCompany->setObjectName(QStringLiteral("lblCompany"));
    lblCompany->setTextFormat(Qt::PlainText);
    auto* information = new QVBoxLayout(frInfo);
    information->setContentsMargins(0, 0, 0, 0);
    information->addWidget(lblTitle);
    information->addSpacing(8);
    information->addWidget(lblCompany);
    information->addStretch(1);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    // Buttons in a dialog are auto-default unless told otherwise and take over Enter when they get
    // the focus. Turning this off here and for Help leaves OK as the default.
    cmdSysInfo->setAutoDefault(false);
    cmdHelp = new QPushButton(QStringLiteral("&Help"), this);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    cmdHelp->setAutoDefault(false);
    // OK is both the default and the cancel button: Enter and Escape close the box.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    // The result is not needed, because StartSysInfo shows its own message when nothing could be
    // started.
    connect(cmdSysInfo, &QPushButton::clicked, this, [] { help::StartSysInfo(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { help::ShowHelpFile(this); });

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    buttons->addWidget(cmdHelp);
    buttons->addStretch(1);

    auto* right = new QVBoxLayout;
    // The stretch gives spare height to the information frame, which keeps the rule and the
    // buttons at the bottom.
    right->addWidget(frInfo, 1);
    right->addWidget(rule);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addLayout(buttons);
    right->addLayout(bottom);

    auto* whole = new QHBoxLayout(this);
    whole->addWidget(picLogo);
    whole->addSpacing(12);
    whole->addLayout(right, 1);

    // Load: the information frame becomes visible, then the box takes its final, fixed size.
    frInfo->setVisible(true);
    // A layout reserves no room for a hidden widget, so the size may be taken only now that the
    // frame is visible; measured earlier, the hint would leave out the title and company.
    whole->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(420);
    adjustSize();
    // Takes the larger value in each direction: a hint of 380 by 200 asks for 420 by 200, and one
    // of 500 by 200 is kept.
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
    // Only the owner's window is blocked, so the help window opened by "&Help" stays usable.
    setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
}

// Runs at each show, so the box follows an owner that has moved in between. Without an owner the
// position is left to the window system.
void frmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->frameGeometry();
        // Frame sizes include the title bar. With an owner of 1000 by 700 at (100, 50) the centre
        // is (599, 399), and a box of 420 by 300 goes to (389, 249).
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
}
