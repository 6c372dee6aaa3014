// The console scrollback, time spans, the frame-rate ring and the sleep rule.
#include <gtest/gtest.h>

#include <string>

#include "serverhost/host_console.h"

namespace {

TEST(HostConsoleModels, TimeSpans) {
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {{0, "00m:00s"},          {59, "00m:59s"},           {307, "05m:07s"},
                 {3723, "01h:02m:03s"},   {2 * 86400, "2d:00h:00m:00s"}, {-3, "00m:00s"}};
    for (const auto& c : cases) EXPECT_EQ(FormatTimeSpan(c.seconds), c.text) << c.seconds;
}

TEST(HostConsoleModels, ScrollbackCutsLinesAndTrimsToTheNewestQuarter) {
    Scrollback console;
    std::string shown;
    EXPECT_FALSE(console.Print(""));
    EXPECT_TRUE(console.Print(std::string(600, 'a') , &shown));
    EXPECT_EQ(shown.size(), 499u);
    EXPECT_TRUE(console.Print("line\n", &shown));
    EXPECT_EQ(shown, "line");
    EXPECT_TRUE(console.Print("\n", &shown));  // not empty before its line break is dropped
    EXPECT_EQ(shown, "");

    Scrollback full;
    for (int i = 1; i <= 250; ++i) full.Print("l" + std::to_string(i));
    ASSERT_EQ(full.Lines().size(), 250u);
    full.Print("l251");  // the console counts 251 lines: three quarters go first
    EXPECT_EQ(full.Lines().size(), 250u - 188u + 1u);
    EXPECT_EQ(full.Lines().front(), "l189");
    EXPECT_EQ(full.Lines().back(), "l251");
}

TEST(HostConsoleModels, SleepRule) {
    const struct {
        uint64_t start, end;
        uint32_t sleep;
    } cases[] = {{1000, 1005, 28}, {1000, 1032, 1}, {1000, 1033, 0}, {1000, 1040, 0}, {1000, 990, 0}, {1000, 1000, 33}};
    for (const auto& c : cases) EXPECT_EQ(FrameSleepMs(c.start, c.end), c.sleep) << c.start << " " << c.end;
    EXPECT_EQ(NextFrameStart(1005, 28, 1033), 1033u);  // on time
    EXPECT_EQ(NextFrameStart(1005, 28, 1040), 1033u);  // overshot by 7: taken from the next period
    EXPECT_EQ(NextFrameStart(1040, 0, 1040), 1040u);   // no sleep after a slow frame
}

TEST(HostConsoleModels, RateIsZeroBeforeTheFirstFrameAndAveragesAllSixtyFour) {
    FrameRateRing ring;
    EXPECT_EQ(ring.Rate(), 0.0f);
    ring.Record(0.033);  // one entry of 0.033, 63 unwritten: average below 0.01
    EXPECT_FLOAT_EQ(ring.Rate(), 100.0f);
    for (int i = 2; i <= 64; ++i) ring.Record(0.033 * i);
    EXPECT_NEAR(ring.Rate(), 1.0f / 0.033f, 0.05f);
}

}  // namespace
