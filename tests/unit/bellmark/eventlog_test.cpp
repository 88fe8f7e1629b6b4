// The event evidence query: what PowerShell may print and how it is read, the script it is given, and the
// run itself on a small simulated PC, failures included.
#include "bellmark/eventlog.h"
#include "core/time.h"
#include "platform/sim/clock.h"
#include "support/printers.h"
#include "support/test_pc.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using platform::sim::ManualClock;
using platform::sim::SimEvent;
using platform::sim::ToolMode;

// 2025-03-01T12:00:00Z, shown at +02:00.
constexpr std::int64_t kStart = ManualClock::kDefaultStart;
constexpr std::int64_t kSecond = 1'000'000'000;

core::Timestamp At(char const* text) {
    auto parsed = core::ParseRfc3339(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : core::Timestamp();
}

// Local time is +02:00 before 2025-03-30T01:00:00Z and +03:00 from then on, as in Kyiv, so a test sees
// whether an offset was taken at the event's own instant.
class KyivLikeClock final : public platform::IClock {
public:
    std::int64_t NowUnixNanos() override { return kStart; }
    int LocalOffsetSeconds(std::int64_t unixNanos) override {
        return unixNanos < 1743296400LL * kSecond ? 7200 : 10800;
    }
    std::int64_t SteadyNanos() override { return 0; }
    void SleepFor(std::chrono::milliseconds /*duration*/) override {}
    std::int64_t UniqueUnixNanos() override { return kStart; }
    std::uint64_t TickCount64() override { return 0; }
};

TEST(EventLogOutput, EveryShapePowerShellPrintsForEventsOrNone) {
    KyivLikeClock clock;
    std::string const display =
        R"({"TimeCreated":"\/Date(1740830401250)\/","ProviderName":"Display","Id":4101,)"
        R"("LevelDisplayName":"Warning","Message":"Display driver nvlddmkm stopped."})";
    std::string const power = R"({"TimeCreated":"\/Date(1740830400000)\/","ProviderName":)"
                              R"("Microsoft-Windows-Kernel-Power","Id":41,"LevelDisplayName":"Critical",)"
                              R"("Message":null})";
    struct Case {
        std::string output;
        std::vector<std::string> providers; // in the order read
    };
    Case const cases[] = {
        {"", {}},
        {"\r\n", {}}, // what Wine's stub can leave
        {"null\r\n", {}},
        {"[]\r\n", {}},
        {display + "\r\n", {"Display"}}, // a single object, as ConvertTo-Json prints one pipeline object
        {"[" + display + "]\r\n", {"Display"}},
        {"[" + display + "," + power + "]\r\n", {"Display", "Microsoft-Windows-Kernel-Power"}},
    };
    for (Case const& c : cases) {
        auto events = bellmark::ParseEventLogOutput(c.output, clock);
        ASSERT_TRUE(events) << c.output << ": " << events.error().Message();
        std::vector<std::string> providers;
        for (models::EventLogEntry const& event : *events)
            providers.push_back(event.provider);
        EXPECT_EQ(providers, c.providers) << c.output;
    }

    auto both = bellmark::ParseEventLogOutput("[" + display + "," + power + "]", clock);
    ASSERT_TRUE(both);
    EXPECT_EQ(core::FormatRfc3339((*both)[0].timeCreated), "2025-03-01T14:00:01.25+02:00");
    EXPECT_EQ((*both)[0].eventId, 4101);
    EXPECT_EQ((*both)[0].level, "Warning");
    EXPECT_EQ((*both)[0].message, "Display driver nvlddmkm stopped.");
    EXPECT_EQ((*both)[0].category, "DisplayDriver");
    EXPECT_EQ((*both)[1].message, ""); // Windows prints null when a provider's message text is missing
    EXPECT_EQ((*both)[1].category, "KernelPower");
}

TEST(EventLogOutput, AnythingElseIsAnErrorAndNoPartialList) {
    KyivLikeClock clock;
    std::pair<std::string, std::string> const cases[] = {
        // Cut off by a killed run or a full pipe.
        {R"([{"TimeCreated":"\/Date(1740830401250)\/","Id":4101},{"Id":4)", "invalid JSON"},
        // The first event is fine; the second must not leave the first behind as a partial answer.
        {R"([{"Id":4101},{"Id":"4101"}])", "item 2: Id: expected a whole number"},
        {R"([{"Id":41.5}])", "item 1: Id: expected a whole number"},
        {R"([{"Message":["a"]}])", "item 1: Message: expected a text"},
        {R"([17])", "item 1: expected an object"},
        // A single object that is not an event reports why the output is not a list.
        {R"({"Id":"41"})", "expected a list"},
        {R"("No events were found that match the specified selection criteria.")", "expected a list"},
        {"Der Vorgang wurde erfolgreich beendet.\r\n", "invalid JSON"},
        {std::string("[{\"Message\":\"caf\xe9\"}]"), "invalid JSON"}, // a console code page byte, not UTF-8
    };
    for (auto const& [output, why] : cases) {
        auto events = bellmark::ParseEventLogOutput(output, clock);
        ASSERT_FALSE(events) << output;
        EXPECT_EQ(events.error().Message(), "invalid event log response: " + why) << output;
    }
}

TEST(EventTime, TheThreeFormsFirstMatchWinsAndAnythingElseIsTheZeroTime) {
    KyivLikeClock clock;
    std::pair<char const*, char const*> const cases[] = {
        // Milliseconds since 1970 in local time, at the offset of that instant; a printed offset is ignored.
        {"/Date(1740830405123)/", "2025-03-01T14:00:05.123+02:00"},
        {"/Date(1740830405123+0100)/", "2025-03-01T14:00:05.123+02:00"},
        {"/Date(1740830405123-0500)/", "2025-03-01T14:00:05.123+02:00"},
        {"/Date(1751371200000)/", "2025-07-01T15:00:00+03:00"},
        {"/Date(0)/", "1970-01-01T02:00:00+02:00"},
        // RFC 3339 keeps its own offset.
        {"2025-03-01T14:05:09.1234567+01:00", "2025-03-01T14:05:09.1234567+01:00"},
        {"2025-03-01T12:00:05Z", "2025-03-01T12:00:05Z"},
        // No offset: UTC.
        {"2025-03-01T12:00:05", "2025-03-01T12:00:05Z"},
        {"2025-03-01T12:00:05.5", "2025-03-01T12:00:05.5Z"},
        // Everything else.
        {"", "0001-01-01T00:00:00Z"},
        {"/Date()/", "0001-01-01T00:00:00Z"},
        {"/Date(-5)/", "0001-01-01T00:00:00Z"},
        {"/Date(12ab)/", "0001-01-01T00:00:00Z"},
        {"/Date(1740830405123+01x0)/", "0001-01-01T00:00:00Z"},
        {"/Date(99999999999999999999)/", "0001-01-01T00:00:00Z"},
        {"2025-03-01", "0001-01-01T00:00:00Z"},
        {"2025-03-01T12:00:05+01:00 ", "0001-01-01T00:00:00Z"},
        {"Saturday, March 1, 2025 2:00:05 PM", "0001-01-01T00:00:00Z"},
    };
    for (auto const& [text, expected] : cases)
        EXPECT_EQ(core::FormatRfc3339(bellmark::ParseEventTime(text, clock)), expected) << text;
}

TEST(EventCategory, ByEventId) {
    std::pair<std::int64_t, char const*> const cases[] = {
        {16, "System"},          {17, "HardwareWHEA"}, {18, "HardwareWHEA"}, {19, "HardwareWHEA"},
        {20, "HardwareWHEA"},    {21, "System"},       {41, "KernelPower"},  {47, "System"},
        {999, "System"},         {1000, "AppError"},   {1001, "System"},     {1002, "AppHang"},
        {4101, "DisplayDriver"}, {0, "System"},        {-41, "System"},
    };
    for (auto const& [id, category] : cases)
        EXPECT_EQ(bellmark::EventCategory(id), category) << id;
}

TEST(EventWindowScript, CarriesOnlyUtcTimesInWholeSecondsAndTheLimits) {
    // A local start with a fraction: the script gets UTC, and the fraction is cut, not rounded.
    std::string const script = bellmark::EventWindowScript(At("2025-03-01T14:00:00.9+02:00"),
                                                           At("2025-03-01T14:05:00.999999999+02:00"));
    EXPECT_NE(script.find("$start = [datetime]::Parse('2025-03-01T12:00:00Z').ToLocalTime();"),
              std::string::npos);
    EXPECT_NE(script.find("$end = [datetime]::Parse('2025-03-01T12:05:00Z').ToLocalTime();"),
              std::string::npos);
    EXPECT_NE(script.find("Id = 4101, 41; StartTime = $start; EndTime = $end }; Max = 20 }"),
              std::string::npos);
    EXPECT_NE(script.find("Id = 1002, 1000; StartTime = $start; EndTime = $end }; Max = 20 }"),
              std::string::npos);
    EXPECT_NE(
        script.find("ProviderName = 'Microsoft-Windows-WHEA-Logger'; StartTime = $start; EndTime = $end }; "
                    "Max = 15 }"),
        std::string::npos);
    EXPECT_EQ(script.find('%'), std::string::npos) << "a placeholder was left unfilled";
    // One line, without double quotes: it must survive the command line as a single argument.
    EXPECT_EQ(script.find_first_of("\"\r\n"), std::string::npos);
}

class EventLogQuery : public ::testing::Test {
protected:
    core::Result<std::vector<models::EventLogEntry>> Query(std::chrono::milliseconds timeout = 30s) {
        auto& p = pc.Platform();
        return bellmark::EventLog(p.runner, p.environment, p.clock, timeout)
            .QueryEventWindow(At("2025-03-01T14:00:00+02:00"), At("2025-03-01T14:01:00+02:00"));
    }

    ManualClock clock{kStart, 7200};
    TestPc pc{&clock};
};

TEST_F(EventLogQuery, RunsPowerShellByFullPathAndReadsItsAnswer) {
    pc.Builder()
        .Event(SimEvent{"System", "Display", 4101, "Warning", kStart + 30 * kSecond,
                        "Display driver nvlddmkm stopped responding and has successfully recovered."})
        .Event(SimEvent{"Application", "Application Error", 1000, "Error", kStart + 10 * kSecond,
                        "Faulting application name: r5apex.exe, version: 1.0.0.1"});
    auto events = Query();
    ASSERT_TRUE(events) << events.error().Message();
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ((*events)[0],
              (models::EventLogEntry{At("2025-03-01T14:00:30+02:00"), "Display", 4101, "Warning",
                                     "Display driver nvlddmkm stopped responding and has "
                                     "successfully recovered.",
                                     "DisplayDriver"}));
    EXPECT_EQ((*events)[1].provider, "Application Error");
    EXPECT_EQ((*events)[1].category, "AppError");

    // Started by absolute path, never by bare name, with the script as one argument.
    auto const calls = pc.Sim().Runner().Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].program, R"(C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe)");
    EXPECT_EQ(pc.ToolCalls(), (ToolCallList{{"powershell", "-NoProfile", "-NonInteractive", "-Command",
                                             bellmark::EventWindowScript(At("2025-03-01T12:00:00Z"),
                                                                         At("2025-03-01T12:01:00Z"))}}));
}

TEST_F(EventLogQuery, FailedKilledOrGarbledRunsAreErrorsAndAStubIsNoEvents) {
    pc.Builder().Event(SimEvent{"System", "Microsoft-Windows-Kernel-Power", 41, "Critical", kStart + kSecond,
                                "The system has rebooted without cleanly shutting down first."});
    struct Case {
        char const* tool;
        ToolMode mode;
        char const* error; // nullptr: no events, no error
    };
    Case const cases[] = {
        {"powershell", ToolMode::Fail, "failed querying event log: exit status 1"},
        {"powershell", ToolMode::Garbled, "invalid event log response: invalid JSON"},
        {"powershell", ToolMode::Hang,
         "failed querying event log: powershell.exe timed out after 100 ms and was stopped"},
        {"powershell", ToolMode::Missing,
         "failed querying event log: start powershell.exe: The system cannot find the file specified"},
        {"powershell", ToolMode::Stub, nullptr},
        // The script's own mode wins over the tool's.
        {"powershell.events", ToolMode::Fail, "failed querying event log: exit status 1"},
        {"powershell.events", ToolMode::Hang,
         "failed querying event log: powershell.exe timed out after 100 ms and was stopped"},
    };
    for (Case const& c : cases) {
        pc.Builder().Tool(c.tool, c.mode);
        auto events = Query(100ms);
        pc.Builder().Tool(c.tool, ToolMode::Ok);
        if (c.error == nullptr) {
            ASSERT_TRUE(events) << c.tool << " " << platform::sim::ToolModeName(c.mode);
            EXPECT_TRUE(events->empty());
        } else {
            ASSERT_FALSE(events) << c.tool << " " << platform::sim::ToolModeName(c.mode);
            EXPECT_EQ(events.error().Message(), c.error);
        }
    }
    // Back to normal, the event is there.
    auto events = Query();
    ASSERT_TRUE(events);
    EXPECT_EQ(events->size(), 1u);
}

TEST_F(EventLogQuery, AWindowEndingBeforeItStartsIsRefusedWithoutRunningAnything) {
    auto& p = pc.Platform();
    auto events = bellmark::EventLog(p.runner, p.environment, p.clock)
                      .QueryEventWindow(At("2025-03-01T12:00:01Z"), At("2025-03-01T12:00:00Z"));
    ASSERT_FALSE(events);
    EXPECT_EQ(events.error().Message(), "invalid event time window");
    EXPECT_TRUE(pc.ToolCalls().empty());
}

} // namespace
