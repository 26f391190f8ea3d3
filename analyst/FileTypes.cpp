#include "analyst/FileTypes.h"

#include <QtCore/QMimeDatabase>
#include <QtCore/QMimeType>

#include <algorithm>
#include <set>

#include "platform/qt/MimeTypeProvider.h"

namespace analyst {

QString FileTypeEntry(const QString& extension, const QString& typeName) {
    if (typeName.isEmpty() || extension.isEmpty()) {
        return {};
    }
    const QString pattern = QStringLiteral(".") + extension;
    // ".txt" has 4 characters and gets 4 blanks; ".torrent" has 8, where max still leaves the one
    // blank that ends the pattern.
    const qsizetype blanks = std::max<qsizetype>(1, 8 - pattern.size());
    return QStringLiteral("*") + pattern + QString(blanks, QLatin1Char(' ')) + typeName;
}

QString GetFileTypeName(const QString& extension) {
    if (extension.isEmpty()) {
        return {};
    }
    // As the report's Type column names a file of that extension (ties decided alike).
    const QMimeType type = platform::MimeTypeForFileName(QStringLiteral("x.") + extension);
    if (!type.isValid() || type.isDefault()) {
        return {};
    }
    return type.comment();
}

QStringList FileTypeEntries() {
    static const QMimeDatabase database;
    // Each extension once, in lower case: name patterns match without regard to case, so "*.C"
    // and "*.c" are one entry, named as the report's Type column names such files.
    std::set<QString> extensions;
    for (const QMimeType& type : database.allMimeTypes()) {
        for (const QString& glob : type.globPatterns()) {
            if (!glob.startsWith(QStringLiteral("*.")) || glob.size() < 3) {
                continue;
            }
            const QString extension = glob.mid(2);
            if (extension.contains(QLatin1Char('*')) || extension.contains(QLatin1Char('?')) ||
                extension.contains(QLatin1Char('[')) || extension.contains(QLatin1Char(' '))) {
                continue;
            }
            extensions.insert(extension.toLower());
        }
    }
    QStringList entries;
    entries.reserve(static_cast<qsizetype>(extensions.size()));
    // The set iterates in sorted order, which gives the list its order without a separate sort.
    for (const QString& extension : extensions) {
        const QString entry = FileTypeEntry(extension, GetFileTypeName(extension));
        if (!entry.isEmpty()) {
            entries.push_back(entry);
        }
    }
    return entries;
}

}  // namespace analyst
