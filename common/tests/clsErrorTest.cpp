/*
 * Checks the error object's report text, type range, icon choice and both ways of showing the
 * report, without opening a window. The fixture points DUNMERE_DATA_DIR at a temporary folder with
 * four small icon files and installs a presenter that records what Execute hands over. Presenter,
 * host and environment variable belong to the whole process, so they are reset after each test.
 */
#include "common/clsError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Host.h"
#include "platform/System.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"

namespace {

namespace fs = std::filesystem;
using tarnwell::clsError;
using tarnwell::ErrorDialogContent;

// Returns at once instead of waiting for a dialog to close, and keeps copies, so the contents can
// be compared after Execute has returned.
class RecordingPresenter final : public tarnwell::ErrorDialogPresenter {
  public:
    void ShowModal(const ErrorDialogContent& content) override { shown.push_back(content); }
    std::vector<ErrorDialogContent> shown;
};

class clsErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetEnvironmentValue("DUNMERE_DATA_DIR", m_data);
        for (const char* name : {"W95MBX01.ICO", "W95MBX02.ICO", "W95MBX03.ICO", "W95MBX04.ICO"}) {
            std::ofstream(m_data + "/" + name) << "icon";
        }
        tarnwell::SetErrorDialogPresenter(&presenter);
    }
    void TearDown() override {
        // Uninstalled while the presenter member still exists, because the installation does not
        // own it. The host is cleared here for the test that installs one.
        tarnwell::SetErrorDialogPresenter(nullptr);
        platform::SetHost(nullptr);
        platform::SetEnvironmentValue("DUNMERE_DATA_DIR", std::nullopt);
    }

    RecordingPresenter presenter;
    dunmere::testing::TempTree m_tree{"dunmere-clserror"};
    // Must stay below m_tree: members are initialized in the order they are declared, and this one
    // takes its value from the tree.
    std::string m_data{m_tree.Root()};
};

TEST_F(clsErrorTest, ReportTextShowsThePropertiesLineForLine) {
    clsError error;
    // The bits 0x80040009 are 2147745801 unsigned; less 4294967296 they give the -2147221495 that
    // the report prints.
    error.lErrorNumber(static_cast<std::int32_t>(0x80040009));
    error.szErrorDescription("Unable to open the key");
    error.szErrorSource("TarnwellCom.clsRegistry");
    error.szUserName("Ada Byron");
    error.szSupportEMail("support@tarnwell.example");
    error.szSupportFax("+44 20 7946 0000");
    error.szSupportPhone("+44 20 7946 0001");
    const std::string rule(49, '_');
    const std::string expected =
        "Error Number: -2147221495\n"
        "Error Description: Unable to open the key\n"
        "Error Source: TarnwellCom.clsRegistry\n"
        "\n" +
        rule +
        "\n"
        "\n"
        "User Name: Ada Byron\n" +
        rule +
        "\n"
        "\n"
        "Tarnwell Support Information: \n"
        "\n"
        "To e-mail this information to Tarnwell copy and paste \n"
        "this screen into an e-mail and send to: "
        "support@tarnwell.example\n"
        "\n"
        "To fax this error to Tarnwell Support click the Print button \n"
        "and fax the page to: +44 20 7946 0000\n";
    EXPECT_EQ(error.ReportText(), expected);
    // The phone number is stored, not shown.
    EXPECT_EQ(error.szSupportPhone(), "+44 20 7946 0001");
    EXPECT_EQ(expected.find("7946 0001"), std::string::npos);

    error.Execute();
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, expected);
    EXPECT_EQ(presenter.shown[0].iconPath, "");  // type never set: no icon
    EXPECT_EQ(presenter.shown[0].type, 0);
}

TEST_F(clsErrorTest, ReportTextOfEmptyPropertiesHasSixteenLines) {
    const std::string text = clsError().ReportText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16);
    // A backward search from position 0 can match at the very start alone, so this tests for a
    // prefix.
    EXPECT_EQ(text.rfind("Error Number: 0\nError Description: \nError Source: \n", 0), 0u);
}

TEST_F(clsErrorTest, TypeOutsideOneToFourRaisesFiveAndKeepsTheStoredType) {
    clsError error;
    EXPECT_EQ(error.nErrorType(), 0);
    // 0 and 5 are the nearest values outside the range; 70000 does not fit the 16-bit field, but
    // the setter takes 64 bits. 0 is refused although it is the starting value, so the setter
    // cannot bring back "no icon".
    for (const std::int64_t bad : {0LL, -1LL, 5LL, 32767LL, 70000LL}) {
        try {
            error.nErrorType(bad);
            FAIL() << bad << " accepted";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Number(), 5u) << bad;
        }
        EXPECT_EQ(error.nErrorType(), 0) << bad;
    }
    // Repeated with a valid type stored, because with 0 stored, keeping the type and resetting it
    // to 0 would look the same.
    error.nErrorType(tarnwell::QuestionType);
    EXPECT_THROW(error.nErrorType(9), platform::Error);
    EXPECT_EQ(error.nErrorType(), tarnwell::QuestionType);
}

TEST_F(clsErrorTest, EachTypeShowsItsIconFile) {
    // The file numbers do not follow the type numbers: type 2 (exclamation) uses 03 and type 3
    // (question) uses 02.
    const struct {
        tarnwell::ErrorTypeConstansts type;
        const char* file;
    } cases[] = {{tarnwell::ErrorType, "W95MBX01.ICO"},
                 {tarnwell::ExclamationType, "W95MBX03.ICO"},
                 {tarnwell::QuestionType, "W95MBX02.ICO"},
                 {tarnwell::InformationType, "W95MBX04.ICO"}};
    for (const auto& c : cases) {
        clsError error;
        error.nErrorType(c.type);
        error.Execute();
        // The recorder collects over all the rounds, so back() is the latest; the assertion keeps
        // back() from being called on an empty list.
        ASSERT_FALSE(presenter.shown.empty());
        EXPECT_EQ(presenter.shown.back().type, c.type);
        EXPECT_EQ(presenter.shown.back().iconPath, platform::BuildPath(m_data, c.file));
    }
}

TEST_F(clsErrorTest, MissingIconFileRaisesFiftyThreeBeforeTheDialogShows) {
    fs::remove(m_data + "/W95MBX03.ICO");
    clsError error;
    error.nErrorType(tarnwell::ExclamationType);
    try {
        error.Execute();
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Number(), 53u);
    }
    EXPECT_TRUE(presenter.shown.empty());
    // A folder in the icon's place cannot be loaded either.
    fs::create_directory(m_data + "/W95MBX03.ICO");
    // The name exists again, so a check for existence alone would pass here.
    EXPECT_THROW(error.Execute(), platform::Error);
    EXPECT_TRUE(presenter.shown.empty());
    // The other icons are still there.
    error.nErrorType(tarnwell::ErrorType);
    EXPECT_NO_THROW(error.Execute());
}

TEST_F(clsErrorTest, CreateEqualsTheSevenPropertyWrites) {
    // The texts all differ, so two arguments swapped inside Create, such as fax and phone, would
    // show.
    const std::int32_t number = -2147221495;
    const std::string description = "Unable to create the registry key";
    const std::string source = "DunmereAnalyst";
    const std::string email = "help@tarnwell.example";
    const std::string fax = "555-0100";
    const std::string phone = "555-0101";
    const std::string user = "Grace";

    clsError created;
    created.nErrorType(tarnwell::InformationType);
    created.Create(number, description, source, email, fax, phone, user);
    clsError written;
    written.nErrorType(tarnwell::InformationType);
    written.lErrorNumber(number);
    written.szErrorDescription(description);
    written.szErrorSource(source);
    written.szSupportEMail(email);
    written.szSupportFax(fax);
    written.szSupportPhone(phone);
    written.szUserName(user);

    EXPECT_EQ(created.lErrorNumber(), number);
    EXPECT_EQ(created.szErrorDescription(), description);
    EXPECT_EQ(created.szErrorSource(), source);
    EXPECT_EQ(created.szSupportEMail(), email);
    EXPECT_EQ(created.szSupportFax(), fax);
    EXPECT_EQ(created.szSupportPhone(), phone);
    EXPECT_EQ(created.szUserName(), user);
    EXPECT_EQ(created.nErrorType(), tarnwell::InformationType);  // Create leaves it alone
    created.Execute();
    written.Execute();
    ASSERT_EQ(presenter.shown.size(), 2u);
    // Compares type, icon path and text. The phone number is in none of them, so the property
    // checks above are what covers it.
    EXPECT_EQ(presenter.shown[0], presenter.shown[1]);
}

TEST_F(clsErrorTest, WithoutTheDialogTheReportGoesToAMessageBox) {
    // Undoes the installation made in SetUp; without a presenter Execute turns to the host, which
    // records the box here.
    tarnwell::SetErrorDialogPresenter(nullptr);
    dunmere::testing::RecordingHost host;
    platform::SetHost(&host);
    clsError error;
    error.nErrorType(tarnwell::ErrorType);
    error.lErrorNumber(53);
    error.Execute();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, error.ReportText());
    // The stop type, ErrorType, becomes the critical style of the box.
    EXPECT_EQ(host.boxes[0].style, platform::mb::kCritical);
}

}  // namespace
