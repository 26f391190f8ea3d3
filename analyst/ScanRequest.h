#pragma once
// What the scan request reads from the options panel, and how it turns that into the report
// control's search settings. Kept apart from the window so the rules can be read in one place;
// the window fills a ScanChoice from its controls and calls WriteSearchProperties.

#include <QtCore/QDate>
#include <QtCore/QString>

#include <optional>

namespace quillet {
class ReportView;
}

namespace analyst {

// The texts of the search-type list.
inline const QString kSearchByFileType = QStringLiteral("Search by file type");
inline const QString kSearchByFileSize = QStringLiteral("Search by file size");
inline const QString kSearchByFileDate = QStringLiteral("Search by file date");
inline const QString kSearchByPercentage = QStringLiteral("Search by percentage of drive");
inline const QString kSearchForDuplicates = QStringLiteral("Search for duplicates");

// The number fields' messages, shown by the panel while typing and by a request it refuses.
inline const QString kMonthsMessage =
    QStringLiteral("Please enter a numeric value in the months field.");
inline const QString kDaysMessage =
    QStringLiteral("Please enter a numeric value in the days field.");
inline const QString kPercentageMessage =
    QStringLiteral("Please enter a numeric value in the percentage field.");
inline const QString kSizeMessage =
    QStringLiteral("Please enter a numeric value in the size field.");

enum class DateOption { Months, Days, Between };

struct ScanChoice {
    QString searchType;     // the search-type list's text
    int fileTypeIndex = 0;  // position in the file-type list (0 = all files and folders)
    QString fileTypeEntry;  // that entry's text
    QString sizeOperator;   // "at least" / "at most"
    QString sizeText;       // KB
    QString dateField;      // "Created" / "Last Accessed" / "Last Modified"
    DateOption dateOption = DateOption::Days;
    QString monthsText;
    QString daysText;
    QDate fromDate;
    QDate toDate;
    QString percentageOperator;
    QString percentageText;
};

// Reads a number field: blanks around it are allowed, an empty field reads as 0, anything else
// must be a number by the locale's rules. nullopt when it is not.
std::optional<double> ReadNumberField(const QString& text);

// True when a number field's text is worth the panel's warning: not empty (after trimming) and
// not a number.
bool IsNonNumeric(const QString& text);

// Writes the search settings that `choice` asks for to `report`. When a number field that the
// search type reads is not a number (months and days: a number that does not round, halves to
// even, to a whole number in 0..32767), nothing is
// written and the field's message is returned; the caller shows it and starts no scan.
std::optional<QString> WriteSearchProperties(const ScanChoice& choice, quillet::ReportView& report);

}  // namespace analyst
