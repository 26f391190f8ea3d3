#pragma once
// The page the printed report is drawn on, as the report control sees a printer: lengths in twips
// (1/1440 inch) from the top left corner of the printable area, a current position where the next
// text goes, one font (the surface's own typeface) of which only size and slant change, texts,
// lines and rectangle outlines, and pages. The Qt adapter (reportview/widget/QtDrawingSurface.h)
// draws on a QPrinter or a PDF file; tests use a recording surface with fixed text metrics.
//
// Text is placed with its top at CurrentY. Print without a line end moves CurrentX past the text;
// with a line end it moves CurrentY down by one line of the current font and CurrentX back to 0.
// A surface that cannot draw (no printer, a file that cannot be written) raises a platform::Error.

#include <string_view>
#include "reportview/core/quillet_export.h"

namespace quillet {

class QUILLET_EXPORT DrawingSurface {
  public:
    static constexpr int kPortrait = 1;
    static constexpr int kLandscape = 2;

    virtual ~DrawingSurface() = default;

    // Portrait (1) or landscape (2). Setting it applies to the page being started: before the
    // first drawing on page 1, or right after NewPage.
    virtual int Orientation() const = 0;
    virtual void Orientation(int value) = 0;
    // Printable width and height of the page, in twips.
    virtual double ScaleWidth() const = 0;
    virtual double ScaleHeight() const = 0;
    virtual double CurrentX() const = 0;
    virtual void CurrentX(double value) = 0;
    virtual double CurrentY() const = 0;
    virtual void CurrentY(double value) = 0;
    // Font size in points, and whether the font is italic.
    virtual double FontSize() const = 0;
    virtual void FontSize(double points) = 0;
    virtual bool FontItalic() const = 0;
    virtual void FontItalic(bool italic) = 0;
    // Printed width and height of `text` in the current font, in twips. The height of a text is
    // one line of the font.
    virtual double TextWidth(std::string_view text) const = 0;
    virtual double TextHeight(std::string_view text) const = 0;
    // Prints `text` (UTF-8) at the current position.
    virtual void Print(std::string_view text, bool endLine) = 0;
    // A line from (x1, y1) to (x2, y2), or with `box` the outline of the rectangle they span.
    virtual void Line(double x1, double y1, double x2, double y2, bool box = false) = 0;
    // Number of the current page, from 1.
    virtual int Page() const = 0;
    virtual void NewPage() = 0;
    // Ends the document: it goes to the printer (or the file).
    virtual void EndDoc() = 0;
};

}  // namespace quillet
