// What the report table's popup menu offers after the described entries: the item in the file
// manager, the selected rows' paths on the clipboard, a terminal in the item's folder; and sizes
// shown in readable units. The desktop is reached through DesktopHooks, so tests can watch what
// would start without starting it.
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QUrl>

#ifdef DUNMERE_HAVE_QT_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#endif

#include "platform/Host.h"
#include "reportview/widget/ReportTableModel.h"
#include "reportview/widget/ReportViewWidget.h"

namespace quillet {

namespace {

// The freedesktop file-manager interface: the manager opens the items' folder with them
// selected. Without a session bus or a manager that offers it, false.
bool ShowItemsOverDBus(const QStringList& itemUrls) {
#ifdef DUNMERE_HAVE_QT_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << itemUrls << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
#else
    (void)itemUrls;
    return false;
#endif
}

ReportViewWidget::DesktopHooks RealDesktop() {
    ReportViewWidget::DesktopHooks hooks;
    hooks.startDetached = [](const QString& program, const QStringList& arguments,
                             const QString& workingFolder) {
        return QProcess::startDetached(program, arguments, workingFolder);
    };
    hooks.showItems = ShowItemsOverDBus;
    hooks.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return hooks;
}

}  // namespace

void ReportViewWidget::BuildDesktopEntries() {
    m_desktop = RealDesktop();
    m_mnuPopupMenu->addSeparator()->setObjectName(QStringLiteral("mnuSep3"));
    QAction* folder = m_mnuPopupMenu->addAction(tr("Open Containing &Folder"));
    folder->setObjectName(QStringLiteral("mnuOpenContainingFolder"));
    QAction* copy = m_mnuPopupMenu->addAction(tr("&Copy Path"));
    copy->setObjectName(QStringLiteral("mnuCopyPath"));
    QAction* terminal = m_mnuPopupMenu->addAction(tr("Open &Terminal Here"));
    terminal->setObjectName(QStringLiteral("mnuOpenTerminal"));
    connect(folder, &QAction::triggered, this, &ReportViewWidget::OpenContainingFolder);
    connect(copy, &QAction::triggered, this, &ReportViewWidget::CopySelectedPaths);
    connect(terminal, &QAction::triggered, this, &ReportViewWidget::OpenTerminalHere);
}

void ReportViewWidget::SetDesktopHooks(DesktopHooks hooks) {
    const DesktopHooks real = RealDesktop();
    m_desktop.startDetached =
        hooks.startDetached ? std::move(hooks.startDetached) : real.startDetached;
    m_desktop.showItems = hooks.showItems ? std::move(hooks.showItems) : real.showItems;
    m_desktop.openUrl = hooks.openUrl ? std::move(hooks.openUrl) : real.openUrl;
}

void ReportViewWidget::OpenContainingFolder() {
    if (m_szSelectedFile.isEmpty()) {
        return;
    }
    const QFileInfo item(m_szSelectedFile);
    // The item selected in its folder where the file manager can; else its folder opened.
    if (m_desktop.showItems({QUrl::fromLocalFile(item.absoluteFilePath()).toString()})) {
        return;
    }
    OpenInFileManager(item.absolutePath(), "Open Containing Folder");
}

bool ReportViewWidget::OpenInFileManager(const QString& folder, const std::string& caption) {
    if (m_desktop.openUrl(QUrl::fromLocalFile(folder))) {
        return true;
    }
    // Nothing visible happened: without this the user would only wait.
    platform::MessageBox("No file manager could be started to show the folder " +
                             folder.toStdString() +
                             ". Install a file manager, or make one the default for folders "
                             "(xdg-mime default FILE-MANAGER.desktop inode/directory).",
                         platform::mb::kOkOnly | platform::mb::kExclamation, caption);
    return false;
}

void ReportViewWidget::CopySelectedPaths() {
    MirrorSelectionToCore();
    QStringList paths;
    for (std::size_t row : m_core->ReportList().SelectedRows()) {
        if (const std::string path = RowPath(row); !path.empty()) {
            paths.push_back(QString::fromStdString(path));
        }
    }
    if (paths.isEmpty() && !m_szSelectedFile.isEmpty()) {
        paths.push_back(m_szSelectedFile);
    }
    if (paths.isEmpty()) {
        return;
    }
    QApplication::clipboard()->setText(paths.join(QLatin1Char('\n')));
}

QString ReportViewWidget::FindTerminal() {
    // $TERMINAL names the user's own choice: a program on PATH or a full path. It is taken as
    // one program name, never run through a shell.
    const QString chosen = qEnvironmentVariable("TERMINAL").trimmed();
    if (!chosen.isEmpty()) {
        const QFileInfo direct(chosen);
        if (direct.isAbsolute() && direct.isFile() && direct.isExecutable()) {
            return chosen;
        }
        if (const QString found = QStandardPaths::findExecutable(chosen); !found.isEmpty()) {
            return found;
        }
    }
    for (const char* name : {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal",
                             "mate-terminal", "lxterminal", "kitty", "alacritty", "xterm"}) {
        if (const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
            !found.isEmpty()) {
            return found;
        }
    }
    return {};
}

void ReportViewWidget::OpenTerminalHere() {
    if (m_szSelectedFile.isEmpty()) {
        return;
    }
    const QFileInfo item(m_szSelectedFile);
    // A folder row opens the terminal in that folder, a file row in the file's folder.
    const QString folder = item.isDir() ? item.absoluteFilePath() : item.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        platform::MessageBox("The folder " + folder.toStdString() + " no longer exists.",
                             platform::mb::kOkOnly | platform::mb::kExclamation,
                             "Open Terminal Here");
        return;
    }
    const QString terminal = FindTerminal();
    if (terminal.isEmpty()) {
        platform::MessageBox(
            "No terminal program was found. Install one (for example xterm), or set the "
            "TERMINAL environment variable to the terminal program you use.",
            platform::mb::kOkOnly | platform::mb::kExclamation, "Open Terminal Here");
        return;
    }
    if (!m_desktop.startDetached(terminal, {}, folder)) {
        platform::MessageBox("The terminal " + terminal.toStdString() + " could not be started.",
                             platform::mb::kOkOnly | platform::mb::kExclamation,
                             "Open Terminal Here");
    }
}

void ReportViewWidget::SetReadableSizes(bool readable) {
    m_readableSizes = readable;
    const auto unit =
        readable ? ReportTableModel::SizeUnit::Readable : ReportTableModel::SizeUnit::Kilobytes;
    for (ReportTableModel* model : {m_filesModel, m_driveModel, m_folderModel}) {
        if (model) {
            model->SetSizeUnit(unit);
        }
    }
}

}  // namespace quillet
