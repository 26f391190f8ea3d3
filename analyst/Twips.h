#pragma once
// Twips (1440 per inch) and pixels: the window's layout rules are given in twips and applied to
// measured sizes, converted with the widget's logical DPI.

#include <QtWidgets/QWidget>

#include <cmath>

namespace analyst {

inline double TwipsPerPixelX(const QWidget* widget) {
    const int dpi = widget ? widget->logicalDpiX() : 96;
    return 1440.0 / (dpi > 0 ? dpi : 96);
}
inline double TwipsPerPixelY(const QWidget* widget) {
    const int dpi = widget ? widget->logicalDpiY() : 96;
    return 1440.0 / (dpi > 0 ? dpi : 96);
}
inline int ToPixelsX(const QWidget* widget, double twips) {
    return static_cast<int>(std::lround(twips / TwipsPerPixelX(widget)));
}
inline int ToPixelsY(const QWidget* widget, double twips) {
    return static_cast<int>(std::lround(twips / TwipsPerPixelY(widget)));
}
inline double ToTwipsX(const QWidget* widget, double pixels) {
    return pixels * TwipsPerPixelX(widget);
}
inline double ToTwipsY(const QWidget* widget, double pixels) {
    return pixels * TwipsPerPixelY(widget);
}

}  // namespace analyst
