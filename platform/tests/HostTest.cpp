/*
 * Exercises a replaceable host: setting null gives built-in answers, and an installed host
 * receives the event and message-box calls until null is set again. The installed host outlives a
 * single call, so each test sets the one it needs first.
 */
#include "platform/Host.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/tests/support/RecordingHost.h"

namespace {

using dunmere::testing::RecordingHost;

TEST(HostTest, DefaultHostDoesNothingAndAnswersWithTheFirstButton) {
    platform::SetHost(nullptr);
    platform::DoEvents();
    EXPECT_EQ(platform::MessageBox("x", platform::mb::kInformation, "c"), platform::mb::kOk);
    EXPECT_EQ(platform::MessageBox("q", platform::mb::kYesNo | platform::mb::kQuestion, "c"),
              platform::mb::kYes);
}

TEST(HostTest, InstalledHostReceivesEventsAndQuestionsUntilRemoved) {
    RecordingHost host;
    host.answer = platform::mb::kNo;
    platform::SetHost(&host);
    platform::DoEvents();
    platform::DoEvents();
    EXPECT_EQ(platform::MessageBox("Full drive?", platform::mb::kYesNo, "Scan"), platform::mb::kNo);
    platform::SetHost(nullptr);
    platform::DoEvents();
    EXPECT_EQ(host.events, 2);
    // A recorded line joins title, text and flags, so kYesNo alone appears as the 4.
    EXPECT_EQ(host.Lines(), std::vector<std::string>{"Scan|Full drive?|4"});
}

}  // namespace
