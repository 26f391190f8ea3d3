// The report's date texts (Formats.h): the DateTime calendar, file-system times in the local
// zone, and the general date form written and read in the conventions in force.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/ConventionsGeneration.h"
#include "platform/Formats.h"
#include "platform/System.h"

namespace platform {

namespace {

// Days from 1970-01-01 to a civil date in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the last months of the year before, so a leap day falls at the
    // very end of a year and cannot shift the months after it.
    y -= m <= 2;
    // An era is 400 years, after which the calendar repeats. The 399 makes the division round down
    // for negative years: year -1 belongs to era -1, where plain division would give era 0 and a
    // negative yoe, which the unsigned type cannot hold.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 0 for
    // March, 31 for April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 itself y is 1969, era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 -
    // 719468 gives 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: it counts from 0000-03-01 again, then takes off era, year, month
// and day in turn. Day 0 gives doe 135080, yoe 369, doy 306 and mp 10, hence 1970-01-01.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap days passed so far are taken out before dividing by 365. Without that the last day
    // of an era, 146096, would give year 400; with it the division is 145999 / 365, which is 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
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
    // Rounding to the nearest second absorbs the binary error of the fraction, so that 6:00:00
    // does not come back as 5:59:59. It can also reach a full day: 0.999999 of a day is 86399.91
    // seconds and rounds to 86400, which is no valid second of the day.
    seconds = std::llround(fraction * kSecondsPerDay);
    days = static_cast<std::int64_t>(whole);
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        days += (value < 0 && days < 0) ? -1 : 1;
    }
}

// Before day 0 the time is subtracted, because the fraction carries no sign of its own: day -1 at
// 6:00 is -1.25, while day 1 at 6:00 is 1.25.
DateTime JoinDateTime(std::int64_t days, std::int64_t seconds) {
    double fraction = static_cast<double>(seconds) / kSecondsPerDay;
    return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
}

}  // namespace

// The fields are taken as they are, so the caller must pass a real date with the month in 1 to 12.
// 1970-01-01 becomes 25569, since the offset subtracted is negative.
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

// The local calendar time at `seconds`, read as if it were UTC, less `seconds`: the zone's offset
// (what POSIX keeps in tm_gmtoff, which Windows has not).
long ExactZoneOffsetAt(std::int64_t seconds) {
    std::tm local{};
    // When the system cannot give a local time for this moment, it is treated as UTC.
    if (!LocalCalendarTime(static_cast<std::time_t>(seconds), local)) {
        return 0;
    }
    // The tm fields count years from 1900 and months from 0, DaysFromCivil from year 0 and month
    // 1. In a zone two hours ahead, moment 0 reads as 02:00 on 1970-01-01, so the result is 7200.
    const std::int64_t asUtc =
        DaysFromCivil(std::int64_t{local.tm_year} + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday)) *
            kSecondsPerDay +
        local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return static_cast<long>(asUtc - seconds);
}

// The local zone's offset from UTC at `seconds`. A scan converts hundreds of thousands of file
// times spread over years, and the local time is costly, so offsets are cached per UTC day: a day
// whose first and last second have the same offset has it throughout (zones change at most once a
// day); a day with a change is answered exactly, second by second.
long ZoneOffsetAt(std::int64_t seconds) {
    struct Slot {
        // INT64_MIN marks an empty slot; no day computed from a 64-bit count of seconds can equal
        // it.
        std::int64_t day = INT64_MIN;
        long offset = 0;
        bool uniform = false;
    };
    // Each thread has its own table, so lookups need no lock. A thread notices a zone change by
    // comparing generations on its next call and then empties its table.
    thread_local std::array<Slot, 4096> cache;
    thread_local unsigned cacheGeneration = 0;
    if (cacheGeneration != g_zoneGeneration) {
        cache.fill(Slot{});
        cacheGeneration = g_zoneGeneration;
    }
    // Rounds down, so that times before 1970 fall in the right day: second -1 is in day -1, not in
    // day 0.
    std::int64_t day =
        seconds >= 0 ? seconds / kSecondsPerDay : (seconds - kSecondsPerDay + 1) / kSecondsPerDay;
    // The cast keeps the index in range for negative days. Days 4096 apart, about eleven years,
    // share a slot and replace each other, which is why the slot also stores its day.
    Slot& slot = cache[static_cast<std::uint64_t>(day) % cache.size()];
    if (slot.day != day) {
        long first = ExactZoneOffsetAt(day * kSecondsPerDay);
        long last = ExactZoneOffsetAt(day * kSecondsPerDay + kSecondsPerDay - 1);
        slot = Slot{day, first, first == last};
    }
    return slot.uniform ? slot.offset : ExactZoneOffsetAt(seconds);
}

}  // namespace

void ZoneChanged() {
    // The zone is reset before the generation moves on. In the other order a thread could refill
    // its table from the old zone and then keep those offsets as current.
    ResetTimeZone();
    ++g_zoneGeneration;
}

DateTime FromUnixTime(std::int64_t seconds, std::int64_t /*nanoseconds*/) {
    // Sub-second parts are dropped: a time shows the second it fell in, as listings do. A time
    // from a damaged file can be any 64-bit number; held within some 35 million years of the
    // epoch, the day and zone arithmetic below cannot overflow, and no real file is older or newer.
    constexpr std::int64_t kFarthest = std::int64_t{1} << 50;
    seconds = std::clamp(seconds, -kFarthest, kFarthest);
    // The offset is looked up by the UTC moment, before it is added; the sum is a local clock
    // reading and no longer a moment.
    std::int64_t local = seconds + ZoneOffsetAt(seconds);
    std::int64_t days =
        local >= 0 ? local / kSecondsPerDay : (local - kSecondsPerDay + 1) / kSecondsPerDay;
    // Since days was rounded down, this is always 0 to 86399: a local value of -1 gives day -1 and
    // second 86399.
    std::int64_t secondOfDay = local - days * kSecondsPerDay;
    return JoinDateTime(days - kEpochOffsetDays, secondOfDay);
}

std::int64_t ToUnixSeconds(DateTime value) {
    CivilTime c = ToCivil(value);
    struct tm local {};
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    // A negative value makes mktime work out for itself whether summer time applies at this local
    // time; 0 would claim standard time and shift summer dates by an hour.
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(mktime(&local));
}

DateTime Now() {
    return FromUnixTime(static_cast<std::int64_t>(std::time(nullptr)));
}

namespace {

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
    // Sixteen characters hold any 32-bit int with its sign. to_chars writes no terminator, so the
    // length comes from the end pointer it returns.
    char buffer[16];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    for (int n = static_cast<int>(end - buffer); n < minDigits; ++n)
        out.push_back('0');
    out.append(buffer, end);
}

void AppendShortDate(std::string& out, const CivilTime& t, const LocaleConventions& c) {
    using Order = LocaleConventions::DateOrder;
    struct Part {
        int value;
        int digits;
    };
    const Part day{t.day, c.twoDigitDay ? 2 : 1};
    const Part month{t.month, c.twoDigitMonth ? 2 : 1};
    // The year has at least four digits in every convention; AppendNumber pads year 800 to "0800".
    const Part year{t.year, 4};
    Part parts[3] = {month, day, year};
    if (c.dateOrder == Order::DayMonthYear) {
        parts[0] = day;
        parts[1] = month;
    } else if (c.dateOrder == Order::YearMonthDay) {
        parts[0] = year;
        parts[2] = day;
    }
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            out += c.dateSeparator;
        }
        AppendNumber(out, parts[i].value, parts[i].digits);
    }
}

void AppendLongTime(std::string& out, const CivilTime& t, const LocaleConventions& c) {
    int hour = t.hour;
    if (c.twelveHourClock) {
        // Both midnight and noon leave 0 here and are shown as 12; 13 becomes 1. The designator
        // below is chosen from the unreduced t.hour, which still tells them apart.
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
    // Only a view, so the text must outlive the reader. The methods never move pos past its end.
    std::string_view text;
    std::size_t pos = 0;

    void SkipBlanks() {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
    }
    bool AtEnd() const { return pos >= text.size(); }
    bool Accept(std::string_view token) {
        // An empty token is never accepted, so an unset separator makes the parse fail instead of
        // matching anywhere.
        if (token.empty() || text.substr(pos).substr(0, token.size()) != token)
            return false;
        pos += token.size();
        return true;
    }
    bool AcceptNoCase(std::string_view token) {
        // An empty designator must not match here, or every time would be read as a morning one.
        // Only a-z is folded; other bytes have to be equal.
        if (token.empty() || text.size() - pos < token.size())
            return false;
        for (std::size_t i = 0; i < token.size(); ++i) {
            char a = text[pos + i];
            char b = token[i];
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
    // Stops after maxDigits and leaves further digits for the next step to deal with. The callers
    // ask for four at most, so the value cannot overflow.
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
    // The month is checked before it is used as an index below.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    if (day > kDays[month - 1])
        return false;
    // February is listed with 29 days, and this test takes the last one away in common years: 2000
    // and 2024 have it, 1900 does not.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return !(month == 2 && day == 29 && !leap);
}

bool ReadShortDate(Reader& r, const LocaleConventions& c, CivilTime& t) {
    using Order = LocaleConventions::DateOrder;
    std::optional<int> a = r.Number(c.dateOrder == Order::YearMonthDay ? 4 : 2);
    if (!a || !r.Accept(c.dateSeparator))
        return false;
    std::optional<int> b = r.Number(2);
    if (!b || !r.Accept(c.dateSeparator))
        return false;
    // A two-digit year is read as it stands and gets no century, so "24" is year 24, which
    // ValidDate refuses.
    std::optional<int> d = r.Number(c.dateOrder == Order::YearMonthDay ? 2 : 4);
    if (!d)
        return false;
    // t is filled before the date is checked, so after a false result it may hold an impossible
    // date and must be reset by the caller.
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
    // Seconds may be left out: "9:30" is 9:30:00. Once the second separator is there, digits must
    // follow.
    std::optional<int> second = 0;
    if (r.Accept(c.timeSeparator)) {
        second = r.Number(2);
        if (!second)
            return false;
    }
    r.SkipBlanks();
    int h = *hour;
    // The designators in force and plain AM or PM are accepted whichever clock is in use. With
    // one, the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
    if (r.AcceptNoCase(c.amDesignator) || r.AcceptNoCase("AM")) {
        if (h < 1 || h > 12)
            return false;
        h %= 12;
    } else if (r.AcceptNoCase(c.pmDesignator) || r.AcceptNoCase("PM")) {
        if (h < 1 || h > 12)
            return false;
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
    // Day 0 stands for a time without a date, so its date is not written.
    const bool hasDate = !(t.year == 1899 && t.month == 12 && t.day == 30);
    const bool hasTime = t.hour != 0 || t.minute != 0 || t.second != 0;
    if (hasDate)
        AppendShortDate(out, t, c);
    // Midnight is left out after a date, but day 0 at midnight still gets its time, so a known
    // date never yields an empty text.
    if (hasTime || !hasDate) {
        if (hasDate)
            out.push_back(' ');
        AppendLongTime(out, t, c);
    }
}

void GeneralDateWriter::Append(std::string& out, DateTime value) {
    if (!IsKnownDate(value)) {
        return;
    }
    const unsigned generation = detail::g_conventionsGeneration.load(std::memory_order_relaxed);
    // Both cached texts are spelled in the conventions of their generation, so a change discards
    // them together.
    if (generation != m_generation) {
        m_text.clear();
        m_dayText.clear();
        m_generation = generation;
    }
    // Repeated values reuse the whole text. An empty m_text means nothing is cached, as a finished
    // text is never empty.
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
    CivilTime t;
    t.hour = static_cast<int>(seconds / 3600);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    m_text.clear();
    if (hasDate) {
        // Values on the same day reuse the date part, and only then are the calendar fields of t
        // left unset; AppendLongTime reads just the time fields.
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

std::optional<DateTime> ParseGeneralDate(std::string_view text) {
    const LocaleConventions& c = CurrentConventions();
    Reader r{text};
    r.SkipBlanks();
    CivilTime t;
    std::size_t start = r.pos;
    bool hasDate = ReadShortDate(r, c, t);
    if (!hasDate) {
        // The failed attempt may have consumed digits and filled fields, so both are undone before
        // the same text is tried as a time. "9:30" can give up its 9 this way.
        r.pos = start;
        t = CivilTime{};
    }
    r.SkipBlanks();
    // Whatever follows the date must be a complete time with nothing but blanks after it.
    if (!r.AtEnd()) {
        if (!ReadLongTime(r, c, t))
            return std::nullopt;
        r.SkipBlanks();
        if (!r.AtEnd())
            return std::nullopt;
    } else if (!hasDate) {
        // Nothing but blanks was given, which is neither a date nor a time.
        return std::nullopt;
    }
    return FromCivil(t);
}

std::string FormatDateKey(DateTime value) {
    if (!IsKnownDate(value)) {
        return {};
    }
    CivilTime t = ToCivil(value);
    std::string out;
    out.reserve(14);
    // Fixed widths with the largest unit first make keys sort as text in order of time, for years
    // of four digits: 2024-03-05 09:07:02 gives 20240305090702.
    AppendNumber(out, t.year, 4);
    AppendNumber(out, t.month, 2);
    AppendNumber(out, t.day, 2);
    AppendNumber(out, t.hour, 2);
    AppendNumber(out, t.minute, 2);
    AppendNumber(out, t.second, 2);
    return out;
}

}  // namespace platform
