#include "platform/qt/MimeTypeProvider.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

namespace platform {

namespace {

// The type the database gives a name that has only the file's extension, so two files of one
// extension always read alike (the engine asks once per extension).
QMimeType TypeOfExtension(std::string_view fileName) {
    const std::string_view extension = ExtensionOf(fileName);
    if (extension.empty()) {
        return {};
    }
    static const QMimeDatabase database;
    const QString probe =
        QStringLiteral("x.") +
        QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
    const QMimeType type = database.mimeTypeForFile(probe, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type : QMimeType();
}

}  // namespace

std::string MimeTypeProvider::TypeName(std::string_view fileName) {
    const QMimeType type = TypeOfExtension(fileName);
    if (!type.isValid() || type.comment().isEmpty()) {
        return UnknownTypeName(fileName);
    }
    return type.comment().toStdString();
}

int MimeTypeProvider::IconIndex(std::string_view fileName, bool isFolder) {
    if (isFolder) {
        return PositionOf("folder");
    }
    const QMimeType type = TypeOfExtension(fileName);
    return PositionOf(type.isValid() ? type.iconName().toStdString() : "application-octet-stream");
}

int MimeTypeProvider::PositionOf(const std::string& iconName) {
    const auto [it, added] = m_positions.emplace(iconName, static_cast<int>(m_iconNames.size()));
    if (added) {
        m_iconNames.push_back(iconName);
    }
    return it->second;
}

}  // namespace platform
