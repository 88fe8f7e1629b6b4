// The simulated environment and clocks.
#include "platform/sim/clock.h"
#include "support/printers.h"
#include "support/test_pc.h"

#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

namespace {

TEST(SimEnvironment, ExpandsAsExpandEnvironmentStrings) {
    TestPc pc;
    auto& env = pc.Platform().environment;
    pc.Builder().Variable("Empty", std::string_view(""));
    std::pair<char const*, char const*> const cases[] = {
        {"%LOCALAPPDATA%\\Kelmira", R"(C:\Users\Ann\AppData\Local\Kelmira)"},
        {"%localappdata%", R"(C:\Users\Ann\AppData\Local)"},
        {"%NOPE%", "%NOPE%"},
        {"%NOPE%USERNAME%", "%NOPEAnn"},
        {"100%", "100%"},
        {"%%", "%%"},
        {"a%Empty%b", "ab"},
        {"%SystemRoot%\\System32;%windir%", R"(C:\Windows\System32;C:\Windows)"},
    };
    for (auto const& [in, out] : cases)
        EXPECT_EQ(env.Expand(in), out) << in;
}

TEST(SimEnvironment, ProcessChangesStayInTheProcessWhileThePcsChangesShowAtOnce) {
    TestPc pc;
    auto& env = pc.Platform().environment;
    ASSERT_TRUE(env.Set("TEMP", std::string_view(R"(D:\Scratch)")));
    pc.Builder().Variable("KELMIRA_SEEDED", std::string_view("yes"));
    EXPECT_EQ(env.Get("temp"), R"(D:\Scratch)");
    EXPECT_EQ(env.Get("kelmira_seeded"), "yes");
    auto other = pc.Reopen();
    EXPECT_EQ(other->Environment().Get("TEMP"), R"(C:\Users\Ann\AppData\Local\Temp)");
    EXPECT_EQ(other->Environment().Get("KELMIRA_SEEDED"), "yes");
    EXPECT_EQ(env.Set("BAD=NAME", std::string_view("x")).error().code, platform::kErrorInvalidParameter);

    pc.Builder().KnownFolderPath(platform::KnownFolder::SavedGames, std::nullopt);
    EXPECT_EQ(env.KnownFolderPath(platform::KnownFolder::SavedGames).error().code,
              platform::kErrorFileNotFound);
    EXPECT_EQ(*env.KnownFolderPath(platform::KnownFolder::Fonts), R"(C:\Windows\Fonts)");
    EXPECT_EQ(*env.ExecutablePath(), pc.ExePath());
}

TEST(SimClock, ManualClockMovesOnlyWhenTold) {
    platform::sim::ManualClock clock(platform::sim::ManualClock::kDefaultStart, 3600);
    std::int64_t const start = clock.NowUnixNanos();
    std::int64_t const first = clock.UniqueUnixNanos();
    EXPECT_EQ(clock.UniqueUnixNanos(), first + 1); // the clock stands still, the ids do not
    clock.SleepFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(clock.NowUnixNanos(), start + 1'500'000'000);
    EXPECT_EQ(clock.SteadyNanos(), 1'500'000'000);
    EXPECT_EQ(clock.LocalOffsetSeconds(start), 3600);
    clock.Set(start - 1'000'000'000);
    EXPECT_GT(clock.UniqueUnixNanos(), first); // stepping back never repeats an id
}

TEST(SimClock, LocalOffsetFollowsTheHostsZoneAndDaylightSaving) {
    char const* zone = std::getenv("TZ");
    if (zone == nullptr || std::string_view(zone) != "Europe/Kyiv")
        GTEST_SKIP() << "the tests run with TZ=Europe/Kyiv";
    platform::sim::SystemClock clock;
    EXPECT_EQ(clock.LocalOffsetSeconds(1736942400LL * 1'000'000'000), 7200);  // 2025-01-15
    EXPECT_EQ(clock.LocalOffsetSeconds(1752580800LL * 1'000'000'000), 10800); // 2025-07-15
}

} // namespace
