#include "analyst/ChartPalette.h"

#include <array>
#include <cmath>

namespace analyst {

namespace {

// The Okabe-Ito colours without black (labels are drawn in it) in an order where each differs
// from the next in hue and lightness.
constexpr std::array<QRgb, 7> kPalette = {
    0x0072B2,  // blue
    0xE69F00,  // orange
    0x009E73,  // bluish green
    0xCC79A7,  // reddish purple
    0x56B4E9,  // sky blue
    0xD55E00,  // vermilion
    0xF0E442,  // yellow
};
constexpr QRgb kRest = 0x999999;

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

struct Lab {
    double l, a, b;
};

Lab ToLab(const QColor& colour) {
    const double r = Linear(colour.redF());
    const double g = Linear(colour.greenF());
    const double b = Linear(colour.blueF());
    // sRGB to XYZ (D65), then to Lab.
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

}  // namespace

std::vector<QColor> SliceColors(std::size_t count, bool lastIsRest) {
    std::vector<QColor> colours;
    colours.reserve(count);
    const std::size_t own = lastIsRest && count > 0 ? count - 1 : count;
    for (std::size_t i = 0; i < own; ++i) {
        colours.emplace_back(QColor::fromRgb(kPalette[i % kPalette.size()]));
    }
    // The last slice meets the first: when the cycle would give both one colour, the last takes
    // the next colour that differs from both its neighbours.
    if (own > 2 && colours[own - 1] == colours[0]) {
        for (std::size_t step = 1; step < kPalette.size(); ++step) {
            const QColor candidate = QColor::fromRgb(kPalette[(own - 1 + step) % kPalette.size()]);
            if (candidate != colours[own - 2] && candidate != colours[0]) {
                colours[own - 1] = candidate;
                break;
            }
        }
    }
    if (own < count) {
        colours.emplace_back(QColor::fromRgb(kRest));
    }
    return colours;
}

double RelativeLuminance(const QColor& colour) {
    return 0.2126 * Linear(colour.redF()) + 0.7152 * Linear(colour.greenF()) +
           0.0722 * Linear(colour.blueF());
}

double ColourDistance(const QColor& a, const QColor& b) {
    const Lab x = ToLab(a);
    const Lab y = ToLab(b);
    return std::sqrt((x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) +
                     (x.b - y.b) * (x.b - y.b));
}

QColor TextColourOn(const QColor& background) {
    // The text colour with the larger contrast ratio against the background.
    const double luminance = RelativeLuminance(background);
    const double withBlack = (luminance + 0.05) / 0.05;
    const double withWhite = 1.05 / (luminance + 0.05);
    return withBlack >= withWhite ? QColor(Qt::black) : QColor(Qt::white);
}

}  // namespace analyst
