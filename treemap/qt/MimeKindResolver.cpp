/*
 * Turns a file name into a kind in steps, the first hit deciding. The name's MIME type is tried
 * against a table of types, where ancestors count as well, then against parts of its own name for
 * source code and archives, and last against the document types. A type that passes all of them is
 * Other. No state is kept between calls.
 */
#include "treemap/qt/MimeKindResolver.h"

#include <QtCore/QMimeType>
#include <QtCore/QString>

#include <array>
#include <string_view>

#include "platform/qt/MimeTypeProvider.h"

namespace treemap {

namespace {

// A kind by a type and the types it derives from; the first that matches wins.
struct KindOfType {
    // With the slash, "image/" takes any type of that group; without it, "application/zip" means
    // that one type and those derived from it.
    const char* name;  // a type, or a prefix ending in "/"
    FileKind kind;
};

// Rows are tried from the top, so the order settles a type that fits several, not how near the
// ancestor is.
constexpr std::array<KindOfType, 18> kTypes{{
    {"image/", FileKind::Images},
    {"audio/", FileKind::Audio},
    {"video/", FileKind::Video},
    {"application/x-executable", FileKind::Programs},
    {"application/x-sharedlib", FileKind::Programs},
    {"application/x-object", FileKind::Programs},
    {"application/x-msdownload", FileKind::Programs},
    {"application/vnd.microsoft.portable-executable", FileKind::Programs},
    {"application/x-java", FileKind::Programs},
    {"application/x-shellscript", FileKind::SourceCode},
    {"text/x-csrc", FileKind::SourceCode},
    {"application/x-executable-script", FileKind::SourceCode},
    {"text/x-script", FileKind::SourceCode},
    {"application/x-archive", FileKind::Archives},
    {"application/x-compressed-tar", FileKind::Archives},
    {"application/zip", FileKind::Archives},
    {"application/gzip", FileKind::Archives},
    {"application/x-cd-image", FileKind::Archives},
}};

bool Matches(const QMimeType& type, const char* name) {
    const QString wanted = QString::fromLatin1(name);
    if (wanted.endsWith(QLatin1Char('/'))) {
        if (type.name().startsWith(wanted)) {
            return true;
        }
        // inherits() takes only whole type names, so a prefix has to be compared with each
        // ancestor in turn.
        for (const QString& parent : type.allAncestors()) {
            if (parent.startsWith(wanted)) {
                return true;
            }
        }
        return false;
    }
    return type.inherits(wanted);
}

}  // namespace

FileKind KindOf(const QMimeType& type);

FileKind MimeKindResolver::KindOf(std::string_view name) {
    // The size is passed along because a string_view need not end in a null.
    const QMimeType type = platform::MimeTypeForFileName(
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (!type.isValid()) {
        return FileKind::Other;
    }
    const QString typeName = type.name();
    // Source code before documents: most source types derive from text/plain.
    for (const KindOfType& entry : kTypes) {
        if (Matches(type, entry.name)) {
            return entry.kind;
        }
    }
    // Must come before the "text/" test below, which would make these documents.
    if (typeName.startsWith(QLatin1String("text/x-")) ||
        typeName.startsWith(QLatin1String("application/x-perl")) ||
        typeName.startsWith(QLatin1String("application/x-ruby")) ||
        typeName.startsWith(QLatin1String("text/x-python"))) {
        return FileKind::SourceCode;
    }
    // Looks anywhere in the name: "application/x-7z-compressed" needs no row of its own.
    if (typeName.contains(QLatin1String("compressed")) ||
        typeName.contains(QLatin1String("archive")) ||
        typeName.contains(QLatin1String("package"))) {
        return FileKind::Archives;
    }
    if (Matches(type, "text/plain") || Matches(type, "application/pdf") ||
        Matches(type, "application/vnd.oasis.opendocument.text") ||
        Matches(type, "application/x-ole-storage") ||
        typeName.startsWith(QLatin1String("application/vnd.openxmlformats-officedocument")) ||
        typeName.startsWith(QLatin1String("application/vnd.oasis.opendocument")) ||
        typeName.startsWith(QLatin1String("text/"))) {
        return FileKind::Documents;
    }
    return FileKind::Other;
}

}  // namespace treemap
