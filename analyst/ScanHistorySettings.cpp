/*
 * Reads two bounds from the settings store and builds a scan history that keeps to them. Stored
 * fetches each value as text, ParseScanHistoryBounds checks and converts it, and MakeScanHistory
 * hands the results to the new history.
 */
#include "analyst/ScanHistorySettings.h"

#include <QtCore/QSettings>

#include "reportview/core/ScanHistory.h"

namespace analyst {

namespace {

// A whole number in [lowest, highest], or nothing.
std::optional<std::uint64_t> WholeNumber(const std::optional<QString>& text, std::uint64_t lowest,
                                         std::uint64_t highest) {
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    // Text such as "10.5" or an empty string fails to convert, and then counts as not stored.
    const qulonglong value = text->trimmed().toULongLong(&ok);
    if (!ok || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

std::optional<QString> Stored(const QSettings& settings, const QString& key) {
    // A missing key gives an invalid QVariant, which keeps it apart from a key stored with empty
    // text.
    const QVariant value = settings.value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}

}  // namespace

ScanHistoryBounds ParseScanHistoryBounds(const std::optional<QString>& keepPerFolder,
                                         const std::optional<QString>& sizeCapMegabytes) {
    // Starts from the defaults, and each setting replaces only its own, so one bad value does not
    // undo the other.
    ScanHistoryBounds bounds;
    if (const auto keep = WholeNumber(keepPerFolder, 1, 1000)) {
        bounds.keepPerFolder = static_cast<std::uint32_t>(*keep);
    }
    // Up to a mebibyte short of 16 EiB: the cap in bytes must fit.
    if (const auto cap = WholeNumber(sizeCapMegabytes, 1, std::uint64_t{1} << 40)) {
        // Megabytes to bytes: 512 becomes 536,870,912. The highest accepted value, 2^40, becomes
        // 2^60, which fits in 64 bits.
        bounds.sizeCapBytes = *cap << 20;
    }
    return bounds;
}

ScanHistoryBounds LoadScanHistoryBounds(const QString& product) {
    QSettings settings(product, product);
    settings.beginGroup(QStringLiteral("Settings"));
    return ParseScanHistoryBounds(Stored(settings, QStringLiteral("HistoryKeepPerFolder")),
                                  Stored(settings, QStringLiteral("HistorySizeCapMB")));
}

std::shared_ptr<quillet::ScanHistory> MakeScanHistory(const QString& product) {
    const ScanHistoryBounds bounds = LoadScanHistoryBounds(product);
    auto history = std::make_shared<quillet::ScanHistory>();
    history->KeepPerFolder(bounds.keepPerFolder);
    history->SizeCap(bounds.sizeCapBytes);
    return history;
}

}  // namespace analyst
