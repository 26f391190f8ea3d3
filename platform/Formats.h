#pragma once
// Number and date texts as the report tables hold them. Cell texts are the interface between the
// scan and every later reader (sorting, report files, printing, the chart), so each pattern here is
// binding: writers format through these functions and readers parse back through them.
//
// Locale conventions come from the environment (LC_NUMERIC, LC_TIME); under the C/POSIX locale,
// and whenever the environment gives nothing usable, US English conventions hold:
// "," groups thousands, "." separates decimals, dates read M/d/yyyy h:mm:ss AM/PM.
//
// The conventions live in LocaleFormats.cpp, the number texts in NumberFormats.cpp (read through
// the one number scanner, NumberScan.h, that the column sort shares) and the dates in
// DateFormats.cpp.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/tarnwellcom_export.h"

namespace platform {

struct LocaleConventions {
    std::string thousandsSeparator = ",";
    std::string decimalSeparator = ".";
    // Short date: the order of its parts, the separator, and whether day and month keep two digits.
    enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };
    DateOrder dateOrder = DateOrder::MonthDayYear;
    std::string dateSeparator = "/";
    bool twoDigitDay = false;
    bool twoDigitMonth = false;
    // Long time: 12-hour clock with AM/PM designators, or 24-hour; whether the hour keeps two
    // digits.
    bool twelveHourClock = true;
    std::string amDesignator = "AM";
    std::string pmDesignator = "PM";
    std::string timeSeparator = ":";
    bool twoDigitHour = false;
};

// US English conventions, the fallback and what tests pin.
TARNWELLCOM_EXPORT LocaleConventions UsEnglishConventions();
// The conventions the environment asks for (LC_ALL, LC_NUMERIC, LC_TIME, LANG), read once.
TARNWELLCOM_EXPORT LocaleConventions ConventionsFromEnvironment();
// The conventions in force; the first call reads them from the environment.
TARNWELLCOM_EXPORT const LocaleConventions& CurrentConventions();
// Replaces the conventions in force (tests pin US English; hosts may apply a user's choice).
TARNWELLCOM_EXPORT void SetConventions(const LocaleConventions& conventions);

// Formats `value` with a number pattern of the report: "###,##0 KB", "###,##0.00 KB", "##0.00",
// "0.00%", "000000", "000000000000.0000000000", "000000.000000". "#" and "0" are digit places (a
// "0" place is always written), "," asks for thousands grouping, the decimals after "." are all
// written, "%" multiplies by 100; text after the digits is copied as it stands. Values are rounded
// to the shown decimals, halves away from zero. Negative values get a leading "-".
TARNWELLCOM_EXPORT std::string FormatNumber(double value, std::string_view pattern);
// The same text appended to `out` (a row builder reuses one buffer for all its cells).
TARNWELLCOM_EXPORT void AppendFormattedNumber(std::string& out, double value,
                                              std::string_view pattern);
// Appends numbers in one pattern as AppendFormattedNumber does, keeping the text of the last
// number it wrote: a column of a report repeats its numbers down many rows ("0 KB", "0.00").
// The text is written again once the conventions in force are replaced.
class TARNWELLCOM_EXPORT NumberWriter {
  public:
    explicit NumberWriter(std::string pattern) : m_pattern(std::move(pattern)) {}
    void Append(std::string& out, double value);

  private:
    std::string m_pattern;
    unsigned m_generation = 0;  // of the conventions the text was written in
    bool m_kept = false;
    double m_value = 0;
    std::string m_text;  // m_value's text
};

// Reads a number written with the locale's grouping and decimal separators ("1,234.50", "-3",
// " 12 "). Surrounding blanks are allowed; anything else (a unit, a second point, no digit) makes
// it unreadable.
TARNWELLCOM_EXPORT std::optional<double> ParseNumber(std::string_view text);

// A date-time: days since 1899-12-30 00:00 local time, the fraction being the time of day.
using DateTime = double;

// A date that is not known (a file system that keeps no birth time): it is written as an empty
// text everywhere (FormatGeneralDate, GeneralDateWriter, FormatDateKey) and lies in no range.
inline constexpr DateTime kNoDate = -std::numeric_limits<double>::infinity();
inline bool IsKnownDate(DateTime value) noexcept {
    return std::isfinite(value);
}

struct CivilTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Calendar <-> DateTime, no time zone involved. FromCivil accepts normalised fields only.
TARNWELLCOM_EXPORT DateTime FromCivil(const CivilTime& civil);
// Rounded to the nearest second.
TARNWELLCOM_EXPORT CivilTime ToCivil(DateTime value);

// A file-system time (seconds since the Unix epoch, UTC) as local DateTime, and back. The
// nanoseconds a file system keeps are accepted and dropped: a time shows the second it fell in, as
// listings do. Conversions cache the zone offset per day, so converting many times is cheap.
TARNWELLCOM_EXPORT DateTime FromUnixTime(std::int64_t seconds, std::int64_t nanoseconds = 0);
TARNWELLCOM_EXPORT std::int64_t ToUnixSeconds(DateTime value);
TARNWELLCOM_EXPORT DateTime Now();
// Tells the conversions that the process's time zone (TZ) was changed, so cached offsets go.
TARNWELLCOM_EXPORT void ZoneChanged();

// The general date form: short date, a blank, long time; the time is left out at midnight, the
// date when the date part is 1899-12-30 (so 0 formats as "12:00:00 AM"); a date that is not known
// (kNoDate) as "".
TARNWELLCOM_EXPORT std::string FormatGeneralDate(DateTime value);
// The same text appended to `out`.
TARNWELLCOM_EXPORT void AppendGeneralDate(std::string& out, DateTime value);
// Appends general dates as AppendGeneralDate does, keeping the texts of the last date and of the
// last day it wrote: a scan writes three dates a file, mostly equal or on a few days. The texts
// are written again once the conventions in force are replaced.
class TARNWELLCOM_EXPORT GeneralDateWriter {
  public:
    void Append(std::string& out, DateTime value);

  private:
    unsigned m_generation = 0;  // of the conventions the texts were written in
    DateTime m_value = 0;
    std::string m_text;  // m_value's text; empty: none kept
    std::int64_t m_days = 0;
    std::string m_dayText;  // the date part of day m_days; empty: none kept
};
// Reads what FormatGeneralDate writes (either part may be missing) in the conventions in force.
TARNWELLCOM_EXPORT std::optional<DateTime> ParseGeneralDate(std::string_view text);
// The sort-key form "yyyymmddHHMMSS" (hours 00 to 23).
TARNWELLCOM_EXPORT std::string FormatDateKey(DateTime value);

}  // namespace platform
