#pragma once
// The colours of the chart's slices: a qualitative palette that colour-blind users can tell apart
// too (the Okabe-Ito colours), none of them near white, so every slice stands out from the page
// and the largest is never a pale one. Neighbouring slices, the last and the first included (they
// meet in a pie), never share a colour; the slice of the remaining rows is grey.

#include <QtGui/QColor>

#include <cstddef>
#include <vector>

namespace analyst {

// The colours of `count` slices in the pie's order; with `lastIsRest` the last is the grey of the
// slice that stands for the remaining rows.
std::vector<QColor> SliceColors(std::size_t count, bool lastIsRest);

// Relative luminance (0 black .. 1 white) of an sRGB colour.
double RelativeLuminance(const QColor& colour);
// How far apart two colours look: the CIE76 distance of their Lab values.
double ColourDistance(const QColor& a, const QColor& b);
// Text that reads on `background`: black on light colours, white on dark ones.
QColor TextColourOn(const QColor& background);

}  // namespace analyst
