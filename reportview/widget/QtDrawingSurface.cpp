// The printed report's drawing surface on a QPrinter or a QPdfWriter.
#include "reportview/widget/QtDrawingSurface.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPagedPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QPen>

#include "platform/Error.h"

namespace quillet {

namespace {

constexpr std::uint32_t kPrinterError = 482;

[[noreturn]] void RaisePrinterError(const char* what) {
    throw platform::Error(kPrinterError, "PrintReport", std::string("Printer error: ") + what);
}

// The view need not end in a null character, so its length is passed along with the pointer.
QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The metrics first built from a plain QFont only fill the member; FontChanged at the end replaces
// them with those of the chosen font on this device.
QtDrawingSurface::QtDrawingSurface(QPagedPaintDevice& device, const QString& family)
    : m_device(device), m_metrics(QFont()) {
    // A device that reports no resolution counts as 1440 units per inch, so one twip is one unit
    // and the later divisions never meet a zero.
    m_dpiX = device.logicalDpiX() > 0 ? device.logicalDpiX() : 1440;
    m_dpiY = device.logicalDpiY() > 0 ? device.logicalDpiY() : 1440;
    m_font = QFont(family.isEmpty() ? QGuiApplication::font().family() : family);
    m_font.setPointSizeF(10);
    m_font.setItalic(false);
    // Texts print character for character, as the cells hold them: no ligatures ("fi" stays two
    // letters, so a printout reads back as the report's texts) and no kerning.
    m_font.setStyleStrategy(QFont::PreferNoShaping);
    m_font.setKerning(false);
    m_orientation =
        device.pageLayout().orientation() == QPageLayout::Landscape ? kLandscape : kPortrait;
    FontChanged();
}

// After EndDoc the painter is no longer active, so it is not ended twice.
QtDrawingSurface::~QtDrawingSurface() {
    if (m_painter && m_painter->isActive()) {
        m_painter->end();
    }
}

void QtDrawingSurface::Orientation(int value) {
    // Any value other than kLandscape counts as portrait.
    m_orientation = value == kLandscape ? kLandscape : kPortrait;
    const QPageLayout::Orientation wanted =
        m_orientation == kLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    // While a page is being drawn the device takes a new orientation for the pages after it.
    if (m_device.pageLayout().orientation() != wanted) {
        m_device.setPageOrientation(wanted);
    }
}

// Asks the device's layout at each call, so a changed orientation shows at once. A Letter page
// without margins at 1200 dpi is 10200 pixels wide: 10200 * 1440 / 1200 = 12240 twips.
double QtDrawingSurface::ScaleWidth() const {
    return m_device.pageLayout().paintRectPixels(static_cast<int>(m_dpiX)).width() * 1440.0 /
           m_dpiX;
}

double QtDrawingSurface::ScaleHeight() const {
    return m_device.pageLayout().paintRectPixels(static_cast<int>(m_dpiY)).height() * 1440.0 /
           m_dpiY;
}

void QtDrawingSurface::FontSize(double points) {
    if (points > 0) {
        m_font.setPointSizeF(points);
        FontChanged();
    }
}

void QtDrawingSurface::FontItalic(bool italic) {
    m_font.setItalic(italic);
    FontChanged();
}

// Must follow every change of m_font: the painter keeps its own copy of the font, and the twip
// metrics place the text and advance the lines.
void QtDrawingSurface::FontChanged() {
    m_metrics = QFontMetricsF(m_font, &m_device);
    m_ascent = m_metrics.ascent() * 1440.0 / m_dpiY;
    m_lineHeight = m_metrics.lineSpacing() * 1440.0 / m_dpiY;
    if (m_painter && m_painter->isActive()) {
        m_painter->setFont(m_font);
    }
}

double QtDrawingSurface::TextWidth(std::string_view text) const {
    if (text.empty()) {
        return 0;
    }
    return m_metrics.horizontalAdvance(ToQString(text)) * 1440.0 / m_dpiX;
}

double QtDrawingSurface::TextHeight(std::string_view) const {
    return m_lineHeight;
}

// Every drawing call comes through here; only the first starts the painter. Once the document has
// ended it raises, since a new painter would start the device's output over.
void QtDrawingSurface::Begin() {
    if (m_ended) {
        RaisePrinterError("the document has ended");
    }
    if (m_painter && m_painter->isActive()) {
        return;
    }
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(&m_device)) {
        m_painter.reset();
        RaisePrinterError("the document cannot be started");
    }
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    QPen pen(Qt::black);
    pen.setWidthF(m_dpiX / 300.0);  // a fine rule, 1/300 inch
    m_painter->setPen(pen);
    m_painter->setBrush(Qt::NoBrush);
    m_painter->setFont(m_font);
}

// m_y is the top of the line but drawText wants the baseline, hence the added ascent. An empty
// text moves the position without starting the document, so the orientation can still be set for
// page 1.
void QtDrawingSurface::Print(std::string_view text, bool endLine) {
    if (!text.empty()) {
        Begin();
        const QString string = ToQString(text);
        m_painter->drawText(QPointF(DeviceX(m_x), DeviceY(m_y + m_ascent)), string);
    }
    if (endLine) {
        m_y += m_lineHeight;
        // The next line starts at the left edge, not at the x where this one began.
        m_x = 0;
    } else {
        m_x += TextWidth(text);
    }
}

void QtDrawingSurface::Line(double x1, double y1, double x2, double y2, bool box) {
    Begin();
    if (box) {
        // The corners may come in any order; normalizing keeps width and height from being
        // negative.
        m_painter->drawRect(
            QRectF(QPointF(DeviceX(x1), DeviceY(y1)), QPointF(DeviceX(x2), DeviceY(y2)))
                .normalized());
    } else {
        m_painter->drawLine(QPointF(DeviceX(x1), DeviceY(y1)), QPointF(DeviceX(x2), DeviceY(y2)));
    }
}

// Called before anything is drawn, this leaves page 1 blank and goes on to page 2. The count and
// position change only once the device has turned the page.
void QtDrawingSurface::NewPage() {
    Begin();
    if (!m_device.newPage()) {
        RaisePrinterError("a new page cannot be started");
    }
    ++m_page;
    m_x = 0;
    m_y = 0;
}

void QtDrawingSurface::EndDoc() {
    // A document without any drawing is still started, so that there is one to end.
    Begin();
    // Set before the painter ends, so that even after a failure here further drawing is refused.
    m_ended = true;
    if (!m_painter->end()) {
        RaisePrinterError("the document cannot be finished");
    }
}

}  // namespace quillet
