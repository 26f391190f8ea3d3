#pragma once
// The printed report: a header on page 1 (title, time of printing, the drive and folder captions
// and a summary of the drive and folder tables in a box), then the report table as a ruled table
// over as many landscape pages as it needs, each page closed by a numbered footer. It reads the
// control's tables and captions and changes none of them; it draws on any DrawingSurface.
//
// All lengths are twips. With W and H the printable width and height of the landscape page:
// L = 0.1 W, R = 0.9 W, T = 0.1 H, B = 0.9 H, HB = 0.19 H (lower edge of the header box, where
// the table starts on page 1), Q = W / 4 (pitch of the four summary columns).
//
// Errors of the surface are raised to the caller; the GUI's Print command ends silently on them,
// dunmere-scan reports them.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Formats.h"
#include "reportview/core/DrawingSurface.h"
#include "reportview/core/ReportView.h"
#include "reportview/core/quillet_export.h"

namespace quillet {

struct PageGeometry {
    double W = 0;
    double H = 0;
    double L = 0;
    double R = 0;
    double T = 0;
    double B = 0;
    double HB = 0;
    double Q = 0;
};

// The geometry of the surface's page as it stands (its orientation already set).
QUILLET_EXPORT PageGeometry ComputePageGeometry(const DrawingSurface& printer);

// `text` without as many last characters as it takes for its printed width in the current font to
// be at most `width` (possibly the empty text). Characters are UTF-8 code points, never bytes.
QUILLET_EXPORT std::string FitText(const DrawingSurface& printer, std::string_view text,
                                   double width);

// The printed width of each column of the report table in the table font (all columns, the
// hidden sort-key column included): 0 for a hidden column (width 0), otherwise the widest of the
// title and every cell of the column, plus 100.
QUILLET_EXPORT std::vector<float> PrintColumnWidths(const DrawingSurface& printer,
                                                    const ReportTable& table);

// The header's time line: "Scan performed: " with the time the report's scan began, or
// "Report loaded: " with the time a report file was loaded (report files keep no time of their
// scan); "Scan performed: " with `printedAt` when the view has no report of either kind.
QUILLET_EXPORT std::string ReportTimeText(const ReportView& view, platform::DateTime printedAt);

// Page 1's header: landscape, title, the time line (ReportTimeText), the captions, the summary
// block and the header box. Rows missing from the drive or folder table (a filtered search's
// five-row folder table, empty tables before any scan) leave their place empty. No text runs past
// the frame's right line: the title, a caption or the summary block is printed smaller when it
// would (the summary block as a whole, down to 4 points), and cut only below that.
QUILLET_EXPORT void PrintReportHeader(DrawingSurface& printer, const ReportView& view,
                                      platform::DateTime printedAt);

// The report table from below the header box on: heading, rules, rows in the table's present
// order, page breaks, footers, and the end of the document.
QUILLET_EXPORT void PrintReportPages(DrawingSurface& printer, const ReportView& view);

// Header, then pages: the whole printout.
QUILLET_EXPORT void PrintWholeReport(DrawingSurface& printer, const ReportView& view,
                                     platform::DateTime printedAt);

// The footer text of page `page`.
QUILLET_EXPORT std::string PageFooterText(int page);

}  // namespace quillet
