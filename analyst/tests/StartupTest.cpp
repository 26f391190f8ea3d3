// Start-up: the first window by the stored "Wizard" value, the version in the caption.

#include "analyst/Startup.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>

#include "analyst/frmMain.h"
#include "analyst/frmScanWizard.h"
#include "analyst/tests/support/WindowTestSupport.h"
#include "common/ProductKey.h"

namespace {

using namespace analyst_test;

// Start-up is driven through ShowFirstWindow, with registry values stored beforehand and the
// window it returns judged by caption, type and selected folder. The values must be in the
// registry before the call, since the choice of window and its caption are settled by the time it
// returns.
class StartupTest : public WindowTest {};

TEST_F(StartupTest, StoredVersionNamesTheMainWindow) {
    tarnwell::clsRegistry().setKeyValue("Dunmere Analyst", "Version", std::string("3.1 test"));
    tarnwell::clsRegistry().setKeyValue("Dunmere Analyst", "Wizard", std::string("No"));
    // ShowFirstWindow hands back a bare pointer; the unique_ptr owns it and destroys the window
    // before the fixture's teardown runs.
    std::unique_ptr<QWidget> window(analyst::ShowFirstWindow(QString()));
    EXPECT_EQ(g_szVersion, "3.1 test");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Dunmere Analyst 3.1 test"));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(StartupTest, MissingVersionLeavesABlankAfterTheName) {
    tarnwell::clsRegistry().setKeyValue("Dunmere Analyst", "Wizard", std::string("No"));
    std::unique_ptr<QWidget> window(analyst::ShowFirstWindow(QString()));
    EXPECT_EQ(g_szVersion, "");
    // The space between name and version stays when the version is empty, so the caption ends in a
    // blank.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Dunmere Analyst "));
}

TEST_F(StartupTest, WizardValueChoosesTheFirstWindow) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        bool mainWindow;
    };
    // "No" opens the main window, anything else the scan wizard. Missing comes first: the wizard
    // stores "No" for a value other than "Yes" when it opens.
    const Case cases[] = {
        {"missing", std::nullopt, false},
        {"No", std::string("No"), true},
        {"Yes", std::string("Yes"), false},
        {"empty", std::string(""), false},
    };
    for (const Case& c : cases) {
        if (c.stored) {
            tarnwell::clsRegistry().setKeyValue("Dunmere Analyst", "Wizard", *c.stored);
        }
        std::unique_ptr<QWidget> window(analyst::ShowFirstWindow(QString()));
        // A window of another class casts to null, so the wizard gives false here and frmMain
        // true.
        EXPECT_EQ(dynamic_cast<frmMain*>(window.get()) != nullptr, c.mainWindow) << c.name;
    }
}

// A start without the product key (no installation step, or a user whose store has none): the key
// is made as the installation makes it, so the wizard's unchecked box is stored as "No" at once
// and the next start opens the main window. A key that is there keeps its values.
TEST_F(StartupTest, MissingProductKeyIsMadeSoTheWizardsChoiceIsStored) {
    platform::FileRegistry empty(Root() / "empty-registry", "");
    platform::SetRegistry(&empty);
    const tarnwell::clsRegistry registry;
    ASSERT_EQ(registry.getKeyValue("Dunmere Analyst", "Version"), tarnwell::RegistryValue());
    {
        std::unique_ptr<QWidget> first(analyst::ShowFirstWindow(QString()));
        auto* wizard = dynamic_cast<frmScanWizard*>(first.get());
        ASSERT_NE(wizard, nullptr);
        EXPECT_FALSE(wizard->chkWizard->isChecked());
        EXPECT_EQ(first->windowTitle(), QStringLiteral("Dunmere Analyst Wizard"));
    }
    EXPECT_EQ(registry.getKeyValue("Dunmere Analyst", "Wizard"),
              tarnwell::RegistryValue(std::string("No")));
    EXPECT_EQ(registry.getKeyValue("Dunmere Analyst", "Version"),
              tarnwell::RegistryValue(std::string(DUNMERE_VERSION)));
    EXPECT_EQ(registry.getKeyValue("Dunmere Analyst", "Company"),
              tarnwell::RegistryValue(std::string(tarnwell::kCompanyName)));
    std::unique_ptr<QWidget> next(analyst::ShowFirstWindow(QString()));
    EXPECT_NE(dynamic_cast<frmMain*>(next.get()), nullptr) << "the main window comes first now";
    EXPECT_EQ(next->windowTitle(), QStringLiteral("Dunmere Analyst " DUNMERE_VERSION));
    EXPECT_FALSE(analyst::MakeProductKeyWhenMissing()) << "made once";
    platform::SetRegistry(nullptr);
}

// A second user of an installed program: the key is in the machine-wide store only. The user's
// choice goes to the user's own store, and the next start opens the main window.
TEST_F(StartupTest, SecondUserOfAnInstalledProgramHasTheWizardsChoiceStored) {
    {
        platform::FileRegistry machine(Root() / "machine");
        ASSERT_EQ(
            tarnwell::SeedProductKey(machine, tarnwell::kProductName, "9.9", "Tarnwell").error,
            platform::ERROR_SUCCESS);
    }
    platform::FileRegistry user(Root() / "second-user", Root() / "machine");
    platform::SetRegistry(&user);
    const tarnwell::clsRegistry registry;
    ASSERT_EQ(registry.getKeyValue("Dunmere Analyst", "Version"),
              tarnwell::RegistryValue(std::string("9.9")));
    {
        std::unique_ptr<QWidget> first(analyst::ShowFirstWindow(QString()));
        ASSERT_NE(dynamic_cast<frmScanWizard*>(first.get()), nullptr);
    }
    EXPECT_EQ(registry.getKeyValue("Dunmere Analyst", "Wizard"),
              tarnwell::RegistryValue(std::string("No")));
    std::unique_ptr<QWidget> next(analyst::ShowFirstWindow(QString()));
    EXPECT_NE(dynamic_cast<frmMain*>(next.get()), nullptr);
    EXPECT_EQ(next->windowTitle(), QStringLiteral("Dunmere Analyst 9.9"));
    platform::SetRegistry(nullptr);
}

TEST_F(StartupTest, FolderArgumentIsSelected) {
    const fs::path folder = Root() / "chosen" / "inner";
    fs::create_directories(folder);
    tarnwell::clsRegistry().setKeyValue("Dunmere Analyst", "Wizard", std::string("No"));
    std::unique_ptr<QWidget> window(
        analyst::ShowFirstWindow(QString::fromStdString(folder.string())));
    auto* main = dynamic_cast<frmMain*>(window.get());
    // Stops the test for a wizard, because the next line dereferences the pointer.
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->SelectedFolderPath().toStdString(), folder.string());
}

}  // namespace
