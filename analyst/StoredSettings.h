#pragma once
// What the main window remembers between starts, read back from the per-user settings store
// (application "Dunmere Analyst", section "Settings", beside the four placement keys). Every value
// is checked as it is read: a missing, damaged or out-of-range value reads as nothing, and the
// window keeps its default for it. Nothing here touches a window; frmMainSettings.cpp applies the
// values and collects them again when the window closes.

#include <QtCore/QDate>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <optional>

class QSettings;

namespace analyst {

// The report columns remembered: their widths in twips, 0 for a column not shown.
inline constexpr std::size_t kRememberedColumns = 14;
using ColumnWidths = std::array<int, kRememberedColumns>;

struct StoredSettings {
    // Placement in twips (the described keys "MainLeft", "MainTop", "MainWidth", "MainHeight").
    std::optional<QRect> placementTwips;
    // The window's size without its frame, twips ("MainInnerWidth", "MainInnerHeight"): the size
    // it is given again, so the frame is not added on every start.
    std::optional<QSize> innerTwips;
    std::optional<bool> maximised;
    std::optional<double> splitterTwips;
    std::optional<QString> searchType;
    std::optional<QString> fileType;
    std::optional<QString> sizeOperator;
    std::optional<QString> size;
    std::optional<QString> dateField;
    std::optional<int> dateOption;  // 0 months, 1 days, 2 between
    std::optional<QString> months;
    std::optional<QString> days;
    std::optional<QDate> fromDate;
    std::optional<QDate> toDate;
    std::optional<QString> percentageOperator;
    std::optional<QString> percentage;
    std::optional<int> clusterSize;  // bytes, one of the listed sizes, once the user chose it
    // "As stored on disk" chosen in the cluster list ("AllocationAsStored"), once the user chose.
    std::optional<bool> allocationAsStored;
    std::optional<ColumnWidths> columnWidths;
    std::optional<int> sortColumn;  // report column 1..14
    std::optional<bool> sortDescending;
    std::optional<bool> readableSizes;
    std::optional<QString> lastFolder;
};

// Reads the remembered values from `settings` (its "Settings" section); a value that is missing,
// damaged or out of range is left empty.
StoredSettings ReadStoredSettings(QSettings& settings);
// Writes the values that are set into the "Settings" section of `settings`; those not set are
// left as stored.
void WriteStoredSettings(QSettings& settings, const StoredSettings& values);

// A stored number: the text (or number) read whole as an integer within [low, high].
std::optional<long long> StoredInteger(const QVariant& value, long long low, long long high);
// A text of the report columns' widths: 14 whole numbers 0..100000 separated by commas.
std::optional<ColumnWidths> ParseColumnWidths(const QString& text);
QString FormatColumnWidths(const ColumnWidths& widths);

// Where a window stored at `stored` (pixels) opens on a screen whose free area is `screen`: as
// stored when it lies inside, moved in when it lies partly or wholly outside, made smaller when
// larger than the screen; nothing when the stored rectangle is not usable (empty, smaller than
// `minimum`).
std::optional<QRect> PlacementInside(const QRect& stored, const QRect& screen,
                                     const QSize& minimum);

}  // namespace analyst
