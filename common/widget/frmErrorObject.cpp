// The error dialog: controls, the Details toggle, Print and OK.
#include "common/widget/frmErrorObject.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>

#include "platform/Error.h"
#include "platform/Host.h"

namespace tarnwell {

namespace {

// Inner area at opening, and the outer heights of the two states (twips).
constexpr double kOpeningWidth = 6270;
constexpr double kOpeningHeight = 1605;
// At 96 dots per inch these come to 333 and 134 pixels, frame included, while the opening height
// gives 107 without it.
constexpr double kExpandedHeight = 5000;
constexpr double kCollapsedHeight = 2010;

// The caption doubles as the state of the dialog: cmdDetails_Click compares the button's text with
// it to tell collapsed from expanded. Setting another text on the button would break the toggle.
const char* const kDetailsCaption = "&Details >>";
const char* const kHideCaption = "<< &Hide";

// Holds the one factory shared by all dialogs. It is returned by reference so that
// SetPrinterFactory can replace it, and while it is empty the default printer is used.
frmErrorObject::PrinterFactory& PrinterFactoryInUse() {
    static frmErrorObject::PrinterFactory factory;
    return factory;
}

}  // namespace

// Builds the collapsed state. Each control is a child of the dialog, so Qt deletes them with it.
frmErrorObject::frmErrorObject(QWidget* parent) : QDialog(parent) {
    // A sizable window without minimise and maximise buttons and with an empty title.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString());
    setObjectName("frmErrorObject");

    lblErrorMessage = new QLabel(this);
    lblErrorMessage->setObjectName("lblErrorMessage");
    lblErrorMessage->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblErrorMessage->setLineWidth(1);

    imgMessageType = new QLabel(this);
    imgMessageType->setObjectName("imgMessageType");
    imgMessageType->setScaledContents(true);

    lblText = new QLabel(this);
    lblText->setObjectName("lblText");
    // Error texts may contain angle brackets; as plain text they are shown as they are and not
    // taken for markup.
    lblText->setTextFormat(Qt::PlainText);
    lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblText->setWordWrap(true);
    lblText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdPrint = new QPushButton(QStringLiteral("&Print"), this);
    cmdPrint->setObjectName("cmdPrint");
    // Stays hidden until the first click on Details, which shows it for good.
    cmdPrint->setVisible(false);
    cmdDetails = new QPushButton(QString::fromLatin1(kDetailsCaption), this);
    cmdDetails->setObjectName("cmdDetails");

    resize(ToPixels(kOpeningWidth), ToPixels(kOpeningHeight));
    Place(lblErrorMessage, 105, 105, 6105, 960);
    Place(imgMessageType, 210, 210, 480, 480);
    Place(lblText, 840, 210, 5160, 750);
    Place(cmdOK, 105, 1155, 1065, 435);
    Place(cmdPrint, 1365, 1155, 1065, 435);
    Place(cmdDetails, 5145, 1155, 1065, 435);
    // The frame stands behind the icon and the text.
    lblErrorMessage->lower();

    connect(cmdOK, &QPushButton::clicked, this, &frmErrorObject::cmdOK_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmErrorObject::cmdPrint_Click);
    connect(cmdDetails, &QPushButton::clicked, this, &frmErrorObject::cmdDetails_Click);
}

// A twip is 1/1440 inch, so 105 twips make 7 pixels at 96 dots per inch. The vertical resolution
// serves widths as well, which keeps proportions.
int frmErrorObject::ToPixels(double twips) const {
    return qRound(twips * logicalDpiY() / 1440.0);
}

// Not an exact inverse, since ToPixels rounds: 5000 twips become 333 pixels, and those come back
// as 4995.
double frmErrorObject::ToTwips(int pixels) const {
    return pixels * 1440.0 / logicalDpiY();
}

double frmErrorObject::OuterHeightTwips() const {
    return ToTwips(frameGeometry().height());
}

void frmErrorObject::Place(QWidget* control, double left, double top, double width, double height) {
    control->setGeometry(ToPixels(left), ToPixels(top), ToPixels(width), ToPixels(height));
}

// resize sets the inner size, so the title bar and borders are taken off first. With a frame of 30
// pixels, 5000 twips leave 333 - 30 = 303. The lower bound of 1 keeps the height positive when the
// frame is taller than the request.
void frmErrorObject::SetOuterHeight(double twips) {
    const int frame = frameGeometry().height() - geometry().height();
    resize(width(), std::max(1, ToPixels(twips) - frame));
}

void frmErrorObject::Load(const ErrorDialogContent& content) {
    // Cleared first, so that content without an icon does not keep the one from an earlier Load.
    imgMessageType->clear();
    if (!content.iconPath.empty()) {
        const QPixmap icon(QString::fromStdString(content.iconPath));
        // A null pixmap means a missing file or one that is not a readable image; both are raised
        // as file not found, before the text is set.
        if (icon.isNull()) {
            throw platform::RuntimeError(platform::errnum::kFileNotFound, "clsError.Execute");
        }
        imgMessageType->setPixmap(icon);
    }
    lblText->setText(QString::fromStdString(content.text));
}

void frmErrorObject::cmdDetails_Click() {
    double factor = 0.7;
    if (cmdDetails->text() == QLatin1String(kDetailsCaption)) {
        SetOuterHeight(kExpandedHeight);
        cmdDetails->setText(QString::fromLatin1(kHideCaption));
        // The buttons sit flush with the bottom edge. height() must already be the new one, so the
        // window is resized before this.
        for (QPushButton* button : {cmdOK, cmdDetails, cmdPrint}) {
            button->move(button->x(), height() - button->height());
        }
        factor = 0.95;
    } else {
        SetOuterHeight(kCollapsedHeight);
        cmdDetails->setText(QString::fromLatin1(kDetailsCaption));
        // Print keeps its place, below the visible area now.
        for (QPushButton* button : {cmdOK, cmdDetails}) {
            button->move(button->x(), height() - button->height());
        }
    }
    cmdPrint->setVisible(true);
    // The message frame ends half a button height above the buttons. With an inner height of 303
    // pixels at 96 dots per inch, the 29-pixel button starts at 274, the frame becomes 260 high
    // and the text, at 0.95, 247. Collapsed to 104, they become 61 and 42.
    const double messageHeight = ToTwips(cmdDetails->y()) - ToTwips(cmdDetails->height()) / 2;
    lblErrorMessage->resize(lblErrorMessage->width(), std::max(0, ToPixels(messageHeight)));
    lblText->resize(lblText->width(), std::max(0, ToPixels(messageHeight * factor)));
}

void frmErrorObject::cmdOK_Click() {
    accept();
}

void frmErrorObject::cmdPrint_Click() {
    std::unique_ptr<QPagedPaintDevice> device;
    if (PrinterFactoryInUse()) {
        device = PrinterFactoryInUse()();
    } else {
        device = std::make_unique<QPrinter>(QPrinter::HighResolution);  // the default printer
    }
    // A factory that returns no device and a device that cannot be painted on end in the same
    // message.
    if (!device || !PrintText(*device, lblText->text())) {
        platform::MessageBox("The report could not be printed: no printer is available.",
                             platform::mb::kOkOnly | platform::mb::kExclamation, "");
    }
}

bool frmErrorObject::PrintText(QPagedPaintDevice& device, const QString& text) {
    QPainter painter;
    if (!painter.begin(&device)) {
        return false;
    }
    QFont font(QStringLiteral("Arial"));
    font.setFamilies(
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    font.setPointSizeF(12);
    font.setStyleStrategy(QFont::PreferNoShaping);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Measured for the device, because its dots are usually much finer than the screen's and
    // screen metrics would set the lines too close.
    const QFontMetricsF metrics(font, &device);
    const double pageHeight = device.height();
    double y = 0;
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n'))) {
        // For example "a\nb\n" splits into "a", "b" and an empty string, which is dropped here.
        lines.removeLast();  // the last line's line feed ends it; it starts no further line
    }
    for (const QString& line : lines) {
        // The test for y > 0 lets a line go on a fresh page even when it is taller than the page,
        // so no blank page comes before it.
        if (y > 0 && y + metrics.lineSpacing() > pageHeight) {
            device.newPage();
            y = 0;
        }
        // drawText takes the baseline, so the ascent is added to keep the top of the first line on
        // the page.
        painter.drawText(QPointF(0, y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
    return painter.end();
}

// Passing an empty factory brings back the default printer.
void frmErrorObject::SetPrinterFactory(PrinterFactory factory) {
    PrinterFactoryInUse() = std::move(factory);
}

// Blocks until the dialog is closed. If Load throws, the dialog is never shown and the exception
// goes on to the caller.
void QtErrorDialog::ShowModal(const ErrorDialogContent& content) {
    frmErrorObject dialog(QApplication::activeWindow());
    dialog.Load(content);
    dialog.exec();
}

void InstallErrorDialog() {
    // Static because the presenter is registered by address and has to outlive this call; calling
    // again registers the same object.
    static QtErrorDialog dialog;
    SetErrorDialogPresenter(&dialog);
}

}  // namespace tarnwell
