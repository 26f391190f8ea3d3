#pragma once
// Pictures of windows for a person to look at: saved as PNG into $DUNMERE_GRAB_DIR when set.

#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

namespace testsupport {

inline void SaveGrab(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("DUNMERE_GRAB_DIR");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace testsupport
