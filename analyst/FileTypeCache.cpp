#include "analyst/FileTypeCache.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTextStream>

#include "analyst/FileTypes.h"

namespace analyst {

namespace {

// The first line of the file; a change of the layout below, or of how type names are chosen,
// changes it.
const QString kHeader = QStringLiteral("dunmere-analyst file types 2");

QStringList ReadCache(const QString& cacheFile, const QString& key, bool* valid) {
    *valid = false;
    QFile file(cacheFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString text = QString::fromUtf8(file.readAll());
    QStringList lines = text.split(QLatin1Char('\n'));
    // Header, key, the entries, and the "end" line that shows the file was written whole.
    if (lines.size() < 4 || lines[0] != kHeader || lines[1] != key) {
        return {};
    }
    if (lines.back().isEmpty()) {
        lines.removeLast();
    }
    if (lines.back() != QStringLiteral("end")) {
        return {};
    }
    *valid = true;
    return lines.mid(2, lines.size() - 3);
}

void WriteCache(const QString& cacheFile, const QString& key, const QStringList& entries) {
    for (const QString& entry : entries) {
        if (entry.contains(QLatin1Char('\n')) || entry.contains(QLatin1Char('\r'))) {
            return;  // a line per entry could not hold it
        }
    }
    QDir().mkpath(QFileInfo(cacheFile).absolutePath());
    QSaveFile file(cacheFile);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    QString text = kHeader + QLatin1Char('\n') + key + QLatin1Char('\n');
    for (const QString& entry : entries) {
        text += entry + QLatin1Char('\n');
    }
    text += QStringLiteral("end\n");
    file.write(text.toUtf8());
    file.commit();  // a failed write leaves the old file, or none: both are made again later
}

}  // namespace

QString DefaultFileTypeCachePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/dunmere-analyst/file-types");
}

QString CurrentFileTypeCacheKey() {
    // update-mime-database rewrites mime.cache in every folder whose types it changes.
    QStringList parts{
        QStringLiteral("qt ") + QString::fromLatin1(qVersion()),
        QStringLiteral("languages ") + QLocale().uiLanguages().join(QLatin1Char(','))};
    const QStringList folders =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                  QStandardPaths::LocateDirectory);
    for (const QString& folder : folders) {
        const QFileInfo index(folder + QStringLiteral("/mime.cache"));
        parts << (index.exists() ? index.absoluteFilePath() + QLatin1Char(' ') +
                                       QString::number(index.size()) + QLatin1Char(' ') +
                                       QString::number(index.lastModified().toMSecsSinceEpoch())
                                 : folder + QStringLiteral(" no index"));
    }
    QString key = parts.join(QStringLiteral("; "));
    key.replace(QLatin1Char('\n'), QLatin1Char(' '));  // one line, whatever a folder is called
    return key;
}

QStringList CachedFileTypeEntries(const QString& cacheFile, const QString& key) {
    bool valid = false;
    QStringList entries = ReadCache(cacheFile, key, &valid);
    if (valid) {
        return entries;
    }
    entries = FileTypeEntries();
    WriteCache(cacheFile, key, entries);
    return entries;
}

}  // namespace analyst
