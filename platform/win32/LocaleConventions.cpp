// The user's number and date conventions on Windows (Formats.h): the user's locale as the system
// keeps it (GetLocaleInfoEx: decimal and group separators, the short date and the long time
// pictures, the AM and PM designators). A picture that cannot be read keeps US English.
#include <windows.h>

#include <string>

#include "platform/Formats.h"

namespace platform {

namespace {

std::string LocaleText(LCTYPE item) {
    wchar_t buffer[128] = {};
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, buffer, 128);
    if (length <= 1) {
        return {};
    }
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, buffer, length - 1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer, length - 1, text.data(), bytes, nullptr, nullptr);
    return text;
}

// Reads the short-date picture ("M/d/yyyy", "dd.MM.yyyy", "yyyy-MM-dd"): the order of day, month
// and year, the separator after the first part, and whether day and month keep two digits.
void ApplyDatePicture(const std::string& picture, LocaleConventions& c) {
    std::string order;
    std::string separator;
    bool twoDay = false;
    bool twoMonth = false;
    for (std::size_t i = 0; i < picture.size();) {
        const char part = picture[i];
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == part) {
            ++run;
        }
        if (part == 'd' && run <= 2) {
            order += 'd';
            twoDay = run == 2;
        } else if (part == 'M' && run <= 2) {
            order += 'm';
            twoMonth = run == 2;
        } else if (part == 'y') {
            order += 'y';
        } else if (part == '\'') {
            // quoted text: none of the parts
        } else if (order.size() == 1 && separator.empty()) {
            separator.assign(picture, i, run);
        }
        i += run;
    }
    if (order == "mdy") {
        c.dateOrder = LocaleConventions::DateOrder::MonthDayYear;
    } else if (order == "dmy") {
        c.dateOrder = LocaleConventions::DateOrder::DayMonthYear;
    } else if (order == "ymd") {
        c.dateOrder = LocaleConventions::DateOrder::YearMonthDay;
    } else {
        return;  // a picture we cannot read (a day name, a long month): keep the fallback
    }
    if (!separator.empty()) {
        c.dateSeparator = separator;
    }
    c.twoDigitDay = twoDay;
    c.twoDigitMonth = twoMonth;
}

// Reads the long-time picture ("h:mm:ss tt", "HH:mm:ss"): a 12-hour clock with designators ("h"
// and "tt") or a 24-hour one ("H"), whether the hour keeps two digits, the separator after it.
void ApplyTimePicture(const std::string& picture, const std::string& am, const std::string& pm,
                      LocaleConventions& c) {
    const std::size_t hour = picture.find_first_of("hH");
    if (hour == std::string::npos) {
        return;
    }
    const char letter = picture[hour];
    const bool twoDigits = hour + 1 < picture.size() && picture[hour + 1] == letter;
    c.twelveHourClock =
        letter == 'h' && picture.find('t') != std::string::npos && !am.empty() && !pm.empty();
    c.twoDigitHour = twoDigits;
    if (c.twelveHourClock) {
        c.amDesignator = am;
        c.pmDesignator = pm;
    }
    const std::size_t after = hour + (twoDigits ? 2 : 1);
    const std::size_t minute = picture.find('m', after);
    if (minute != std::string::npos && minute > after) {
        c.timeSeparator = picture.substr(after, minute - after);
    }
}

}  // namespace

LocaleConventions ConventionsFromEnvironment() {
    LocaleConventions c = UsEnglishConventions();
    const std::string decimal = LocaleText(LOCALE_SDECIMAL);
    const std::string thousands = LocaleText(LOCALE_STHOUSAND);
    if (!decimal.empty()) {
        c.decimalSeparator = decimal;
    }
    if (!thousands.empty() && thousands != c.decimalSeparator) {
        c.thousandsSeparator = thousands;
    } else if (c.decimalSeparator == ",") {
        c.thousandsSeparator = ".";
    }
    ApplyDatePicture(LocaleText(LOCALE_SSHORTDATE), c);
    ApplyTimePicture(LocaleText(LOCALE_STIMEFORMAT), LocaleText(LOCALE_S1159),
                     LocaleText(LOCALE_S2359), c);
    return c;
}

}  // namespace platform
