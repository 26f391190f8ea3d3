/*
 * Translates the choices of an options panel into the search settings of a report control.
 * WriteSearchProperties picks a branch by the search type's text, reads the number fields that
 * branch needs through ReadNumberField or ReadCountField, and only then calls the report's
 * setters. A field that cannot be read ends the call with its message before the report is
 * touched.
 */
#include "analyst/ScanRequest.h"

#include <cmath>

#include "platform/Formats.h"
#include "reportview/core/ReportView.h"

namespace analyst {

namespace {

// Only the date is filled in; the other fields of CivilTime keep their initial values.
platform::DateTime ToDateTime(const QDate& date) {
    platform::CivilTime civil;
    civil.year = date.year();
    civil.month = date.month();
    civil.day = date.day();
    return platform::FromCivil(civil);
}

// Months and days are 16-bit counts: the number rounded to the nearest whole number, halves to
// the even neighbour ("1.5" and "2.5" give 2), which must lie in 0..32767.
std::optional<std::int16_t> ReadCountField(const QString& text) {
    const std::optional<double> value = ReadNumberField(text);
    if (!value) {
        return std::nullopt;
    }
    const double rounded = std::nearbyint(*value);  // the default rounding: ties to even
    // The check follows the rounding: "32767.4" gives 32767 and passes, while "32767.5" goes to
    // the even 32768 and is refused.
    if (rounded < 0 || rounded > 32767) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(rounded);
}

}  // namespace

std::optional<double> ReadNumberField(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return 0.0;
    }
    const std::optional<double> value = platform::ParseNumber(trimmed.toStdString());
    // A parsed infinity or NaN is refused too, since later arithmetic and rounding need a finite
    // number.
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

// An empty field reads as 0 and so is no cause for a warning. Ranges are not checked here: "40000"
// is numeric, though ReadCountField refuses it as a count of months or days.
bool IsNonNumeric(const QString& text) {
    return !ReadNumberField(text).has_value();
}

std::optional<QString> WriteSearchProperties(const ScanChoice& choice,
                                             quillet::ReportView& report) {
    using namespace quillet;
    const QString& type = choice.searchType;
    if (type == kSearchByFileType) {
        // Entry 0 is decided by its position, because its text is no name pattern: cutting it at
        // the first blank would leave "(All".
        if (choice.fileTypeIndex <= 0) {
            report.FileSearchType(SearchForEverything);
            report.FileExtension("*.*");
        } else {
            report.FileSearchType(SearchByType);
            // Keeps what precedes the first blank: "*.txt    Plain text" gives "*.txt", whatever
            // blanks the type name holds.
            report.FileExtension(
                choice.fileTypeEntry.section(QLatin1Char(' '), 0, 0).toStdString());
        }
    } else if (type == kSearchByFileSize) {
        const std::optional<double> size = ReadNumberField(choice.sizeText);
        if (!size) {
            return kSizeMessage;
        }
        report.FileSearchType(SearchByFileSize);
        // The field is in KB and the report takes bytes, so "1.5" becomes 1536.
        report.FileSize(*size * 1024.0);
        // Any operator text other than "at least" selects the opposite comparison.
        report.FileSizeGreaterThan(choice.sizeOperator == QStringLiteral("at least"));
    } else if (type == kSearchByFileDate) {
        // Filled for Months and Days before any setter runs, so the switch below can dereference
        // it; Between leaves it empty and does not read it.
        std::optional<std::int16_t> count;
        if (choice.dateOption == DateOption::Months) {
            count = ReadCountField(choice.monthsText);
            if (!count) {
                return kMonthsMessage;
            }
        } else if (choice.dateOption == DateOption::Days) {
            count = ReadCountField(choice.daysText);
            if (!count) {
                return kDaysMessage;
            }
        }
        report.FileSearchType(SearchByDate);
        if (choice.dateField == QStringLiteral("Last Accessed")) {
            report.FileDateType(LastAccessedDate);
        } else if (choice.dateField == QStringLiteral("Created")) {
            report.FileDateType(CreatedDate);
        } else {
            // "Last Modified" and any unrecognised text both end up here.
            report.FileDateType(LastModified);
        }
        switch (choice.dateOption) {
            case DateOption::Months:
                report.FileDateParam(LastMonths);
                report.FileDateValue(*count);
                break;
            case DateOption::Days:
                report.FileDateParam(LastDays);
                report.FileDateValue(*count);
                break;
            case DateOption::Between:
                report.FileDateParam(BetweenDates);
                report.FromFileDate(ToDateTime(choice.fromDate));
                report.ToFileDate(ToDateTime(choice.toDate));
                break;
        }
    } else if (type == kSearchByPercentage) {
        const std::optional<double> percent = ReadNumberField(choice.percentageText);
        if (!percent) {
            return kPercentageMessage;
        }
        report.FileSearchType(SearchByPctOfDrive);
        report.FileSizePercent(*percent);
        report.FileSizeGreaterThan(choice.percentageOperator == QStringLiteral("at least"));
    } else if (type == kSearchForDuplicates) {
        // This search reads no field of the panel, so it cannot be refused; it also sets how the
        // report's list is sorted.
        report.FileSearchType(SearchForDuplicates);
        report.ReportList().SortKey(1);
        report.ReportList().Order(SortOrder::Ascending);
    } else {
        // An unknown search type is treated like the file-type search with its first entry:
        // everything is searched.
        report.FileSearchType(SearchForEverything);
        report.FileExtension("*.*");
    }
    return std::nullopt;
}

}  // namespace analyst
