/*
 * Converts numbers and day-count dates to text and back under one shared set of locale
 * conventions, and converts between those dates, calendar fields and Unix time. The conventions
 * are read from the environment on first use and kept until SetConventions replaces them and
 * raises a generation count, by which the two writer classes know that their kept text is stale.
 * Numbers pass through a pattern reader and a decimal rounder before separators are put in. Dates
 * are split into whole days and seconds, then turned into calendar fields; parsing takes the
 * opposite way through a small cursor. Zone offsets have a cache per thread with its own
 * generation count, so ZoneChanged must follow a change of the time zone.
 */
#include "platform/Formats.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace platform {

namespace {

// Days from 1970-01-01 to a civil date in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day falls at the end of a year and the month
    // lengths follow one formula. January and February therefore belong to the year before:
    // 1970-01-01 is worked out with y = 1969.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to get the floor. An era
    // is 400 years, or 146097 days, after which the calendar repeats; yoe then stays within 0 to
    // 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, era is 4 and doe is 135080, so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, with the same March-based years and 400-year eras. For z = -25569 the
// shifted count is 693899, era is 4, doe is 109511, yoe is 299 and doy is 304, which gives
// 1899-12-30.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. Without these corrections the last days of a
    // long run of years would be counted into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted in the March-based year before, so the calendar year is
    // one higher for them.
    year = static_cast<int>(y + (month <= 2));
}

// 1899-12-30, day 0 of a DateTime, counted from 1970-01-01.
constexpr std::int64_t kEpochOffsetDays = -25569;
constexpr std::int64_t kSecondsPerDay = 86400;

// The DateTime convention: the integer part counts days (negative before day 0) and the fraction,
// taken without its sign, is the time of day. Splits into whole days and seconds of the day.
void SplitDateTime(DateTime value, std::int64_t& days, std::int64_t& seconds) {
    double whole = std::trunc(value);
    double fraction = std::fabs(value - whole);
    // Rounded, not truncated: most times of day have no exact binary fraction, and truncation
    // could show a time one second early. Rounding can reach 86400, and the check below keeps
    // seconds under one day, so hours stay within 0 to 23.
    seconds = std::llround(fraction * kSecondsPerDay);
    days = static_cast<std::int64_t>(whole);
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        days += (value < 0 && days < 0) ? -1 : 1;
    }
}

// Inverse of SplitDateTime for seconds from 0 to 86399. Before day 0 the fraction is subtracted,
// since it is read without its sign: day -1 at 06:00 is -1.25, not -0.75.
DateTime JoinDateTime(std::int64_t days, std::int64_t seconds) {
    double fraction = static_cast<double>(seconds) / kSecondsPerDay;
    return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
}

// ---- locale ----

std::string LangInfo(nl_item item, locale_t loc) {
    // The text is copied because the pointer belongs to the locale and must not be used after the
    // caller's freelocale.
    const char* text = nl_langinfo_l(item, loc);
    return text ? std::string(text) : std::string();
}

// Reads the short-date layout from a strftime pattern such as "%m/%d/%Y" or "%d.%m.%Y".
void ApplyDateFormat(const std::string& format, LocaleConventions& c) {
    // Collects one letter per date field. "%d.%m.%Y" gives the order "dmy" and the separator ".",
    // while "%d %b %Y" gives only "dy", which matches no known order and leaves the conventions as
    // they were.
    std::string order;
    std::string separator;
    bool twoDay = true;
    bool twoMonth = true;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            // Only the first literal after the first field is taken, so text before the date or
            // after its third field cannot become the separator.
            if (separator.empty() && !order.empty() && order.size() < 3) {
                separator.push_back(format[i]);
            }
            continue;
        }
        char f = format[++i];
        if (f == '-' && i + 1 < format.size()) {  // glibc's "%-d": no padding
            f = format[++i];
            if (f == 'd' || f == 'e')
                twoDay = false;
            if (f == 'm')
                twoMonth = false;
        }
        // %e pads with a blank instead of a zero, so it counts as an unpadded day.
        if (f == 'e')
            twoDay = false;
        if (f == 'd' || f == 'e')
            order += 'd';
        if (f == 'm')
            order += 'm';
        if (f == 'Y' || f == 'y')
            order += 'y';
        // %D and %F stand for a whole date, so they supply both the three fields and the separator
        // that the pattern does not spell out.
        if (f == 'D')
            order += "mdy", separator = "/";
        if (f == 'F')
            order += "ymd", separator = "-";
    }
    if (order == "mdy") {
        c.dateOrder = LocaleConventions::DateOrder::MonthDayYear;
    } else if (order == "dmy") {
        c.dateOrder = LocaleConventions::DateOrder::DayMonthYear;
    } else if (order == "ymd") {
        c.dateOrder = LocaleConventions::DateOrder::YearMonthDay;
    } else {
        return;  // a layout we cannot read: keep the fallback
    }
    if (!separator.empty())
        c.dateSeparator = separator;
    c.twoDigitDay = twoDay;
    c.twoDigitMonth = twoMonth;
}

void ApplyTimeFormat(std::string format, const std::string& am, const std::string& pm,
                     LocaleConventions& c) {
    // The composite forms are spelled out first, because the searches below look for single hour
    // and minute fields. The format is taken by value since it may be rewritten here.
    if (format.find("%r") != std::string::npos)
        format = "%I:%M:%S %p";
    if (format.find("%T") != std::string::npos)
        format = "%H:%M:%S";
    bool twelve = format.find("%I") != std::string::npos || format.find("%l") != std::string::npos;
    // A twelve-hour clock without designators could not tell morning from evening, so a locale
    // that lacks either text gets the 24-hour clock.
    c.twelveHourClock = twelve && !am.empty() && !pm.empty();
    c.twoDigitHour =
        format.find("%I") != std::string::npos || format.find("%H") != std::string::npos;
    if (c.twelveHourClock) {
        c.amDesignator = am;
        c.pmDesignator = pm;
    }
    // The separator is the character just before the minutes: "%H.%M.%S" gives ".". If the minutes
    // are not found, the separator set earlier stays.
    auto minute = format.find("%M");
    if (minute != std::string::npos && minute >= 1 && format[minute - 1] != '%') {
        c.timeSeparator = std::string(1, format[minute - 1]);
    }
}

// True when the environment asks for no particular locale, in which case the US English defaults
// are kept. The "C." prefix also covers names such as C.UTF-8.
bool IsPosixLocale(const char* name) {
    return name == nullptr || *name == 0 || std::strcmp(name, "C") == 0 ||
           std::strcmp(name, "POSIX") == 0 || std::strncmp(name, "C.", 2) == 0;
}

// Follows the POSIX precedence: LC_ALL overrides the category, which overrides LANG. An empty
// variable counts as unset. The pointer refers to the environment itself, so it must be used
// before the environment is changed.
const char* EnvironmentLocale(const char* category) {
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return nullptr;
}

std::unique_ptr<LocaleConventions>& ConventionsSlot() {
    static std::unique_ptr<LocaleConventions> slot;
    return slot;
}

// Counts the replacements of the conventions, so texts cached under older ones are not reused.
std::atomic<unsigned> g_conventionsGeneration{0};

// ---- numbers ----

struct NumberPattern {
    int minIntegerDigits = 0;
    int decimals = 0;
    bool grouping = false;
    bool percent = false;
    // A view into the caller's pattern, which must outlive this struct.
    std::string_view suffix;
};

// Reads placeholders up to the first character that is not one; the rest is the suffix, copied to
// the output as it stands. "#,##0.00%" gives one minimum integer digit, two decimals, grouping,
// and the suffix "%", which also sets percent. A '#' before the point asks for no digit, while
// after the point it counts like '0'.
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

// Powers of ten up to here are exact in a double, so scaling by one of them adds just the rounding
// of the multiplication itself.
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
        // Below 1e15 a double holds whole numbers exactly, and the result has at most 16 digits
        // even after rounding up, so it fits the buffer.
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
    // Keeps the digits alone, so it does not matter which decimal point snprintf writes. For 1.005
    // the mantissa is "100500000000000" and the exponent 0.
    for (; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            mantissa.push_back(*p);
    }
    int exponent = std::atoi(p + 1);
    // mantissa = d.dddd... * 10^exponent; we want the digits of value * 10^decimals.
    int integerDigits = exponent + 1 + decimals;  // digits before the cut
    // The value is then below a tenth of the last place and cannot round up. At exactly 0 it still
    // can: 0.06 with one decimal keeps no digit, but its first digit 6 turns the "0" put in below
    // into "1", read as 0.1.
    if (integerDigits < 0)
        return "0";
    std::string digits = mantissa;
    // The cut lies past the known digits, so nothing is rounded and the missing places are filled
    // with zeros.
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
        // The carry runs left through nines. If it passes the first digit, a new 1 goes in front:
        // "999" becomes "1000", so 9.995 with two decimals reads 10.00.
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

LocaleConventions UsEnglishConventions() {
    return LocaleConventions{};
}

// Numbers and times may come from different locales, so the two categories are looked up
// separately. newlocale leaves the process's global locale alone; when it fails, as for a locale
// that is not installed, that category keeps the defaults.
LocaleConventions ConventionsFromEnvironment() {
    LocaleConventions c = UsEnglishConventions();
    const char* numeric = EnvironmentLocale("LC_NUMERIC");
    if (!IsPosixLocale(numeric)) {
        if (locale_t loc = newlocale(LC_NUMERIC_MASK, numeric, nullptr)) {
            std::string decimal = LangInfo(RADIXCHAR, loc);
            std::string thousands = LangInfo(THOUSEP, loc);
            if (!decimal.empty())
                c.decimalSeparator = decimal;
            // A thousands separator equal to the decimal one would make numbers ambiguous, so it
            // is refused. With a decimal comma and no usable separator, "." is taken.
            if (!thousands.empty() && thousands != c.decimalSeparator) {
                c.thousandsSeparator = thousands;
            } else if (c.decimalSeparator == ",") {
                c.thousandsSeparator = ".";
            }
            freelocale(loc);
        }
    }
    const char* time = EnvironmentLocale("LC_TIME");
    if (!IsPosixLocale(time)) {
        if (locale_t loc = newlocale(LC_TIME_MASK, time, nullptr)) {
            ApplyDateFormat(LangInfo(D_FMT, loc), c);
            ApplyTimeFormat(LangInfo(T_FMT, loc), LangInfo(AM_STR, loc), LangInfo(PM_STR, loc), c);
            freelocale(loc);
        }
    }
    return c;
}

// Reads the environment once, on first use; later changes to it have no effect. The returned
// reference is valid until the next SetConventions, which destroys the object it refers to.
const LocaleConventions& CurrentConventions() {
    auto& slot = ConventionsSlot();
    if (!slot)
        slot = std::make_unique<LocaleConventions>(ConventionsFromEnvironment());
    return *slot;
}

void SetConventions(const LocaleConventions& conventions) {
    ConventionsSlot() = std::make_unique<LocaleConventions>(conventions);
    ++g_conventionsGeneration;
}

std::string FormatNumber(double value, std::string_view pattern) {
    std::string out;
    AppendFormattedNumber(out, value, pattern);
    return out;
}

// Rounds first, then lays out the digits. 1234.5 with "#,##0.00" gives the digits "123450", split
// into "1234" and "50", and the text "1,234.50" under US conventions. The pattern must not view
// into `out`, because its suffix is read after `out` has been resized.
void AppendFormattedNumber(std::string& out, double value, std::string_view pattern) {
    const NumberPattern p = ReadPattern(pattern);
    const LocaleConventions& c = CurrentConventions();
    if (p.percent)
        value *= 100.0;
    // Tested after the percent step, since multiplying by 100 can itself overflow to infinity. NaN
    // and infinities are written as zero.
    if (!std::isfinite(value))
        value = 0.0;
    char buffer[24];
    std::string slow;
    const std::string_view digits = ScaledDigits(std::fabs(value), p.decimals, buffer, slow);

    const auto decimals = static_cast<std::size_t>(p.decimals);
    // With no more digits than decimals there is no integer part: 0.05 with "0.00" gives the
    // digits "5", so one zero is added to the fraction and one to the integer part.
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
    // The sign follows the rounded digits, not the value: -0.001 with two decimals is written
    // "0.00", without a minus.
    const bool negative = value < 0 && !isZero;
    const std::size_t integerSize = integerZeros + integer.size();
    // Padding zeros are grouped like other digits. A separator is needed for each full group of
    // three that has a digit before it, hence the minus 1: six digits take one, seven take two.
    const std::size_t groups = p.grouping && integerSize > 0 ? (integerSize - 1) / 3 : 0;
    const std::string_view thousands = c.thousandsSeparator;
    const std::string_view point = p.decimals > 0 ? std::string_view(c.decimalSeparator) : "";
    // The text's size is known: it is written in place.
    const std::size_t start = out.size();
    // This sum must match what is written below, piece by piece, since the writes through `o` have
    // no bounds check of their own. The pointer is taken after the resize, which may move the
    // text.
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
        // A separator goes where the number of digits left is a multiple of three: 12345 gets one
        // before its third digit, with three left. Testing i > 0 keeps 123456 from starting with a
        // separator.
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

// Keeps the last text, so a run of equal values is formatted once. NaN differs from itself and is
// formatted anew; 0 and -0 compare equal, which is harmless as both give the same text.
void NumberWriter::Append(std::string& out, double value) {
    const unsigned generation = g_conventionsGeneration.load(std::memory_order_relaxed);
    if (!m_kept || generation != m_generation || !(value == m_value)) {
        m_text.clear();
        AppendFormattedNumber(m_text, value, m_pattern);
        m_value = value;
        m_generation = generation;
        m_kept = true;
    }
    out += m_text;
}

// Rewrites the text into the plain form that from_chars reads whatever the locale, then converts
// it. With "." for thousands and "," for decimals, "1.234,5" becomes "1234.5". Units and percent
// signs are refused.
std::optional<double> ParseNumber(std::string_view text) {
    const LocaleConventions& c = CurrentConventions();
    auto isBlank = [](char ch) { return ch == ' ' || ch == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);

    std::string plain;
    plain.reserve(text.size());
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        // from_chars accepts a minus but no plus, so a plus is skipped and not copied.
        if (text[i] == '-')
            plain.push_back('-');
        ++i;
    }
    bool digit = false;
    bool point = false;
    while (i < text.size()) {
        std::string_view rest = text.substr(i);
        char ch = text[i];
        if (ch >= '0' && ch <= '9') {
            plain.push_back(ch);
            digit = true;
            ++i;
        } else if (!point && rest.starts_with(c.decimalSeparator)) {
            plain.push_back('.');
            point = true;
            i += c.decimalSeparator.size();
        } else if (!point && digit && !c.thousandsSeparator.empty() &&
                   rest.starts_with(c.thousandsSeparator)) {
            i += c.thousandsSeparator.size();
        } else {
            return std::nullopt;
        }
    }
    // Refuses an empty text, a lone sign and a lone decimal separator. Forms such as ".5" and "5."
    // have a digit and pass.
    if (!digit)
        return std::nullopt;
    double result = 0;
    auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), result);
    if (error != std::errc() || end != plain.data() + plain.size())
        return std::nullopt;
    return result;
}

// The fields are not checked, so the caller must pass a real calendar date. 1970-01-01 12:00 gives
// 25569.5, and 1899-12-29 06:00 gives -1.25.
DateTime FromCivil(const CivilTime& t) {
    std::int64_t days =
        DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) -
        kEpochOffsetDays;
    return JoinDateTime(days, t.hour * 3600 + t.minute * 60 + t.second);
}

CivilTime ToCivil(DateTime value) {
    if (!IsKnownDate(value)) {
        return {};  // no calendar day to give: the epoch's, never undefined arithmetic
    }
    std::int64_t days = 0;
    std::int64_t seconds = 0;
    SplitDateTime(value, days, seconds);
    CivilTime t;
    CivilFromDays(days + kEpochOffsetDays, t.year, t.month, t.day);
    t.hour = static_cast<int>(seconds / 3600);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    return t;
}

namespace {

std::atomic<unsigned> g_zoneGeneration{0};

// Asks the system for the offset in seconds east of UTC, daylight saving included. If the time
// cannot be converted, it counts as UTC.
long ExactZoneOffsetAt(std::int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    return localtime_r(&t, &local) ? local.tm_gmtoff : 0;
}

// The local zone's offset from UTC at `seconds`. A scan converts hundreds of thousands of file
// times spread over years, and localtime_r is costly, so offsets are cached per UTC day: a day
// whose first and last second have the same offset has it throughout (zones change at most once a
// day); a day with a change is answered exactly, second by second.
long ZoneOffsetAt(std::int64_t seconds) {
    struct Slot {
        std::int64_t day = INT64_MIN;
        long offset = 0;
        bool uniform = false;
    };
    // Each thread has its own table, so lookups need no lock; a thread clears its table when it
    // next sees a new generation. Days that share a slot simply overwrite each other, and 4096
    // slots hold about 11 years of consecutive days.
    thread_local std::array<Slot, 4096> cache;
    thread_local unsigned cacheGeneration = 0;
    if (cacheGeneration != g_zoneGeneration) {
        cache.fill(Slot{});
        cacheGeneration = g_zoneGeneration;
    }
    // Floor division, so that second -1 belongs to day -1 and not to day 0.
    std::int64_t day =
        seconds >= 0 ? seconds / kSecondsPerDay : (seconds - kSecondsPerDay + 1) / kSecondsPerDay;
    // The unsigned cast gives negative days a valid index: day -1 lands in slot 4095.
    Slot& slot = cache[static_cast<std::uint64_t>(day) % cache.size()];
    if (slot.day != day) {
        long first = ExactZoneOffsetAt(day * kSecondsPerDay);
        long last = ExactZoneOffsetAt(day * kSecondsPerDay + kSecondsPerDay - 1);
        slot = Slot{day, first, first == last};
    }
    return slot.uniform ? slot.offset : ExactZoneOffsetAt(seconds);
}

}  // namespace

// tzset comes first, since localtime_r need not read TZ again by itself. Raising the count before
// it could let a thread refill its cache from the old zone.
void ZoneChanged() {
    tzset();
    ++g_zoneGeneration;
}

DateTime FromUnixTime(std::int64_t seconds, std::int64_t /*nanoseconds*/) {
    // Sub-second parts are dropped: a time shows the second it fell in, as listings do.
    std::int64_t local = seconds + ZoneOffsetAt(seconds);
    // Floor division again, which keeps secondOfDay within 0 to 86399. At offset 0, second -1
    // becomes day -1 with 86399 seconds, that is 1969-12-31 23:59:59.
    std::int64_t days =
        local >= 0 ? local / kSecondsPerDay : (local - kSecondsPerDay + 1) / kSecondsPerDay;
    std::int64_t secondOfDay = local - days * kSecondsPerDay;
    return JoinDateTime(days - kEpochOffsetDays, secondOfDay);
}

// Reads the value as local time. mktime returns -1 for a time it cannot represent, which is also
// the valid result for the last second before 1970 in UTC.
std::int64_t ToUnixSeconds(DateTime value) {
    CivilTime c = ToCivil(value);
    struct tm local {};
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    // A negative value lets mktime decide whether daylight saving applies on that date. In the
    // hour repeated when clocks go back, one local time stands for two instants, so a trip through
    // FromUnixTime and back may differ by that shift.
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(mktime(&local));
}

DateTime Now() {
    return FromUnixTime(static_cast<std::int64_t>(std::time(nullptr)));
}

namespace {

// Writes at least minDigits digits, with zeros in front: 7 gives "07" for two and "7" for one.
void AppendNumber(std::string& out, int value, int minDigits) {
    // Days, months, hours, minutes and seconds: one or two digits.
    if (value >= 0 && value < 100 && minDigits <= 2) {
        if (value >= 10 || minDigits == 2) {
            const char digits[2] = {static_cast<char>('0' + value / 10),
                                    static_cast<char>('0' + value % 10)};
            out.append(digits, 2);
        } else {
            out.push_back(static_cast<char>('0' + value));
        }
        return;
    }
    char buffer[16];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    for (int n = static_cast<int>(end - buffer); n < minDigits; ++n)
        out.push_back('0');
    out.append(buffer, end);
}

void AppendShortDate(std::string& out, const CivilTime& t, const LocaleConventions& c) {
    using Order = LocaleConventions::DateOrder;
    const int dayDigits = c.twoDigitDay ? 2 : 1;
    const int monthDigits = c.twoDigitMonth ? 2 : 1;
    switch (c.dateOrder) {
        case Order::MonthDayYear:
            AppendNumber(out, t.month, monthDigits);
            out += c.dateSeparator;
            AppendNumber(out, t.day, dayDigits);
            out += c.dateSeparator;
            AppendNumber(out, t.year, 4);
            break;
        case Order::DayMonthYear:
            AppendNumber(out, t.day, dayDigits);
            out += c.dateSeparator;
            AppendNumber(out, t.month, monthDigits);
            out += c.dateSeparator;
            AppendNumber(out, t.year, 4);
            break;
        case Order::YearMonthDay:
            AppendNumber(out, t.year, 4);
            out += c.dateSeparator;
            AppendNumber(out, t.month, monthDigits);
            out += c.dateSeparator;
            AppendNumber(out, t.day, dayDigits);
            break;
    }
}

void AppendLongTime(std::string& out, const CivilTime& t, const LocaleConventions& c) {
    // Hours 0 and 12 are both shown as 12, and 13 as 1. The designator is chosen below from
    // t.hour, because the reduced hour no longer tells the halves of the day apart.
    int hour = t.hour;
    if (c.twelveHourClock) {
        hour = t.hour % 12;
        if (hour == 0)
            hour = 12;
    }
    AppendNumber(out, hour, c.twoDigitHour ? 2 : 1);
    out += c.timeSeparator;
    AppendNumber(out, t.minute, 2);
    out += c.timeSeparator;
    AppendNumber(out, t.second, 2);
    if (c.twelveHourClock) {
        out.push_back(' ');
        out += t.hour < 12 ? c.amDesignator : c.pmDesignator;
    }
}

// A small cursor over the text being parsed.
struct Reader {
    std::string_view text;
    std::size_t pos = 0;

    void SkipBlanks() {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
    }
    bool AtEnd() const { return pos >= text.size(); }
    bool Accept(std::string_view token) {
        // An empty token is refused, so an unset designator never matches.
        if (token.empty() || text.substr(pos).substr(0, token.size()) != token)
            return false;
        pos += token.size();
        return true;
    }
    bool AcceptNoCase(std::string_view token) {
        if (token.empty() || text.size() - pos < token.size())
            return false;
        for (std::size_t i = 0; i < token.size(); ++i) {
            char a = text[pos + i];
            char b = token[i];
            // Folds ASCII letters only; bytes of other letters must match exactly.
            if (a >= 'a' && a <= 'z')
                a = static_cast<char>(a - 32);
            if (b >= 'a' && b <= 'z')
                b = static_cast<char>(b - 32);
            if (a != b)
                return false;
        }
        pos += token.size();
        return true;
    }
    // Stops after maxDigits even if more digits follow, which also keeps the value well inside an
    // int for the small limits used here.
    std::optional<int> Number(int maxDigits) {
        int value = 0;
        int digits = 0;
        while (pos < text.size() && digits < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        return value;
    }
};

bool ValidDate(int year, int month, int day) {
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it serves as an index below. February has 29 days in the table,
    // and the leap-year test at the end refuses the 29th in common years: 1900 is refused, 2000 is
    // not.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    if (day > kDays[month - 1])
        return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return !(month == 2 && day == 29 && !leap);
}

// Reads digits with or without padding, in the order the conventions give. On failure the cursor
// and t may already have changed, so the caller must restore both. Two-digit years are read but
// then refused by ValidDate.
bool ReadShortDate(Reader& r, const LocaleConventions& c, CivilTime& t) {
    using Order = LocaleConventions::DateOrder;
    std::optional<int> a = r.Number(c.dateOrder == Order::YearMonthDay ? 4 : 2);
    if (!a || !r.Accept(c.dateSeparator))
        return false;
    std::optional<int> b = r.Number(2);
    if (!b || !r.Accept(c.dateSeparator))
        return false;
    std::optional<int> d = r.Number(c.dateOrder == Order::YearMonthDay ? 2 : 4);
    if (!d)
        return false;
    switch (c.dateOrder) {
        case Order::MonthDayYear:
            t.month = *a, t.day = *b, t.year = *d;
            break;
        case Order::DayMonthYear:
            t.day = *a, t.month = *b, t.year = *d;
            break;
        case Order::YearMonthDay:
            t.year = *a, t.month = *b, t.day = *d;
            break;
    }
    return ValidDate(t.year, t.month, t.day);
}

bool ReadLongTime(Reader& r, const LocaleConventions& c, CivilTime& t) {
    std::optional<int> hour = r.Number(2);
    if (!hour || !r.Accept(c.timeSeparator))
        return false;
    std::optional<int> minute = r.Number(2);
    if (!minute)
        return false;
    // Seconds are optional and default to 0, but a separator after the minutes must be followed by
    // them.
    std::optional<int> second = 0;
    if (r.Accept(c.timeSeparator)) {
        second = r.Number(2);
        if (!second)
            return false;
    }
    r.SkipBlanks();
    int h = *hour;
    // The English designators are accepted next to the locale's own. Without a designator the hour
    // is read on the 24-hour clock, whatever the conventions say.
    if (r.AcceptNoCase(c.amDesignator) || r.AcceptNoCase("AM")) {
        if (h < 1 || h > 12)
            return false;
        h %= 12;
    } else if (r.AcceptNoCase(c.pmDesignator) || r.AcceptNoCase("PM")) {
        if (h < 1 || h > 12)
            return false;
        // 12 PM stays 12 and 3 PM becomes 15; on the AM side, 12 becomes 0.
        h = h % 12 + 12;
    }
    if (h > 23 || *minute > 59 || *second > 59)
        return false;
    t.hour = h;
    t.minute = *minute;
    t.second = *second;
    return true;
}

}  // namespace

std::string FormatGeneralDate(DateTime value) {
    std::string out;
    out.reserve(24);
    AppendGeneralDate(out, value);
    return out;
}

void AppendGeneralDate(std::string& out, DateTime value) {
    if (!IsKnownDate(value)) {
        return;
    }
    const LocaleConventions& c = CurrentConventions();
    const CivilTime t = ToCivil(value);
    // Day 0 stands for a time without a date, and midnight for a date without a time, so each is
    // left out. When both hold, the time is written, so that a known value never gives an empty
    // text.
    const bool hasDate = !(t.year == 1899 && t.month == 12 && t.day == 30);
    const bool hasTime = t.hour != 0 || t.minute != 0 || t.second != 0;
    if (hasDate)
        AppendShortDate(out, t, c);
    if (hasTime || !hasDate) {
        if (hasDate)
            out.push_back(' ');
        AppendLongTime(out, t, c);
    }
}

// Gives the same text as AppendGeneralDate but keeps two results: the whole text for a repeated
// value, and the date part for other times on the same day. Both are dropped when the conventions
// change.
void GeneralDateWriter::Append(std::string& out, DateTime value) {
    if (!IsKnownDate(value)) {
        return;
    }
    const unsigned generation = g_conventionsGeneration.load(std::memory_order_relaxed);
    if (generation != m_generation) {
        m_text.clear();
        m_dayText.clear();
        m_generation = generation;
    }
    if (!m_text.empty() && value == m_value) {
        out += m_text;
        return;
    }
    const LocaleConventions& c = CurrentConventions();
    std::int64_t days = 0;
    std::int64_t seconds = 0;
    SplitDateTime(value, days, seconds);
    // Day 0 is 1899-12-30, the date that is left out.
    const bool hasDate = days != 0;
    const bool hasTime = seconds != 0;
    // The calendar fields are filled only when the day's text has to be rebuilt; AppendLongTime
    // reads just the three time fields.
    CivilTime t;
    t.hour = static_cast<int>(seconds / 3600);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    m_text.clear();
    if (hasDate) {
        // The empty test covers the state before any date was kept, when m_days says nothing about
        // m_dayText.
        if (m_dayText.empty() || days != m_days) {
            CivilFromDays(days + kEpochOffsetDays, t.year, t.month, t.day);
            m_dayText.clear();
            AppendShortDate(m_dayText, t, c);
            m_days = days;
        }
        m_text += m_dayText;
    }
    if (hasTime || !hasDate) {
        if (hasDate)
            m_text.push_back(' ');
        AppendLongTime(m_text, t, c);
    }
    m_value = value;
    out += m_text;
}

// Accepts a date, a time, or a date followed by a time, with blanks around them. Empty text and
// trailing characters are refused.
std::optional<DateTime> ParseGeneralDate(std::string_view text) {
    const LocaleConventions& c = CurrentConventions();
    Reader r{text};
    r.SkipBlanks();
    CivilTime t;
    std::size_t start = r.pos;
    bool hasDate = ReadShortDate(r, c, t);
    if (!hasDate) {
        // The failed attempt may have consumed digits and filled fields, so both are reset before
        // the text is tried as a time. Where "." separates dates and times alike, "10.30.15" first
        // reads as a date in year 15, is refused, and then reads as 10:30:15.
        r.pos = start;
        t = CivilTime{};
    }
    r.SkipBlanks();
    if (!r.AtEnd()) {
        if (!ReadLongTime(r, c, t))
            return std::nullopt;
        r.SkipBlanks();
        if (!r.AtEnd())
            return std::nullopt;
    } else if (!hasDate) {
        return std::nullopt;
    }
    return FromCivil(t);
}

// Fixed width, largest unit first and independent of the conventions, so for four-digit years the
// text order is the time order: noon on 2023-03-15 gives "20230315120000". An unknown date gives
// an empty key, which sorts before the others.
std::string FormatDateKey(DateTime value) {
    if (!IsKnownDate(value)) {
        return {};
    }
    CivilTime t = ToCivil(value);
    std::string out;
    out.reserve(14);
    AppendNumber(out, t.year, 4);
    AppendNumber(out, t.month, 2);
    AppendNumber(out, t.day, 2);
    AppendNumber(out, t.hour, 2);
    AppendNumber(out, t.minute, 2);
    AppendNumber(out, t.second, 2);
    return out;
}

}  // namespace platform
