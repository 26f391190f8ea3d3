#pragma once
// The printed report's drawing surface on a Qt paged device: a QPrinter (the Print command) or a
// QPdfWriter (dunmere-scan --pdf). Twips are converted to the device's units with its resolution;
// the typeface is the device's default (the application font's family), black on white. The
// painter starts with the first drawing, so the orientation chosen before it applies to page 1.
//
// A device that cannot start, turn or end a page raises platform::Error 482 ("Printer error").

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>

#include <memory>

#include "reportview/core/DrawingSurface.h"
#include "reportview/widget/quillet_widget_export.h"

class QPagedPaintDevice;
class QPainter;

namespace quillet {

class QUILLET_WIDGET_EXPORT QtDrawingSurface final : public DrawingSurface {
  public:
    // Draws on `device`, which must outlive the surface. An empty `family` takes the default.
    explicit QtDrawingSurface(QPagedPaintDevice& device, const QString& family = QString());
    // A document that was not ended is abandoned as it stands.
    ~QtDrawingSurface() override;
    QtDrawingSurface(const QtDrawingSurface&) = delete;
    QtDrawingSurface& operator=(const QtDrawingSurface&) = delete;

    int Orientation() const override { return m_orientation; }
    void Orientation(int value) override;
    double ScaleWidth() const override;
    double ScaleHeight() const override;
    double CurrentX() const override { return m_x; }
    void CurrentX(double value) override { m_x = value; }
    double CurrentY() const override { return m_y; }
    void CurrentY(double value) override { m_y = value; }
    double FontSize() const override { return m_font.pointSizeF(); }
    void FontSize(double points) override;
    bool FontItalic() const override { return m_font.italic(); }
    void FontItalic(bool italic) override;
    double TextWidth(std::string_view text) const override;
    double TextHeight(std::string_view text) const override;
    void Print(std::string_view text, bool endLine) override;
    void Line(double x1, double y1, double x2, double y2, bool box) override;
    int Page() const override { return m_page; }
    void NewPage() override;
    void EndDoc() override;

    // The typeface the surface prints in.
    QString Family() const { return m_font.family(); }

  private:
    void Begin();
    double DeviceX(double twips) const { return twips * m_dpiX / 1440.0; }
    double DeviceY(double twips) const { return twips * m_dpiY / 1440.0; }
    void FontChanged();

    QPagedPaintDevice& m_device;
    std::unique_ptr<QPainter> m_painter;
    QFont m_font;
    QFontMetricsF m_metrics;  // of m_font on the device
    double m_dpiX = 1440;
    double m_dpiY = 1440;
    // Metrics of the current font, in twips.
    double m_ascent = 0;
    double m_lineHeight = 0;
    int m_orientation = kPortrait;
    double m_x = 0;
    double m_y = 0;
    int m_page = 1;
    bool m_ended = false;
};

}  // namespace quillet
