#include "platform/Host.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RecordingHost : platform::Host {
    int events = 0;
    std::vector<std::string> shown;
    void DoEvents() override { ++events; }
    int MessageBox(const std::string& text, int style, const std::string& caption) override {
        shown.push_back(caption + "|" + text + "|" + std::to_string(style));
        return platform::mb::kNo;
    }
};

TEST(HostTest, DefaultHostDoesNothingAndAnswersWithTheFirstButton) {
    platform::SetHost(nullptr);
    platform::DoEvents();
    EXPECT_EQ(platform::MessageBox("x", platform::mb::kInformation, "c"), platform::mb::kOk);
    EXPECT_EQ(platform::MessageBox("q", platform::mb::kYesNo | platform::mb::kQuestion, "c"),
              platform::mb::kYes);
}

TEST(HostTest, InstalledHostReceivesEventsAndQuestionsUntilRemoved) {
    RecordingHost host;
    platform::SetHost(&host);
    platform::DoEvents();
    platform::DoEvents();
    EXPECT_EQ(platform::MessageBox("Full drive?", platform::mb::kYesNo, "Scan"), platform::mb::kNo);
    platform::SetHost(nullptr);
    platform::DoEvents();
    EXPECT_EQ(host.events, 2);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0], "Scan|Full drive?|4");
}

}  // namespace
