// The incident coordinator on a small simulated PC: a capture from its start through the window, the
// evidence query and the saved file to the history entry; refusals; failures that still end the capture;
// and shutdown in the middle of one. The window is held open by the test, never slept through.
#include "bellmark/coordinator.h"
#include "bellmark/eventlog.h"
#include "core/codec.h"
#include "core/json.h"
#include "history/ledger.h"
#include "platform/sim/clock.h"
#include "support/printers.h"
#include "support/test_pc.h"

#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <optional>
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
constexpr char kIncidents[] = R"(C:\Users\Ann\AppData\Local\Kelmira\Incidents\)";
constexpr char kDisclaimer[] =
    "This capture queries selected Windows System and Application events. It does not "
    "measure FPS, frame times, or input latency.";

core::Timestamp At(char const* text) {
    auto parsed = core::ParseRfc3339(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : core::Timestamp();
}

// Holds each capture inside its window until the test opens the gate; a stop request (shutdown) ends the
// wait as well.
class WindowGate {
public:
    bellmark::WindowWait Waiter() {
        return [this](std::chrono::seconds window, std::stop_token stop) {
            std::unique_lock lock(m_mutex);
            m_windows.push_back(window);
            m_changed.notify_all();
            return m_changed.wait(lock, stop, [this] { return m_open; });
        };
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Blocks until `count` captures have entered their window.
    void WaitForEntries(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_windows.size() >= count; });
    }
    std::vector<std::chrono::seconds> Windows() {
        std::lock_guard lock(m_mutex);
        return m_windows;
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_open = false;
    std::vector<std::chrono::seconds> m_windows;
};

class CoordinatorTest : public ::testing::Test {
protected:
    CoordinatorTest() {
        auto& p = pc.Platform();
        auto opened = history::Ledger::Open(p.files, p.crypto, p.clock, p.environment);
        EXPECT_TRUE(opened) << (opened ? "" : opened.error().Message());
        if (opened)
            ledger = std::move(*opened);
    }

    bellmark::Collaborators Standard(std::chrono::milliseconds queryTimeout = bellmark::kEventQueryTimeout) {
        auto collaborators = bellmark::StandardCollaborators(pc.Platform(), ledger.get(), queryTimeout);
        collaborators.waitWindow = gate.Waiter();
        return collaborators;
    }

    // The incident file, decoded; nothing when it was not written.
    std::optional<models::BellmarkIncident> SavedFile(std::string const& id) {
        auto text = pc.Platform().files.ReadFile(kIncidents + id + ".json");
        if (!text)
            return std::nullopt;
        auto json = core::ParseJson(*text);
        EXPECT_TRUE(json) << *text;
        auto incident = json ? core::JsonCodec<models::BellmarkIncident>::Decode(*json)
                             : core::Result<models::BellmarkIncident>(json.error());
        EXPECT_TRUE(incident) << *text;
        return incident ? std::optional(*incident) : std::nullopt;
    }

    std::vector<models::ActionHistoryEntry> History() {
        auto listed = ledger->List();
        EXPECT_TRUE(listed);
        return listed && listed->has_value() ? **listed : std::vector<models::ActionHistoryEntry>{};
    }

    ManualClock clock{kStart, 7200};
    TestPc pc{&clock};
    std::unique_ptr<history::Ledger> ledger;
    WindowGate gate;
};

TEST_F(CoordinatorTest, ACaptureRecordsItsWindowThenSavesTheEvidenceAndItsHistory) {
    bellmark::Coordinator coordinator(clock, Standard());
    EXPECT_EQ(core::JsonCodec<std::optional<models::BellmarkIncident>>::Encode(coordinator.LatestIncident()),
              core::Json(nullptr));
    pc.Builder().Event(
        SimEvent{"System", "Display", 4101, "Warning", kStart - kSecond, "Before the capture."});

    auto started = coordinator.StartBellmarkCapture(5, "Apex Legends");
    ASSERT_TRUE(started) << started.error().Message();
    // The page's copy while recording: an empty summary list, never null.
    EXPECT_EQ(
        core::DumpJson(core::JsonCodec<models::BellmarkIncident>::Encode(*started)),
        R"({"id":"incident_1740830400","timestamp":"2025-03-01T14:00:00+02:00",)"
        R"("trigger":"User-Triggered Incident Capture","durationSeconds":5,"gameOrProcess":"Apex Legends",)"
        R"("eventLogSummary":[],"status":"Recording"})");
    EXPECT_TRUE(coordinator.IsRecordingActive());
    EXPECT_EQ(coordinator.LatestIncident(), *started);

    // What Windows logs while the user reproduces the problem: three selected events inside the window
    // (its last second included), one after it and one of a kind the capture does not look for.
    gate.WaitForEntries(1);
    pc.Builder()
        .Event(SimEvent{"System", "Display", 4101, "Warning", kStart + kSecond + kSecond / 4,
                        "Display driver nvlddmkm stopped responding and has successfully recovered."})
        .Event(SimEvent{"System", "Service Control Manager", 7036, "Information", kStart + 2 * kSecond,
                        "The Windows Update service entered the stopped state."})
        .Event(SimEvent{"Application", "Application Error", 1000, "Error", kStart + 3 * kSecond,
                        "Faulting application name: r5apex.exe, version: 1.0.0.1"})
        .Event(SimEvent{"System", "Microsoft-Windows-Kernel-Power", 41, "Critical", kStart + 5 * kSecond,
                        "The system has rebooted without cleanly shutting down first."})
        .Event(SimEvent{"Application", "Application Hang", 1002, "Error", kStart + 6 * kSecond, "After it."});
    EXPECT_TRUE(coordinator.IsRecordingActive());
    gate.Open();
    coordinator.WaitForCaptureEnd();

    EXPECT_FALSE(coordinator.IsRecordingActive());
    auto finished = coordinator.LatestIncident();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->status, "Completed");
    EXPECT_EQ(
        finished->eventLogSummary,
        (std::vector<std::string>{
            kDisclaimer,
            "Found 3 matching event records in the capture window. A matching event does not by itself "
            "identify the cause.",
            "2025-03-01T14:00:05+02:00 · Microsoft-Windows-Kernel-Power · Event 41: The system has rebooted "
            "without cleanly shutting down first.",
            "2025-03-01T14:00:03+02:00 · Application Error · Event 1000: Faulting application name: "
            "r5apex.exe, version: 1.0.0.1",
            "2025-03-01T14:00:01+02:00 · Display · Event 4101: Display driver nvlddmkm stopped responding "
            "and has successfully recovered.",
        }));
    EXPECT_EQ(gate.Windows(), (std::vector<std::chrono::seconds>{5s}));
    // One query, for exactly the window.
    EXPECT_EQ(pc.ToolCalls(), (ToolCallList{{"powershell", "-NoProfile", "-NonInteractive", "-Command",
                                             bellmark::EventWindowScript(At("2025-03-01T12:00:00Z"),
                                                                         At("2025-03-01T12:00:05Z"))}}));

    // The file: the finished incident, two-space indented, keys in record order.
    auto text = pc.Platform().files.ReadFile(std::string(kIncidents) + "incident_1740830400.json");
    ASSERT_TRUE(text) << text.error().text;
    EXPECT_TRUE(text->starts_with("{\n  \"id\": \"incident_1740830400\",\n  \"timestamp\": "
                                  "\"2025-03-01T14:00:00+02:00\",\n"))
        << *text;
    EXPECT_EQ(SavedFile("incident_1740830400"), finished);

    auto const history = History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].id, "incident_1740830400");
    EXPECT_EQ(history[0].actionType, "BELLMARK_CAPTURE");
    EXPECT_EQ(history[0].summary, "Bellmark incident recording started (5s) for Apex Legends");
    EXPECT_EQ(history[0].details,
              "Routine scans automatically paused and crash dumps protected during recording.");
    EXPECT_FALSE(history[0].canRollback);
    EXPECT_FALSE(history[0].rolledBack);
}

TEST_F(CoordinatorTest, WhileTheEvidenceIsAnalysedTheCaptureStillRecords) {
    std::latch queryRunning(1);
    std::latch queryMayFinish(1);
    std::vector<std::pair<core::Timestamp, core::Timestamp>> windows;
    std::vector<models::BellmarkIncident> saved;
    bellmark::Collaborators collaborators;
    collaborators.waitWindow = [](std::chrono::seconds, std::stop_token) {
        return true;
    };
    collaborators.queryEvents = [&](core::Timestamp start, core::Timestamp end, std::stop_token) {
        windows.emplace_back(start, end);
        queryRunning.count_down();
        queryMayFinish.wait();
        return core::Result<std::vector<models::EventLogEntry>>(std::vector<models::EventLogEntry>{});
    };
    collaborators.saveIncident = [&](models::BellmarkIncident const& incident) {
        saved.push_back(incident);
        return core::Result<void>();
    };
    bellmark::Coordinator coordinator(clock, collaborators);

    auto started = coordinator.StartIncidentCapture(7, "");
    ASSERT_TRUE(started);
    queryRunning.wait();
    EXPECT_TRUE(coordinator.IsRecordingActive());
    EXPECT_EQ(coordinator.LatestIncident()->status, "Analyzing");
    queryMayFinish.count_down();
    coordinator.WaitForCaptureEnd();

    // No matching event: exactly the two fixed lines.
    auto finished = coordinator.LatestIncident();
    EXPECT_EQ(finished->status, "Completed");
    EXPECT_EQ(
        finished->eventLogSummary,
        (std::vector<std::string>{kDisclaimer, "Found 0 matching event records in the capture window. A "
                                               "matching event does not by itself identify the cause."}));
    EXPECT_EQ(saved, (std::vector<models::BellmarkIncident>{*finished}));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(core::FormatRfc3339(windows[0].first), "2025-03-01T14:00:00+02:00");
    EXPECT_EQ(core::FormatRfc3339(windows[0].second), "2025-03-01T14:00:07+02:00");
}

TEST_F(CoordinatorTest, RefusalsLeaveTheActiveIncidentAsItWas) {
    bellmark::Coordinator coordinator(clock, Standard());
    std::string const twoHundred(200, 'x');
    struct Refusal {
        std::int64_t seconds;
        std::string description;
        char const* error;
    };
    std::vector<Refusal> const refusals = {
        {4, "", "capture duration must be between 5 and 300 seconds"},
        {301, "", "capture duration must be between 5 and 300 seconds"},
        // Only the facade's start turns 0 into 60.
        {0, "", "capture duration must be between 5 and 300 seconds"},
        {5, twoHundred + "x", "incident description is limited to 200 characters"},
        {5, " \t" + twoHundred + "x\r\n", "incident description is limited to 200 characters"},
    };
    auto expectRefused = [&](char const* when) {
        for (Refusal const& refusal : refusals) {
            auto refused = coordinator.StartIncidentCapture(refusal.seconds, refusal.description);
            ASSERT_FALSE(refused) << when << ": " << refusal.seconds << " " << refusal.description;
            EXPECT_EQ(refused.error().Message(), refusal.error) << when;
        }
    };
    expectRefused("before any capture");
    EXPECT_EQ(coordinator.LatestIncident(), std::nullopt);
    EXPECT_FALSE(coordinator.IsRecordingActive());

    // 200 characters once trimmed, stored untrimmed; the longest window.
    auto first = coordinator.StartIncidentCapture(300, "  " + twoHundred + "  ");
    ASSERT_TRUE(first) << first.error().Message();
    EXPECT_EQ(first->gameOrProcess, "  " + twoHundred + "  ");
    auto second = coordinator.StartIncidentCapture(5, "another");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().Message(), "a diagnostic recording session is already active");
    expectRefused("while recording");
    EXPECT_EQ(coordinator.LatestIncident(), *first);
    EXPECT_TRUE(coordinator.IsRecordingActive());

    gate.Open();
    coordinator.WaitForCaptureEnd();
    // Characters, not bytes: 200 accented letters take 400 bytes. The next capture replaces the last.
    clock.Advance(301s);
    std::string accented;
    for (int i = 0; i < 200; ++i)
        accented += "é";
    auto third = coordinator.StartIncidentCapture(5, accented);
    ASSERT_TRUE(third) << third.error().Message();
    coordinator.WaitForCaptureEnd();
    EXPECT_EQ(coordinator.LatestIncident()->id, "incident_1740830701");
    EXPECT_EQ(gate.Windows(), (std::vector<std::chrono::seconds>{300s, 5s}));
    EXPECT_TRUE(History().empty()); // the coordinator's own start records no history
}

TEST_F(CoordinatorTest, TheFacadeStartTurnsNoDurationIntoSixtySecondsAndRecordsHistory) {
    gate.Open();
    bellmark::Coordinator coordinator(clock, Standard());
    auto first = coordinator.StartBellmarkCapture(0, "");
    ASSERT_TRUE(first) << first.error().Message();
    EXPECT_EQ(first->durationSeconds, 60);
    coordinator.WaitForCaptureEnd();
    clock.Advance(100s);
    auto second = coordinator.StartBellmarkCapture(-5, "Valorant");
    ASSERT_TRUE(second) << second.error().Message();
    EXPECT_EQ(second->durationSeconds, 60);
    coordinator.WaitForCaptureEnd();

    auto refused = coordinator.StartBellmarkCapture(301, "Valorant");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Message(), "capture duration must be between 5 and 300 seconds");

    EXPECT_EQ(gate.Windows(), (std::vector<std::chrono::seconds>{60s, 60s}));
    auto const history = History(); // newest first; nothing for the refusal
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].id, "incident_1740830500");
    EXPECT_EQ(history[0].summary, "Bellmark incident recording started (60s) for Valorant");
    EXPECT_EQ(history[1].id, "incident_1740830400");
    EXPECT_EQ(history[1].summary, "Bellmark incident recording started (60s) for ");
}

TEST_F(CoordinatorTest, EvidenceThatCannotBeReadEndsTheCaptureAsFailedAndIsSaved) {
    gate.Open();
    // The query is killed after 100 ms instead of 30 s, so the hung run does not slow the test down.
    bellmark::Coordinator coordinator(clock, Standard(100ms));
    std::pair<ToolMode, char const*> const cases[] = {
        {ToolMode::Hang, "failed querying event log: powershell.exe timed out after 100 ms and was stopped"},
        {ToolMode::Fail, "failed querying event log: exit status 1"},
        {ToolMode::Garbled, "invalid event log response: invalid JSON"},
    };
    for (auto const& [mode, error] : cases) {
        pc.Builder()
            .Tool("powershell", mode)
            .Event(SimEvent{"System", "Microsoft-Windows-Kernel-Power", 41, "Critical",
                            clock.NowUnixNanos() + kSecond,
                            "The system has rebooted without cleanly shutting down first."});
        auto started = coordinator.StartIncidentCapture(5, "freeze");
        ASSERT_TRUE(started) << started.error().Message();
        coordinator.WaitForCaptureEnd();

        EXPECT_FALSE(coordinator.IsRecordingActive());
        auto finished = coordinator.LatestIncident();
        EXPECT_EQ(finished->status, "Failed") << error;
        EXPECT_EQ(
            finished->eventLogSummary,
            (std::vector<std::string>{kDisclaimer, std::string("Could not read event evidence: ") + error}));
        EXPECT_EQ(SavedFile(started->id), finished);
        clock.Advance(60s);
    }
}

TEST_F(CoordinatorTest, ASaveFailureKeepsTheEvidenceVisibleInMemory) {
    // A file where the Incidents folder belongs.
    pc.Builder().TextFile(R"(C:\Users\Ann\AppData\Local\Kelmira\Incidents)", "in the way");
    gate.Open();
    bellmark::Coordinator coordinator(clock, Standard());
    ASSERT_TRUE(coordinator.StartIncidentCapture(5, "crash"));
    coordinator.WaitForCaptureEnd();

    auto finished = coordinator.LatestIncident();
    EXPECT_EQ(finished->status, "SaveFailed");
    ASSERT_EQ(finished->eventLogSummary.size(), 3u);
    EXPECT_EQ(finished->eventLogSummary[1],
              "Found 0 matching event records in the capture window. A matching "
              "event does not by itself identify the cause.");
    EXPECT_EQ(finished->eventLogSummary[2],
              R"(Evidence is visible here but could not be saved: create folder )"
              R"(C:\Users\Ann\AppData\Local\Kelmira\Incidents: )"
              "Cannot create a file when that file already exists");
    EXPECT_FALSE(coordinator.IsRecordingActive());
}

TEST_F(CoordinatorTest, WithoutAHistoryLedgerTheCaptureStillRuns) {
    auto collaborators = bellmark::StandardCollaborators(pc.Platform(), nullptr);
    collaborators.waitWindow = gate.Waiter();
    gate.Open();
    bellmark::Coordinator coordinator(clock, collaborators);
    ASSERT_TRUE(coordinator.StartBellmarkCapture(5, "stutter"));
    coordinator.WaitForCaptureEnd();
    EXPECT_EQ(coordinator.LatestIncident()->status, "Completed");
    EXPECT_TRUE(SavedFile("incident_1740830400"));
    EXPECT_TRUE(History().empty());
}

TEST_F(CoordinatorTest, ShutdownInTheWindowLosesTheCaptureAndLaterStartsWork) {
    bellmark::Coordinator coordinator(clock, Standard());
    ASSERT_TRUE(coordinator.StartIncidentCapture(5, "freeze"));
    gate.WaitForEntries(1);
    coordinator.Shutdown();

    EXPECT_FALSE(coordinator.IsRecordingActive());
    EXPECT_EQ(coordinator.LatestIncident()->status, "Recording");
    EXPECT_TRUE(pc.ToolCalls().empty());
    EXPECT_FALSE(SavedFile("incident_1740830400"));

    gate.Open();
    clock.Advance(10s);
    ASSERT_TRUE(coordinator.StartIncidentCapture(5, "again"));
    coordinator.WaitForCaptureEnd();
    EXPECT_EQ(coordinator.LatestIncident()->status, "Completed");
}

TEST_F(CoordinatorTest, ShutdownKillsAHungQueryInsteadOfWaitingForItsTimeOut) {
    pc.Builder().Tool("powershell", ToolMode::Hang);
    gate.Open();
    auto collaborators = Standard(); // the full 30 s time-out
    std::latch queryRunning(1);
    std::optional<core::Error> queryError; // written by the capture's thread, read after it was joined
    collaborators.queryEvents = [&, query = collaborators.queryEvents](
                                    core::Timestamp start, core::Timestamp end, std::stop_token stop) {
        queryRunning.count_down();
        auto events = query(start, end, stop);
        if (!events)
            queryError = events.error();
        return events;
    };
    bellmark::Coordinator coordinator(clock, collaborators);
    ASSERT_TRUE(coordinator.StartIncidentCapture(5, "freeze"));
    queryRunning.wait();
    coordinator.Shutdown();

    ASSERT_TRUE(queryError);
    EXPECT_EQ(queryError->Message(), "failed querying event log: powershell.exe was cancelled");
    EXPECT_FALSE(coordinator.IsRecordingActive());
    EXPECT_EQ(coordinator.LatestIncident()->status, "Analyzing");
    EXPECT_FALSE(SavedFile("incident_1740830400"));
}

TEST_F(CoordinatorTest, TheRealWindowWaitEndsAtShutdown) {
    // The production wiring waits out the whole window; a 300-second capture must not hold up shutdown,
    // nor may the destructor of a coordinator that is still recording.
    {
        bellmark::Coordinator coordinator(pc.Platform(), ledger.get());
        ASSERT_TRUE(coordinator.StartBellmarkCapture(300, "long"));
        EXPECT_TRUE(coordinator.IsRecordingActive());
        coordinator.Shutdown();
        EXPECT_FALSE(coordinator.IsRecordingActive());
        ASSERT_TRUE(coordinator.StartBellmarkCapture(300, "left running"));
    }
    EXPECT_TRUE(pc.ToolCalls().empty());
    EXPECT_EQ(History().size(), 2u);
}

TEST(GuidedVerification, AlwaysInconclusiveAndNothingToRestore) {
    auto const result = bellmark::EvaluateGuidedChange("Disabled fullscreen optimizations");
    EXPECT_EQ(core::DumpJson(core::JsonCodec<models::GuidedVerificationResult>::Encode(result)),
              R"({"changeApplied":"Disabled fullscreen optimizations","baselineConditions":"",)"
              R"("retestConditions":"","status":"Inconclusive","verdictSummary":"Event records alone cannot )"
              R"(establish a performance improvement. Reproduce the same workload and compare independently )"
              R"(measured frame times or latency. This result does not verify that a setting was changed.",)"
              R"("recommendRollback":false})");
    auto restored = bellmark::RestoreGuidedChange("incident_1740830400");
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().Message(),
              "this diagnostic note does not contain a reversible change; restore the "
              "setting from its original control");
}

} // namespace
