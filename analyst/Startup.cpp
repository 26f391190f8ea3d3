#include "analyst/Startup.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <variant>

#include "analyst/frmMain.h"
#include "analyst/frmScanWizard.h"
#include "common/ProductKey.h"
#include "common/clsRegistry.h"
#include "platform/Host.h"
#include "platform/Registry.h"

#include "reportview/widget/QtHost.h"

std::string g_szVersion;

namespace {

const char* const kProductName = "Dunmere Analyst";

// A setting may be stored as text or as a 32-bit number, so 3 reads as "3". A value of another
// kind gives empty text.
std::string TextValue(const tarnwell::RegistryValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        return std::to_string(*number);
    }
    return {};
}

}  // namespace

namespace analyst {

bool MakeProductKeyWhenMissing() {
    platform::RegistryBackend& registry = platform::CurrentRegistry();
    platform::HKEY key = 0;
    const platform::LONG opened =
        registry.RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, tarnwell::ProductKeyPath(kProductName),
                              platform::KEY_QUERY_VALUE, key);
    if (opened == platform::ERROR_SUCCESS) {
        registry.RegCloseKey(key);
        return false;  // there already, with whatever values it has
    }
    if (opened != platform::ERROR_FILE_NOT_FOUND) {
        return false;  // a store that cannot be read is left for a person to repair
    }
    const tarnwell::ProductKeySeeding seeding =
        tarnwell::SeedProductKey(registry, kProductName, DUNMERE_VERSION, tarnwell::kCompanyName);
    return seeding.created;
}

QWidget* ShowFirstWindow(const QString& folder) {
    // Without the key the wizard's choice could not be stored, and the wizard would come at every
    // start: the key is made as the installation makes it.
    MakeProductKeyWhenMissing();
    const tarnwell::clsRegistry registry;
    g_szVersion = TextValue(registry.getKeyValue(kProductName, "Version"));
    const std::string wizard = TextValue(registry.getKeyValue(kProductName, "Wizard"));
    // "No" opens the main window; anything else (or nothing) the scan wizard, which shows itself
    // and opens the main window when the user skips it or scans.
    if (wizard != "No") {
        auto* first = new frmScanWizard();
        if (!folder.isEmpty()) {
            first->SelectFolder(folder);
        }
        return first;
    }
    auto* window = new frmMain();
    if (!folder.isEmpty()) {
        window->SelectFolder(folder);
    }
    window->show();
    window->activateWindow();
    return window;
}

WizardScanTarget* FindOrMakeMainWindow(const QString& folder) {
    // Hidden top-level windows are found too. A window found this way keeps its own selection, as
    // `folder` is applied to a new one only.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<frmMain*>(window)) {
            return main;
        }
    }
    auto* main = new frmMain();
    main->setAttribute(Qt::WA_DeleteOnClose);
    if (!folder.isEmpty()) {
        main->SelectFolder(folder);
    }
    return main;
}

void NameApplication() {
    QApplication::setApplicationName(QString::fromLatin1(kProductName));
}

QWidget* StartFirstWindow(quillet::QtHost& host, const QString& folder) {
    QWidget* window = ShowFirstWindow(folder);
    // ShowFirstWindow leaves the lifetime to its caller, and this line settles it for the wizard
    // and the main window alike.
    window->setAttribute(Qt::WA_DeleteOnClose);
    host.SetParentWindow(window);
    return window;
}

}  // namespace analyst

int Main(int argc, char** argv) {
    QApplication app(argc, argv);
    analyst::NameApplication();

    QString folder;
    const QStringList arguments = QApplication::arguments();
    // QApplication has already taken out the options Qt knows. A folder whose name starts with "-"
    // has to be given as "./-name".
    if (arguments.size() > 2 ||
        (arguments.size() == 2 && arguments[1].startsWith(QLatin1Char('-')))) {
        std::fprintf(stderr, "usage: dunmere-analyst [FOLDER]\n");
        return 2;
    }
    if (arguments.size() == 2) {
        const QFileInfo info(arguments[1]);
        if (!info.isDir()) {
            std::fprintf(stderr, "dunmere-analyst: %s is not a folder\n",
                         arguments[1].toLocal8Bit().constData());
            return 2;
        }
        // Made absolute and tidied: "data/../logs/" given in /srv becomes "/srv/logs".
        folder = QDir::cleanPath(info.absoluteFilePath());
    }

    // Declared after `app`, so it is destroyed first, and installed before a window can ask for a
    // message box.
    quillet::QtHost host;
    platform::SetHost(&host);
    analyst::StartFirstWindow(host, folder);
    const int status = app.exec();
    // The host is a local object; the global pointer to it must be cleared before it goes out of
    // scope.
    platform::SetHost(nullptr);
    return status;
}
