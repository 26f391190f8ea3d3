/*
 * Moves the window's remembered values between a StoredSettings and the "Settings" group of a
 * QSettings, as text in both directions. On reading, each value goes through a checked reader that
 * gives nothing for an unusable entry, so a damaged key costs its own value, or the pair or set it
 * belongs to, and not the rest. Writing skips unset values and uses text forms the readers take
 * back. Fitting a stored window onto a screen is plain arithmetic and needs no store.
 */
#include "analyst/StoredSettings.h"

#include <QtCore/QSettings>

#include <algorithm>

#include "analyst/ScanRequest.h"

namespace analyst {

namespace {

// Twips a stored measure may reach: far beyond any screen, yet nowhere near an overflow.
constexpr long long kMaxTwips = 1'000'000;

// An INI store hands back a value with unquoted commas as a string list, and toString on a list of
// several parts gives an empty text. Refusing lists keeps such an entry from passing as a
// deliberate blank. A text that is too long is refused whole, not cut.
std::optional<QString> StoredText(const QSettings& settings, const char* key,
                                  int maxLength = 4096) {
    const QVariant value = settings.value(QLatin1String(key));
    if (!value.isValid() || value.typeId() == QMetaType::QStringList) {
        return std::nullopt;
    }
    QString text = value.toString();
    if (text.size() > maxLength || text.contains(QChar(0))) {
        return std::nullopt;
    }
    return text;
}

// A number field's text: empty or a number, as the options panel takes it without a warning.
std::optional<QString> StoredNumberText(const QSettings& settings, const char* key) {
    std::optional<QString> text = StoredText(settings, key, 64);
    // An empty text passes, so a field left blank comes back blank and not as the default.
    if (!text || IsNonNumeric(*text)) {
        return std::nullopt;
    }
    return text;
}

std::optional<long long> StoredInteger(const QSettings& settings, const char* key, long long low,
                                       long long high) {
    // The qualifier is needed: inside the unnamed namespace the plain name finds this
    // four-argument function, which hides the three-argument one.
    return analyst::StoredInteger(settings.value(QLatin1String(key)), low, high);
}

std::optional<QDate> StoredDate(const QSettings& settings, const char* key) {
    // Ten characters is the length of "2026-12-15", so a date with a time after it is refused
    // before parsing.
    const std::optional<QString> text = StoredText(settings, key, 10);
    if (!text) {
        return std::nullopt;
    }
    const QDate date = QDate::fromString(*text, Qt::ISODate);
    if (!date.isValid() || date.year() < 100 || date.year() > 9999) {
        return std::nullopt;
    }
    return date;
}

}  // namespace

// Goes through the value's text, so an entry stored as a number and one stored as text read alike.
// Blanks at the ends are dropped; "12.5", "12 px", an empty text and a number too large for long
// long fail. Both limits are themselves accepted.
std::optional<long long> StoredInteger(const QVariant& value, long long low, long long high) {
    if (!value.isValid() || value.typeId() == QMetaType::QStringList) {
        return std::nullopt;
    }
    bool ok = false;
    const long long number = value.toString().trimmed().toLongLong(&ok);
    if (!ok || number < low || number > high) {
        return std::nullopt;
    }
    return number;
}

// One bad width discards the whole list, since widths belong to columns by position. A comma after
// the fourteenth number makes a fifteenth, empty part and fails the count.
std::optional<ColumnWidths> ParseColumnWidths(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != static_cast<qsizetype>(kRememberedColumns)) {
        return std::nullopt;
    }
    ColumnWidths widths{};
    for (std::size_t i = 0; i < kRememberedColumns; ++i) {
        const std::optional<long long> width =
            StoredInteger(QVariant(parts[static_cast<qsizetype>(i)]), 0, 100000);
        if (!width) {
            return std::nullopt;
        }
        widths[i] = static_cast<int>(*width);
    }
    return widths;
}

// The widths are not checked here: one outside 0..100000 makes ParseColumnWidths refuse the whole
// text.
QString FormatColumnWidths(const ColumnWidths& widths) {
    QStringList parts;
    for (int width : widths) {
        parts.push_back(QString::number(width));
    }
    return parts.join(QLatin1Char(','));
}

// A 1000 by 700 window stored at (1500, -50), on a 1920 by 1080 screen at (0, 0), may have its
// left edge in 0..920 and its top in 0..380, so it opens at (920, 0). The minimum is held against
// the stored size only; a smaller screen still gives a smaller window.
std::optional<QRect> PlacementInside(const QRect& stored, const QRect& screen,
                                     const QSize& minimum) {
    if (!stored.isValid() || screen.isEmpty() || stored.width() < minimum.width() ||
        stored.height() < minimum.height()) {
        return std::nullopt;
    }
    // The size is cut before the position is clamped: for a window wider than the screen the upper
    // limit would fall below the lower one, where std::clamp is undefined.
    QRect placed(stored.topLeft(), QSize(std::min(stored.width(), screen.width()),
                                         std::min(stored.height(), screen.height())));
    // Moved in so the whole window lies on the screen.
    placed.moveLeft(std::clamp(placed.left(), screen.left(), screen.right() - placed.width() + 1));
    // QRect's bottom is top + height - 1, hence the + 1: 1079 - 700 + 1 = 380.
    placed.moveTop(std::clamp(placed.top(), screen.top(), screen.bottom() - placed.height() + 1));
    return placed;
}

StoredSettings ReadStoredSettings(QSettings& settings) {
    StoredSettings values;
    // The keys below are relative to this group. A return before endGroup would leave the caller's
    // settings inside it.
    settings.beginGroup(QStringLiteral("Settings"));
    // Left and top may be negative, as on a screen left of or above the main one.
    const auto left = StoredInteger(settings, "MainLeft", -kMaxTwips, kMaxTwips);
    const auto top = StoredInteger(settings, "MainTop", -kMaxTwips, kMaxTwips);
    const auto width = StoredInteger(settings, "MainWidth", 1, kMaxTwips);
    const auto height = StoredInteger(settings, "MainHeight", 1, kMaxTwips);
    if (left && top && width && height) {
        values.placementTwips = QRect(static_cast<int>(*left), static_cast<int>(*top),
                                      static_cast<int>(*width), static_cast<int>(*height));
    }
    const auto innerWidth = StoredInteger(settings, "MainInnerWidth", 1, kMaxTwips);
    const auto innerHeight = StoredInteger(settings, "MainInnerHeight", 1, kMaxTwips);
    if (innerWidth && innerHeight) {
        values.innerTwips = QSize(static_cast<int>(*innerWidth), static_cast<int>(*innerHeight));
    }
    if (const auto maximised = StoredInteger(settings, "MainMaximized", 0, 1)) {
        values.maximised = *maximised == 1;
    }
    if (const auto splitter = StoredInteger(settings, "Splitter", 0, kMaxTwips)) {
        values.splitterTwips = static_cast<double>(*splitter);
    }
    values.searchType = StoredText(settings, "SearchType", 200);
    values.fileType = StoredText(settings, "FileType", 1000);
    values.sizeOperator = StoredText(settings, "SizeOperator", 50);
    values.size = StoredNumberText(settings, "Size");
    values.dateField = StoredText(settings, "DateField", 50);
    if (const auto option = StoredInteger(settings, "DateOption", 0, 2)) {
        values.dateOption = static_cast<int>(*option);
    }
    values.months = StoredNumberText(settings, "Months");
    values.days = StoredNumberText(settings, "Days");
    values.fromDate = StoredDate(settings, "FromDate");
    values.toDate = StoredDate(settings, "ToDate");
    values.percentageOperator = StoredText(settings, "PercentageOperator", 50);
    values.percentage = StoredNumberText(settings, "Percentage");
    if (const auto cluster = StoredInteger(settings, "ClusterSize", 512, 32768)) {
        // The range alone is not enough: 1024 lies within it but is not listed, so clusterSize
        // stays empty.
        for (const int listed : {512, 2048, 4096, 8192, 16384, 32768}) {
            if (*cluster == listed) {
                values.clusterSize = listed;
            }
        }
    }
    if (const auto asStored = StoredInteger(settings, "AllocationAsStored", 0, 1)) {
        values.allocationAsStored = *asStored == 1;
    }
    if (const auto columns = StoredText(settings, "Columns", 200)) {
        values.columnWidths = ParseColumnWidths(*columns);
    }
    const auto sortColumn = StoredInteger(settings, "SortColumn", 1, 14);
    const auto sortOrder = StoredInteger(settings, "SortOrder", 0, 1);
    if (sortColumn && sortOrder) {
        values.sortColumn = static_cast<int>(*sortColumn);
        values.sortDescending = *sortOrder == 1;
    }
    if (const auto unit = StoredText(settings, "SizeUnit", 20)) {
        if (*unit == QLatin1String("KB") || *unit == QLatin1String("Readable")) {
            values.readableSizes = *unit == QLatin1String("Readable");
        }
    }
    // A relative path is dropped, since its meaning would depend on the directory the program
    // starts in. Whether the folder still exists is not tested here.
    if (const auto folder = StoredText(settings, "LastFolder"); folder && folder->startsWith('/')) {
        values.lastFolder = folder;
    }
    settings.endGroup();
    return values;
}

void WriteStoredSettings(QSettings& settings, const StoredSettings& values) {
    settings.beginGroup(QStringLiteral("Settings"));
    auto put = [&](const char* key, const auto& value) {
        if (value) {
            settings.setValue(QLatin1String(key), *value);
        }
    };
    if (values.placementTwips) {
        const QRect& placement = *values.placementTwips;
        settings.setValue(QStringLiteral("MainLeft"), QString::number(placement.x()));
        settings.setValue(QStringLiteral("MainTop"), QString::number(placement.y()));
        settings.setValue(QStringLiteral("MainWidth"), QString::number(placement.width()));
        settings.setValue(QStringLiteral("MainHeight"), QString::number(placement.height()));
    }
    if (values.innerTwips) {
        settings.setValue(QStringLiteral("MainInnerWidth"),
                          QString::number(values.innerTwips->width()));
        settings.setValue(QStringLiteral("MainInnerHeight"),
                          QString::number(values.innerTwips->height()));
    }
    // Tests whether a value is set, not the value itself: false is written as "0", which differs
    // from nothing remembered.
    if (values.maximised) {
        settings.setValue(QStringLiteral("MainMaximized"), *values.maximised ? "1" : "0");
    }
    if (values.splitterTwips) {
        // The fraction is dropped because StoredInteger takes whole numbers: 4321.9 is written as
        // 4321, while "4321.9" would be refused on reading.
        settings.setValue(QStringLiteral("Splitter"),
                          QString::number(static_cast<long long>(*values.splitterTwips)));
    }
    put("SearchType", values.searchType);
    put("FileType", values.fileType);
    put("SizeOperator", values.sizeOperator);
    put("Size", values.size);
    put("DateField", values.dateField);
    if (values.dateOption) {
        settings.setValue(QStringLiteral("DateOption"), QString::number(*values.dateOption));
    }
    put("Months", values.months);
    put("Days", values.days);
    if (values.fromDate) {
        settings.setValue(QStringLiteral("FromDate"), values.fromDate->toString(Qt::ISODate));
    }
    if (values.toDate) {
        settings.setValue(QStringLiteral("ToDate"), values.toDate->toString(Qt::ISODate));
    }
    put("PercentageOperator", values.percentageOperator);
    put("Percentage", values.percentage);
    if (values.clusterSize) {
        settings.setValue(QStringLiteral("ClusterSize"), QString::number(*values.clusterSize));
    }
    if (values.allocationAsStored) {
        settings.setValue(QStringLiteral("AllocationAsStored"),
                          *values.allocationAsStored ? "1" : "0");
    }
    if (values.columnWidths) {
        settings.setValue(QStringLiteral("Columns"), FormatColumnWidths(*values.columnWidths));
    }
    // Written as a pair because ReadStoredSettings ignores either key without the other.
    if (values.sortColumn && values.sortDescending) {
        settings.setValue(QStringLiteral("SortColumn"), QString::number(*values.sortColumn));
        settings.setValue(QStringLiteral("SortOrder"), *values.sortDescending ? "1" : "0");
    }
    if (values.readableSizes) {
        settings.setValue(QStringLiteral("SizeUnit"), *values.readableSizes
                                                          ? QStringLiteral("Readable")
                                                          : QStringLiteral("KB"));
    }
    put("LastFolder", values.lastFolder);
    settings.endGroup();
}

}  // namespace analyst
