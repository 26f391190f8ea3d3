// The report's number texts (Formats.h): the number patterns written with the conventions in
// force, rounded half away from zero, and read back through the one number scanner
// (NumberScan.h).
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ConventionsGeneration.h"
#include "platform/Formats.h"
#include "platform/NumberScan.h"

namespace platform {

namespace {

struct NumberPattern {
    int minIntegerDigits = 0;
    int decimals = 0;
    bool grouping = false;
    bool percent = false;
    std::string_view suffix;
};

NumberPattern ReadPattern(std::string_view pattern) {
    NumberPattern p;
    std::size_t i = 0;
    bool afterPoint = false;
    for (; i < pattern.size(); ++i) {
        char ch = pattern[i];
        if (ch == '0') {
            afterPoint ? ++p.decimals : ++p.minIntegerDigits;
        } else if (ch == '#') {
            if (afterPoint)
                ++p.decimals;
        } else if (ch == ',' && !afterPoint) {
            p.grouping = true;
        } else if (ch == '.' && !afterPoint) {
            afterPoint = true;
        } else {
            break;
        }
    }
    p.suffix = pattern.substr(i);
    p.percent = p.suffix.find('%') != std::string_view::npos;
    return p;
}

constexpr std::array<double, 19> kPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                                 1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                                 1e14, 1e15, 1e16, 1e17, 1e18};

// The decimal digits of |value| rounded half away from zero to `decimals` places, as one integer
// text (no point). A value that lies within rounding noise of a half is first taken to its 15
// significant digits, so 1.005 rounds to 1.01 as people expect.
std::string ScaledDigits(double magnitude, int decimals);

// The same digits, written into `buffer` when they fit there (they do for every value below 1e15
// after scaling, the common case: no allocation), else into `slow`. Returns the digits.
std::string_view ScaledDigits(double magnitude, int decimals, char (&buffer)[24],
                              std::string& slow) {
    if (decimals < static_cast<int>(kPowersOfTen.size())) {
        double scaled = magnitude * kPowersOfTen[decimals];
        if (scaled < 1e15) {
            double floor = std::floor(scaled);
            double rest = scaled - floor;
            // An exact half below 1e14 (sizes in whole clusters of 512 bytes are halves of a KB)
            // has at most 15 significant digits: the slow path would find its "5" and round up.
            if (std::fabs(rest - 0.5) > 1e-6 || (rest == 0.5 && scaled < 1e14)) {
                auto whole = static_cast<std::uint64_t>(rest >= 0.5 ? floor + 1 : floor);
                auto end = std::to_chars(buffer, buffer + sizeof buffer, whole).ptr;
                return {buffer, static_cast<std::size_t>(end - buffer)};
            }
        }
    }
    slow = ScaledDigits(magnitude, decimals);
    return slow;
}

std::string ScaledDigits(double magnitude, int decimals) {
    // Slow path: decimal rounding on the 15-significant-digit representation.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", magnitude);
    std::string mantissa;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            mantissa.push_back(*p);
    }
    int exponent = std::atoi(p + 1);
    // mantissa = d.dddd... * 10^exponent; we want the digits of value * 10^decimals.
    int integerDigits = exponent + 1 + decimals;  // digits before the cut
    if (integerDigits < 0)
        return "0";
    std::string digits = mantissa;
    if (static_cast<int>(digits.size()) <= integerDigits) {
        digits.append(integerDigits - digits.size(), '0');
        return digits;
    }
    bool roundUp = digits[integerDigits] >= '5';
    digits.resize(integerDigits);
    if (digits.empty())
        digits = "0";
    if (roundUp) {
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
        if (i < 0)
            digits.insert(digits.begin(), '1');
    }
    return digits;
}

}  // namespace

std::string FormatNumber(double value, std::string_view pattern) {
    std::string out;
    AppendFormattedNumber(out, value, pattern);
    return out;
}

void AppendFormattedNumber(std::string& out, double value, std::string_view pattern) {
    const NumberPattern p = ReadPattern(pattern);
    const LocaleConventions& c = CurrentConventions();
    if (p.percent)
        value *= 100.0;
    if (!std::isfinite(value))
        value = 0.0;
    char buffer[24];
    std::string slow;
    const std::string_view digits = ScaledDigits(std::fabs(value), p.decimals, buffer, slow);

    const auto decimals = static_cast<std::size_t>(p.decimals);
    std::string_view integer =
        digits.size() > decimals ? digits.substr(0, digits.size() - decimals) : std::string_view();
    // The fraction's missing leading digits are zeros.
    const std::string_view fraction = digits.substr(integer.size());
    const std::size_t fractionZeros = decimals - fraction.size();
    // Leading zeros of the scaled integer are not digits of the value.
    const std::size_t firstNonZero = integer.find_first_not_of('0');
    integer =
        firstNonZero == std::string_view::npos ? std::string_view() : integer.substr(firstNonZero);
    const auto minIntegerDigits = static_cast<std::size_t>(p.minIntegerDigits);
    const std::size_t integerZeros =
        integer.size() < minIntegerDigits ? minIntegerDigits - integer.size() : 0;

    const bool isZero =
        integer.empty() && fraction.find_first_not_of('0') == std::string_view::npos;
    const bool negative = value < 0 && !isZero;
    const std::size_t integerSize = integerZeros + integer.size();
    const std::size_t groups = p.grouping && integerSize > 0 ? (integerSize - 1) / 3 : 0;
    const std::string_view thousands = c.thousandsSeparator;
    const std::string_view point = p.decimals > 0 ? std::string_view(c.decimalSeparator) : "";
    // The text's size is known: it is written in place.
    const std::size_t start = out.size();
    out.resize(start + (negative ? 1 : 0) + integerSize + groups * thousands.size() + point.size() +
               decimals + p.suffix.size());
    char* o = out.data() + start;
    auto put = [&o](std::string_view text) {
        std::memcpy(o, text.data(), text.size());
        o += text.size();
    };
    if (negative)
        *o++ = '-';
    for (std::size_t i = 0; i < integerSize; ++i) {
        if (groups > 0 && i > 0 && (integerSize - i) % 3 == 0)
            put(thousands);
        *o++ = i < integerZeros ? '0' : integer[i - integerZeros];
    }
    put(point);
    std::memset(o, '0', fractionZeros);
    o += fractionZeros;
    put(fraction);
    put(p.suffix);
}

void NumberWriter::Append(std::string& out, double value) {
    const unsigned generation = detail::g_conventionsGeneration.load(std::memory_order_relaxed);
    if (!m_kept || generation != m_generation || !(value == m_value)) {
        m_text.clear();
        AppendFormattedNumber(m_text, value, m_pattern);
        m_value = value;
        m_generation = generation;
        m_kept = true;
    }
    out += m_text;
}

std::optional<double> ParseNumber(std::string_view text) {
    // The digits are gathered in the C form ("-1234.5") and converted in one step.
    std::string plain;
    plain.reserve(text.size() + 1);
    bool negative = false;
    const bool readable = ScanNumberText(
        text, CurrentConventions(), negative, [&plain](char ch, bool) { plain.push_back(ch); },
        [&plain] { plain.push_back('.'); });
    if (!readable)
        return std::nullopt;
    if (negative)
        plain.insert(plain.begin(), '-');
    double result = 0;
    auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), result);
    if (error != std::errc() || end != plain.data() + plain.size())
        return std::nullopt;
    return result;
}

}  // namespace platform
