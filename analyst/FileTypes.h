#pragma once
// The file-type list of the options panel: one entry per file extension that the MIME database
// knows a type name for, as "*.ext", blanks up to column 8 after the asterisk (at least one), and
// the type name. The scan request takes everything before the first blank as the name pattern.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace analyst {

// The list's first entry, which stands for a search of everything.
inline const QString kAllFilesEntry = QStringLiteral("(All Files and Folders) ");

// One entry: `extension` without its dot ("txt"), `typeName` as the database gives it. An empty
// type name gives an empty entry (such extensions are left out of the list).
QString FileTypeEntry(const QString& extension, const QString& typeName);

// The type name of files with `extension` (without its dot): the comment of the type that the
// database gives a file of that extension, as the report's Type column reads it; "" when the
// database has no type for it.
QString GetFileTypeName(const QString& extension);

// Every entry after the first, ordered by extension (case-insensitive), from the database's glob
// patterns of the form "*.ext".
QStringList FileTypeEntries();

}  // namespace analyst
