/*
 * Answers a file name's type and icon position by asking Qt's MIME database about the extension
 * alone. TypeOfExtension keeps one answer, which the type and icon questions share. PositionOf
 * then numbers icon names in the order they are first asked for.
 */
#include "platform/qt/MimeTypeProvider.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

namespace platform {

namespace {

// The type the database gives a name that has only the file's extension, so two files of one
// extension always read alike (the engine asks once per extension).
QMimeType LookUpExtension(std::string_view extension) {
    if (extension.empty()) {
        return {};
    }
    static const QMimeDatabase database;
    const QString probe =
        QStringLiteral("x.") +
        QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
    const QMimeType type = database.mimeTypeForFile(probe, QMimeDatabase::MatchExtension);
    // An unmatched name yields the default type, application/octet-stream; it counts as no type
    // here, so callers reach their own fallbacks.
    return type.isValid() && !type.isDefault() ? type : QMimeType();
}

}  // namespace

const MimeTypeProvider::ExtensionType& MimeTypeProvider::TypeOfExtension(
    std::string_view fileName) {
    const std::string_view extension = ExtensionOf(fileName);
    if (!m_hasLast || extension != m_lastExtension) {
        const QMimeType type = LookUpExtension(extension);
        m_lastType.known = type.isValid();
        m_lastType.comment = m_lastType.known ? type.comment().toStdString() : std::string();
        m_lastType.iconName = m_lastType.known ? type.iconName().toStdString() : std::string();
        m_lastExtension.assign(extension);
        m_hasLast = true;
    }
    // The reference is to the one kept answer: a call with another extension overwrites what it
    // shows.
    return m_lastType;
}

std::string MimeTypeProvider::TypeName(std::string_view fileName) {
    const ExtensionType& type = TypeOfExtension(fileName);
    if (!type.known || type.comment.empty()) {
        return UnknownTypeName(fileName);
    }
    return type.comment;
}

int MimeTypeProvider::IconIndex(std::string_view fileName, bool isFolder) {
    if (isFolder) {
        return PositionOf("folder");
    }
    const ExtensionType& type = TypeOfExtension(fileName);
    return PositionOf(type.known ? type.iconName : "application-octet-stream");
}

int MimeTypeProvider::PositionOf(const std::string& iconName) {
    // An icon already listed keeps its position; a new one gets the list's length, so with two
    // names listed the third gets 2.
    const auto [it, added] = m_positions.emplace(iconName, static_cast<int>(m_iconNames.size()));
    if (added) {
        m_iconNames.push_back(iconName);
    }
    return it->second;
}

}  // namespace platform
