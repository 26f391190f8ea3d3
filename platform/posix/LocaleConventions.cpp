// The user's number and date conventions on POSIX (Formats.h): read from the environment's
// LC_NUMERIC and LC_TIME, US English under the C/POSIX locale.
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Formats.h"

namespace platform {

namespace {

// Builds the number and date conventions by starting from the US English set and overwriting only
// what the environment's locales supply. Numbers and times are looked up separately, so LC_NUMERIC
// and LC_TIME may name different locales. For each, a temporary locale object is opened, its
// strings are copied out through this helper, and the object is freed. The date and time patterns
// are then parsed for field order, separators, padding and clock type, and whatever cannot be read
// keeps its earlier value.
std::string LangInfo(nl_item item, locale_t loc) {
    const char* text = nl_langinfo_l(item, loc);
    return text ? std::string(text) : std::string();
}

// Reads the short-date layout from a strftime pattern such as "%m/%d/%Y" or "%d.%m.%Y".
void ApplyDateFormat(const std::string& format, LocaleConventions& c) {
    std::string order;
    std::string separator;
    bool twoDay = true;
    bool twoMonth = true;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            // Only the first literal character between fields counts; text before the first field
            // or after the third is ignored. For "%d.%m.%Y" the first "." is kept and the second
            // skipped.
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
        if (f == 'e')
            twoDay = false;
        if (f == 'd' || f == 'e')
            order += 'd';
        if (f == 'm')
            order += 'm';
        if (f == 'Y' || f == 'y')
            order += 'y';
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
        // Returning before any assignment leaves order, separator and padding consistent with each
        // other.
        return;  // a layout we cannot read: keep the fallback
    }
    if (!separator.empty())
        c.dateSeparator = separator;
    c.twoDigitDay = twoDay;
    c.twoDigitMonth = twoMonth;
}

void ApplyTimeFormat(std::string format, const std::string& am, const std::string& pm,
                     LocaleConventions& c) {
    // The composite forms are spelled out first, because the searches below look for the hour and
    // minute fields themselves.
    if (format.find("%r") != std::string::npos)
        format = "%I:%M:%S %p";
    if (format.find("%T") != std::string::npos)
        format = "%H:%M:%S";
    bool twelve = format.find("%I") != std::string::npos || format.find("%l") != std::string::npos;
    // A locale with an empty AM or PM text gets the 24-hour clock, since its hours would otherwise
    // be ambiguous.
    c.twelveHourClock = twelve && !am.empty() && !pm.empty();
    c.twoDigitHour =
        format.find("%I") != std::string::npos || format.find("%H") != std::string::npos;
    if (c.twelveHourClock) {
        c.amDesignator = am;
        c.pmDesignator = pm;
    }
    auto minute = format.find("%M");
    // In "%H:%M:%S" the minute field is at index 3, so the character at index 2, ":", becomes the
    // separator.
    if (minute != std::string::npos && minute >= 1 && format[minute - 1] != '%') {
        c.timeSeparator = std::string(1, format[minute - 1]);
    }
}

bool IsPosixLocale(const char* name) {
    // Null counts as POSIX, so callers never hand it to newlocale; the "C." prefix covers names
    // such as "C.UTF-8".
    return name == nullptr || *name == 0 || std::strcmp(name, "C") == 0 ||
           std::strcmp(name, "POSIX") == 0 || std::strncmp(name, "C.", 2) == 0;
}

const char* EnvironmentLocale(const char* category) {
    // The first non-empty variable wins, so LC_ALL overrides the category and LANG comes last.
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return nullptr;
}

}  // namespace

LocaleConventions ConventionsFromEnvironment() {
    LocaleConventions c = UsEnglishConventions();
    const char* numeric = EnvironmentLocale("LC_NUMERIC");
    if (!IsPosixLocale(numeric)) {
        if (locale_t loc = newlocale(LC_NUMERIC_MASK, numeric, nullptr)) {
            std::string decimal = LangInfo(RADIXCHAR, loc);
            std::string thousands = LangInfo(THOUSEP, loc);
            if (!decimal.empty())
                c.decimalSeparator = decimal;
            // The two separators must differ: a decimal "," with no thousands text gives ".".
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

}  // namespace platform
