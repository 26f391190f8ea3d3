#include "platform/Formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/NumberScan.h"
#include "platform/System.h"

namespace {

using platform::CivilTime;
using platform::FormatGeneralDate;
using platform::FormatNumber;
using platform::FromCivil;
using platform::ParseGeneralDate;
using platform::ParseNumber;

class FormatsTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::SetConventions(platform::UsEnglishConventions()); }
    void TearDown() override { platform::SetConventions(platform::UsEnglishConventions()); }
};

TEST_F(FormatsTest, NumberPatternsOfTheReport) {
    struct Case {
        double value;
        const char* pattern;
        const char* expected;
    };
    const Case cases[] = {
        {0, "###,##0 KB", "0 KB"},
        {0.49, "###,##0 KB", "0 KB"},
        {0.5, "###,##0 KB", "1 KB"},  // halves away from zero
        {1.5, "###,##0 KB", "2 KB"},
        {2.5, "###,##0 KB", "3 KB"},
        {1234567.4, "###,##0 KB", "1,234,567 KB"},
        {999.0, "###,##0 KB", "999 KB"},
        {1000.0, "###,##0 KB", "1,000 KB"},
        {511.0 / 1024, "###,##0.00 KB", "0.50 KB"},
        {3.5, "###,##0.00 KB", "3.50 KB"},
        {1234.005, "###,##0.00 KB", "1,234.01 KB"},
        {-2.25, "###,##0.00 KB", "-2.25 KB"},
        {-0.001, "###,##0.00 KB", "0.00 KB"},
        {12.345, "##0.00", "12.35"},
        {0.0001, "##0.00", "0.00"},
        {100, "##0.00", "100.00"},
        {1234.5, "##0.00", "1234.50"},  // no "," in the pattern: no grouping
        {0.5, "0.00%", "50.00%"},
        {0.000049, "0.00%", "0.00%"},
        {1.23456, "0.00%", "123.46%"},
        {9, "000000", "000009"},
        {1234567, "000000", "1234567"},
        {1024.5, "000000000000.0000000000", "000000001024.5000000000"},
        {12.5, "000000.000000", "000012.500000"},
        {1e20, "###,##0 KB", "100,000,000,000,000,000,000 KB"},
        // Exact halves (whole clusters of 512 bytes), short and as long as 15 digits go.
        {1023.5, "###,##0 KB", "1,024 KB"},
        {-0.5, "###,##0 KB", "-1 KB"},
        {0.125, "##0.00", "0.13"},
        {99999999999999.5, "###,##0 KB", "100,000,000,000,000 KB"},
        {123456789012344.5, "###,##0 KB", "123,456,789,012,344 KB"},  // 16 digits: the 15th rules
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatNumber(c.value, c.pattern), c.expected) << c.value << " " << c.pattern;
    }
}

TEST_F(FormatsTest, NumbersReadBackWithGrouping) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"1,234", 1234},   {"1,234,567.50", 1234567.5},
        {" 12 ", 12},      {"-3", -3},
        {"0.50", 0.5},     {"000012.500000", 12.5},
        {"", {}},          {"KB", {}},
        {"1,234 KB", {}},  {"1.2.3", {}},
        {"-", {}},         {"12%", {}},
        {"1,2,3,4", 1234},  // grouping is not checked for place, only skipped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseNumber(c.text), c.expected) << c.text;
    }
}

// The one number scanner that ParseNumber and the column sort read with: what it hands on, and
// that a text is a number for it exactly when ParseNumber reads one.
TEST_F(FormatsTest, TheNumberScannerHandsOnSignDigitsAndPointInOrder) {
    struct Case {
        const char* text;
        bool readable;
        bool negative;
        const char* seen;  // digits as they came, "|" before those after the point, "." the point
    };
    const Case cases[] = {
        {"1,234.50", true, false, "1234.|5|0"},
        {" -0012 ", true, true, "0012"},
        {"+7", true, false, "7"},
        {".5", true, false, ".|5"},
        {"1,,2", true, false, "12"},      // grouping only skipped, as ParseNumber does
        {",1", false, false, ""},         // but never before the first digit
        {"1.2,3", false, false, "1.|2"},  // nor after the point
        {"1.2.3", false, false, "1.|2"},
        {"--1", false, true, ""},
        {"12 KB", false, false, "12"},
        {"", false, false, ""},
        {"-", false, true, ""},
    };
    for (const Case& c : cases) {
        std::string seen;
        bool negative = false;
        const bool readable = platform::ScanNumberText(
            c.text, platform::CurrentConventions(), negative,
            [&seen](char ch, bool afterPoint) {
                if (afterPoint) {
                    seen += '|';
                }
                seen += ch;
            },
            [&seen] { seen += '.'; });
        EXPECT_EQ(readable, c.readable) << c.text;
        EXPECT_EQ(negative, c.negative) << c.text;
        EXPECT_EQ(seen, c.seen) << c.text;
        EXPECT_EQ(ParseNumber(c.text).has_value(), c.readable) << c.text;
    }
}

TEST_F(FormatsTest, OtherConventionsGroupAndSeparateTheirWay) {
    platform::LocaleConventions german = platform::UsEnglishConventions();
    german.thousandsSeparator = ".";
    german.decimalSeparator = ",";
    platform::SetConventions(german);
    EXPECT_EQ(FormatNumber(1234567.891, "###,##0.00 KB"), "1.234.567,89 KB");
    EXPECT_EQ(ParseNumber("1.234.567,89"), 1234567.89);
    EXPECT_EQ(ParseNumber("1,5"), 1.5);
}

TEST_F(FormatsTest, GeneralDateForm) {
    struct Case {
        CivilTime time;
        const char* expected;
    };
    const Case cases[] = {
        {{2024, 3, 4, 13, 2, 3}, "3/4/2024 1:02:03 PM"},
        {{2024, 12, 31, 0, 0, 1}, "12/31/2024 12:00:01 AM"},
        {{2024, 12, 31, 12, 0, 0}, "12/31/2024 12:00:00 PM"},
        {{2024, 1, 5, 0, 0, 0}, "1/5/2024"},       // midnight: no time
        {{1899, 12, 30, 9, 30, 0}, "9:30:00 AM"},  // day 0: no date
        {{1899, 12, 30, 0, 0, 0}, "12:00:00 AM"},
        {{1850, 6, 1, 18, 0, 0}, "6/1/1850 6:00:00 PM"},
    };
    for (const auto& c : cases) {
        platform::DateTime value = FromCivil(c.time);
        EXPECT_EQ(FormatGeneralDate(value), c.expected);
        auto back = ParseGeneralDate(c.expected);
        ASSERT_TRUE(back.has_value()) << c.expected;
        EXPECT_EQ(FormatGeneralDate(*back), c.expected);
        EXPECT_NEAR(*back, value, 1e-9) << c.expected;
    }
}

// A date that is not known is written as nothing in every form, and no text reads back as it.
TEST_F(FormatsTest, ADateThatIsNotKnownIsWrittenAsAnEmptyText) {
    EXPECT_FALSE(platform::IsKnownDate(platform::kNoDate));
    EXPECT_TRUE(platform::IsKnownDate(0));
    EXPECT_EQ(FormatGeneralDate(platform::kNoDate), "");
    EXPECT_EQ(platform::FormatDateKey(platform::kNoDate), "");
    platform::GeneralDateWriter writer;
    std::string out = "x";
    writer.Append(out, FromCivil({2024, 3, 4, 13, 2, 3}));
    writer.Append(out, platform::kNoDate);
    writer.Append(out, 0.0);
    EXPECT_EQ(out, "x3/4/2024 1:02:03 PM12:00:00 AM");
    EXPECT_FALSE(ParseGeneralDate("").has_value());
    EXPECT_EQ(platform::ToCivil(platform::kNoDate).year, 1899);
}

TEST_F(FormatsTest, AppendedTextsAreTheFormattedOnesAfterWhatWasThere) {
    // The date writer keeps the texts of its last date and day: repeats, neighbours on the same
    // day, day 0, times before day 0 and a time that rounds into the next day must all come out
    // as FormatGeneralDate writes them, under the conventions in force when written.
    const platform::DateTime values[] = {
        FromCivil({2024, 3, 4, 13, 2, 3}),
        FromCivil({2024, 3, 4, 13, 2, 3}),
        FromCivil({2024, 3, 4, 1, 0, 0}),
        FromCivil({2024, 3, 4, 0, 0, 0}),
        FromCivil({2024, 3, 5, 0, 0, 0}),
        FromCivil({2024, 3, 4, 0, 0, 1}),
        0.0,
        0.25,
        -1.5,
        -1.25,
        FromCivil({2024, 3, 4, 0, 0, 0}),
        45355.9999999999,
        45356.0,
        45356.0,
    };
    platform::GeneralDateWriter writer;
    for (const platform::LocaleConventions& conventions :
         {platform::UsEnglishConventions(), [] {
              platform::LocaleConventions german = platform::UsEnglishConventions();
              german.dateOrder = platform::LocaleConventions::DateOrder::DayMonthYear;
              german.dateSeparator = ".";
              german.twoDigitDay = german.twoDigitMonth = true;
              german.twelveHourClock = false;
              german.twoDigitHour = true;
              return german;
          }()}) {
        platform::SetConventions(conventions);
        for (const platform::DateTime value : values) {
            const std::string expected = FormatGeneralDate(value);
            std::string written = "before ";
            writer.Append(written, value);
            EXPECT_EQ(written, "before " + expected) << value;
            std::string appended = "before ";
            platform::AppendGeneralDate(appended, value);
            EXPECT_EQ(appended, "before " + expected) << value;
        }
    }
    EXPECT_EQ(FormatGeneralDate(FromCivil({2024, 3, 4, 13, 2, 3})), "04.03.2024 13:02:03");
    std::string number = "x";
    platform::AppendFormattedNumber(number, 1234567.891, "###,##0.00 KB");
    EXPECT_EQ(number, "x1,234,567.89 KB");
}

TEST_F(FormatsTest, TheNumberWriterWritesWhatFormatNumberWrites) {
    // It keeps the text of its last number: repeats, a negative zero after a zero, and a change
    // of the conventions between two equal numbers.
    const double values[] = {0, 0, 1234567.891, 1234567.891, -0.0, 0, -2.25, 0.004, 0.004, 1e20};
    platform::NumberWriter writer("###,##0.00 KB");
    platform::LocaleConventions german = platform::UsEnglishConventions();
    german.thousandsSeparator = ".";
    german.decimalSeparator = ",";
    for (const platform::LocaleConventions& conventions :
         {platform::UsEnglishConventions(), german}) {
        platform::SetConventions(conventions);
        for (const double value : values) {
            std::string written = "before ";
            writer.Append(written, value);
            EXPECT_EQ(written, "before " + FormatNumber(value, "###,##0.00 KB")) << value;
        }
    }
    std::string last;
    writer.Append(last, 1e20);
    EXPECT_EQ(last, "100.000.000.000.000.000.000,00 KB");
}

TEST_F(FormatsTest, DateTimeValuesFollowTheDayCount) {
    EXPECT_EQ(FromCivil({1899, 12, 30, 0, 0, 0}), 0.0);
    EXPECT_EQ(FromCivil({1900, 1, 1, 0, 0, 0}), 2.0);
    EXPECT_EQ(FromCivil({1899, 12, 29, 12, 0, 0}), -1.5);  // the time counts away from day 0
    EXPECT_EQ(FromCivil({2000, 1, 1, 6, 0, 0}), 36526.25);
    CivilTime t = platform::ToCivil(-1.5);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(platform::FormatDateKey(FromCivil({2024, 3, 4, 13, 2, 3})), "20240304130203");
    EXPECT_EQ(platform::FormatDateKey(0), "18991230000000");
}

TEST_F(FormatsTest, UnreadableDatesAreRefused) {
    for (const char* text : {"", "2/30/2024", "13/1/2024", "1/1/2024 25:00:00", "hello",
                             "1/1/2024 1:00:00 PM x", "1/1/24", "1:60:00"}) {
        EXPECT_FALSE(ParseGeneralDate(text).has_value()) << text;
    }
}

TEST_F(FormatsTest, FileTimesAreLocalTime) {
    // ctest runs the tests with TZ=UTC; 1700000000 is 2023-11-14 22:13:20 UTC.
    platform::SetEnvironmentValue("TZ", "UTC");
    platform::ZoneChanged();
    EXPECT_EQ(FormatGeneralDate(platform::FromUnixTime(1700000000, 999999999)),
              "11/14/2023 10:13:20 PM");
    EXPECT_EQ(platform::ToUnixSeconds(platform::FromUnixTime(1700000000)), 1700000000);
    EXPECT_EQ(FormatGeneralDate(platform::FromUnixTime(0)), "1/1/1970");
    // Any 64-bit time, as a damaged file may hold, converts without overflow (UBSan watches).
    for (std::int64_t extreme : {INT64_MIN, INT64_MIN + 1, INT64_MAX}) {
        platform::DateTime value = platform::FromUnixTime(extreme);
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_EQ(extreme < 0, value < platform::FromUnixTime(0));
    }
}

TEST_F(FormatsTest, FileTimesFollowDaylightSavingChangesToTheSecond) {
    // A zone 3:30 west of UTC whose summer time starts on the second Sunday of March at 2:00 local
    // time: on 2023-03-12 the change falls at 05:30 UTC, in the middle of a UTC day and hour.
#ifdef _WIN32
    GTEST_SKIP() << "POSIX TZ rules (\",M3.2.0,M11.1.0\"); the C library of Windows reads none";
#endif
    platform::SetEnvironmentValue("TZ", "NST+3:30NDT,M3.2.0,M11.1.0");
    platform::ZoneChanged();
    const std::int64_t change = 1678599000;  // 2023-03-12 05:30:00 UTC
    EXPECT_EQ(FormatGeneralDate(platform::FromUnixTime(change - 1)), "3/12/2023 1:59:59 AM");
    EXPECT_EQ(FormatGeneralDate(platform::FromUnixTime(change)), "3/12/2023 3:00:00 AM");
    EXPECT_EQ(FormatGeneralDate(platform::FromUnixTime(change - 3600)), "3/12/2023 1:00:00 AM");
    EXPECT_EQ(FormatGeneralDate(platform::FromUnixTime(change + 86400)), "3/13/2023 3:00:00 AM");
    EXPECT_EQ(FormatGeneralDate(platform::FromUnixTime(change - 86400)), "3/11/2023 2:00:00 AM");
    platform::SetEnvironmentValue("TZ", "UTC");
    platform::ZoneChanged();
    EXPECT_EQ(FormatGeneralDate(platform::FromUnixTime(change)), "3/12/2023 5:30:00 AM");
}

TEST_F(FormatsTest, ConventionsComeFromTheEnvironmentWithAnEnglishFallback) {
#ifdef _WIN32
    GTEST_SKIP() << "the POSIX locale environment (LC_ALL); Windows reads the user's locale";
#endif
    platform::SetEnvironmentValue("LC_ALL", "C");
    platform::LocaleConventions c = platform::ConventionsFromEnvironment();
    EXPECT_EQ(c.thousandsSeparator, ",");
    EXPECT_EQ(c.decimalSeparator, ".");
    EXPECT_TRUE(c.twelveHourClock);
    EXPECT_EQ(c.dateSeparator, "/");
    platform::SetEnvironmentValue("LC_ALL", "C.UTF-8");
    EXPECT_EQ(platform::ConventionsFromEnvironment().amDesignator, "AM");
}

}  // namespace
