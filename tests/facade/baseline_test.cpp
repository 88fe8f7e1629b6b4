// Baselines and "what changed" through the operation table on small simulated PCs: saving, listing (with
// damaged files planted among them), the comparison's categories and leads, and refusing to compare with a
// reading that could not be made.
#include "app/composition.h"
#include "baseline/changes.h"
#include "baseline/manager.h"
#include "core/codec.h"
#include "models/baseline.h"
#include "models/history.h"
#include "platform/sim/builder.h"
#include "platform/sim/clock.h"
#include "support/args.h"
#include "support/test_pc.h"

#include <optional>
#include <set>

#include <gtest/gtest.h>

namespace {

using platform::Hive;
using platform::RegValue;

constexpr char kUninstall[] = R"(Software\Microsoft\Windows\CurrentVersion\Uninstall\)";
constexpr char kRun[] = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr char kFolder[] = R"(C:\Users\Ann\AppData\Local\Kelmira\Baselines)";
// Converts the clock's default start from nanoseconds to whole seconds, because baseline ids are
// "baseline_" plus Unix seconds; DefaultBaselineLabel takes nanoseconds, so the label test
// multiplies back by 1'000'000'000.
constexpr std::int64_t kStartSeconds = platform::sim::ManualClock::kDefaultStart / 1'000'000'000;

// Every app gets the same publisher, because matching ignores the publisher; a case that needs
// one, like the fixture's Steam, sets it through the registry instead.
models::InstalledApp App(std::string name, std::string version) {
    models::InstalledApp app;
    app.name = std::move(name);
    app.version = std::move(version);
    app.publisher = "Vendor";
    return app;
}

// The id is copied before the name takes the string by move; swapping these two lines would leave
// id holding a moved-from string.
models::StartupEntry Startup(std::string id, bool enabled) {
    models::StartupEntry entry;
    entry.id = id;
    entry.name = std::move(id);
    entry.enabled = enabled;
    return entry;
}

// Collects names from an optional list, so a null list and a missing list both come back empty.
// The check on a present list enforces the rule that the comparison never emits an empty array, so
// null is the only way "nothing" is reported.
template <typename T>
std::vector<std::string> Names(std::optional<std::vector<T>> const& list) {
    std::vector<std::string> names;
    if (list) {
        EXPECT_FALSE(list->empty()) << "an empty list is written as null";
        for (auto const& item : *list)
            names.push_back(item.name);
    }
    return names;
}

// Flattens each lead to "category: summary" so a case can list expected leads as plain strings in
// order; absent leads give an empty vector.
std::vector<std::string> Categories(models::BaselineDelta const& delta) {
    std::vector<std::string> categories;
    for (auto const& lead : delta.investigationLeads.value_or(std::vector<models::InvestigationLead>{}))
        categories.push_back(lead.category + ": " + lead.summary);
    return categories;
}

// Calls CompareWithCurrent directly with hand-built snapshots, without the operation table or any
// files, so each row isolates one matching rule.
TEST(BaselineComparison, ReportsEachCategoryAsTheMatchingRulesSay) {
    using Apps = std::vector<models::InstalledApp>;
    using Entries = std::vector<models::StartupEntry>;
    using Texts = std::vector<std::string>;
    // Baseline lists are optional: nullopt means "not captured", which differs from an empty list.
    // The current lists are plain vectors because the comparison is always given a fresh reading.
    struct Case {
        char const* what;
        std::optional<Apps> baselineApps;
        Apps currentApps;
        std::optional<Entries> baselineStartup;
        Entries currentStartup;
        // Expected outputs: names per category, "name old -> new" rows, leads as "category:
        // summary", and the notCaptured field names in the order the comparison reports them.
        Texts installed, removed, updated, added, dropped, leads, notCaptured;
    };
    // Some rows pin subtle rules. A version going to or from "" is not an update. Names match
    // case-insensitively, and the last duplicate stands for the name. Two identical side-by-side
    // versions count as unchanged. A startup entry that only switches off keeps its id and is not
    // reported.
    Case const cases[] = {
        {"nothing changed",
         Apps{App("Steam", "2.10")},
         {App("Steam", "2.10")},
         Entries{Startup("a", true)},
         {Startup("a", true)},
         {},
         {},
         {},
         {},
         {},
         {},
         {}},
        {"a version went from 1.0 to 1.1",
         Apps{App("Tool", "1.0")},
         {App("Tool", "1.1")},
         Entries{},
         {},
         {},
         {},
         {"Tool 1.0 -> 1.1"},
         {},
         {},
         {"Software: 1 applications updated to newer versions"},
         {}},
        {"a version appeared or vanished",
         Apps{App("A", ""), App("B", "3")},
         {App("A", "2"), App("B", "")},
         Entries{},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {}},
        {"matching ignores case and publisher",
         Apps{App("OBS Studio", "30")},
         {App("obs studio", "30")},
         Entries{},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {}},
        {"a renamed application is removed and installed",
         Apps{App("Discord PTB", "1")},
         {App("Discord", "1")},
         Entries{},
         {},
         {"Discord"},
         {"Discord PTB"},
         {},
         {},
         {},
         {},
         {}},
        {"the last of a repeated name stands for it",
         Apps{App("Dup", "1"), App("dup", "2")},
         {App("Dup", "2")},
         Entries{},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {}},
        {"two versions side by side, both still there, are unchanged",
         Apps{App("GameInput", "10.1.22621"), App("GameInput", "10.1.26100")},
         {App("GameInput", "10.1.22621"), App("GameInput", "10.1.26100")},
         Entries{},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {}},
        {"a new enabled entry leads, a new disabled one is silent",
         Apps{},
         {},
         Entries{Startup("old", true)},
         {Startup("new-on", true), Startup("new-off", false)},
         {},
         {},
         {},
         {"new-on"},
         {"old"},
         {"Startup: 1 new startup entries appeared since baseline"},
         {}},
        {"an entry switched off keeps its id",
         Apps{},
         {},
         Entries{Startup("x", true)},
         {Startup("x", false)},
         {},
         {},
         {},
         {},
         {},
         {},
         {}},
        {"lists not captured are not compared",
         std::nullopt,
         {App("Steam", "2")},
         std::nullopt,
         {Startup("s", true)},
         {},
         {},
         {},
         {},
         {},
         {},
         {"startupEntries", "installedApps"}},
        {"an empty captured list is compared",
         Apps{},
         {App("Steam", "2")},
         Entries{},
         {Startup("s", true)},
         {"Steam"},
         {},
         {},
         {"s"},
         {},
         {"Startup: 1 new startup entries appeared since baseline"},
         {}},
    };
    // Each case gets a fresh snapshot with only the two lists set; the id and label are not
    // checked here, and the label only names the row in failure output.
    for (auto const& c : cases) {
        models::BaselineSnapshot baseline;
        baseline.id = "baseline_1";
        baseline.label = c.what;
        baseline.installedApps = c.baselineApps;
        baseline.startupEntries = c.baselineStartup;
        // A default Timestamp is passed as the current date because no check in this table looks
        // at dates.
        auto const delta = baseline::Manager::CompareWithCurrent(baseline, c.currentApps, c.currentStartup,
                                                                 core::Timestamp());
        EXPECT_EQ(Names(delta.appsInstalled), c.installed) << c.what;
        EXPECT_EQ(Names(delta.appsRemoved), c.removed) << c.what;
        // Updated rows are rendered as one string each, so a case can state the expected name, old
        // and new version in a single entry.
        Texts updated;
        for (auto const& row : delta.appsUpdated.value_or(std::vector<models::AppUpdateDelta>{}))
            updated.push_back(row.name + " " + row.oldVersion + " -> " + row.newVersion);
        EXPECT_EQ(updated, c.updated) << c.what;
        EXPECT_EQ(Names(delta.newStartupItems), c.added) << c.what;
        EXPECT_EQ(Names(delta.removedStartup), c.dropped) << c.what;
        EXPECT_EQ(Categories(delta), c.leads) << c.what;
        EXPECT_EQ(delta.notCaptured, c.notCaptured) << c.what;
        // Neither snapshot has storage figures, so storage growth must stay unset in every row.
        EXPECT_FALSE(delta.storageGrowth) << c.what;
    }
}

// Checks the full text of both leads, including the fixed category, title and explanation, and
// that Startup comes before Software.
TEST(BaselineComparison, LeadsCarryTheirFixedTexts) {
    models::BaselineSnapshot baseline;
    baseline.installedApps = std::vector{App("Tool", "1.0")};
    // Captured but empty: both current entries are new, giving the count of 2 in the startup
    // summary.
    baseline.startupEntries.emplace();
    auto const delta = baseline::Manager::CompareWithCurrent(baseline, {App("Tool", "1.1")},
                                                             {Startup("a", true), Startup("b", true)}, {});
    ASSERT_TRUE(delta.investigationLeads);
    ASSERT_EQ(delta.investigationLeads->size(), 2U);
    EXPECT_EQ(delta.investigationLeads->at(0),
              (models::InvestigationLead{
                  "Startup", "2 new startup entries appeared since baseline", "Investigation Lead",
                  "Background applications starting at login consume memory and CPU during boot and idle. "
                  "Check if any align with when symptoms started."}));
    EXPECT_EQ(delta.investigationLeads->at(1),
              (models::InvestigationLead{
                  "Software", "1 applications updated to newer versions", "Investigation Lead",
                  "Software updates can introduce driver conflicts, new background services, or changed "
                  "settings. These are investigation leads, not confirmed causes."}));
}

// The offset is in seconds east of UTC and is added before formatting. For example, 12:00 UTC plus
// 5*3600+1800 gives 17:30; 10 hours before that start, at offset -5h, falls on the previous day at
// 21:00.
TEST(BaselineLabel, NamesTheLocalMonthDayAndTime) {
    struct Case {
        std::int64_t unixSeconds;
        int offset;
        char const* label;
    };
    for (auto const& c :
         {Case{kStartSeconds, 0, "Baseline Mar 01 12:00"},
          Case{kStartSeconds, 5 * 3600 + 1800, "Baseline Mar 01 17:30"},
          Case{kStartSeconds - 10 * 3600, -5 * 3600, "Baseline Feb 28 21:00"},
          Case{1709164799, 0, "Baseline Feb 28 23:59"}, // 2024 is a leap year
          Case{1709164800, 0, "Baseline Feb 29 00:00"}, Case{1735689599, 3600, "Baseline Jan 01 00:59"}}) {
        // The label function takes nanoseconds, so whole seconds are scaled up here.
        EXPECT_EQ(baseline::DefaultBaselineLabel(c.unixSeconds * 1'000'000'000, c.offset), c.label)
            << c.unixSeconds << " " << c.offset;
    }
}

// Each test drives the app through its operation table on a simulated PC. The registry is filled
// before the first Call, because the composition is built lazily from the PC's platform on the
// first operation.
class BaselineFacadeTest : public ::testing::Test {
protected:
    // Two uninstall entries and two Run values, so a fresh save captures 2 applications and 2
    // startup entries.
    BaselineFacadeTest()
        : pc(&clock) {
        App("Steam", "2.10.91.91", "Valve Corporation");
        App("Notepad++ (64-bit x64)", "8.6.9", "Notepad++ Team");
        pc.Builder()
            .Value(Hive::CurrentUser, kRun, "Steam", RegValue::String(R"("C:\Steam\steam.exe" -silent)"))
            .Value(Hive::CurrentUser, kRun, "Spotify",
                   RegValue::String(R"(C:\Spotify\Spotify.exe /minimized)"));
    }

    // Writes DisplayName, DisplayVersion and Publisher under a subkey named after the app. Calling
    // it again with the same name overwrites the version, which is how a test simulates an update.
    void App(std::string const& name, std::string const& version, std::string const& publisher) {
        pc.Builder()
            .Value(Hive::CurrentUser, kUninstall + name, "DisplayName", RegValue::String(name))
            .Value(Hive::CurrentUser, kUninstall + name, "DisplayVersion", RegValue::String(version))
            .Value(Hive::CurrentUser, kUninstall + name, "Publisher", RegValue::String(publisher));
    }
    // Builds the composition on first use, so registry changes made before that call are visible
    // to it.
    core::Result<core::Json> Call(std::string_view name, core::Json const& params) {
        if (!kelmira)
            kelmira.emplace(pc.Platform());
        return kelmira->Operations().Call(name, params);
    }
    // On a failed call or decode, it records a test failure and returns a default T, so the test
    // carries on and reports further mismatches.
    template <typename T>
    T CallAs(std::string_view name, core::Json const& params) {
        auto result = Call(name, params);
        EXPECT_TRUE(result) << name << ": " << result.error().Message();
        if (!result)
            return T{};
        auto decoded = core::JsonCodec<T>::Decode(*result);
        EXPECT_TRUE(decoded) << decoded.error().Message();
        return decoded ? *decoded : T{};
    }
    // Returns "(succeeded)" when the call works, so comparing against an expected error message
    // fails with a readable difference.
    std::string ErrorOf(std::string_view name, core::Json const& params) {
        auto result = Call(name, params);
        return result ? "(succeeded)" : result.error().Message();
    }
    models::BaselineSnapshot Create(std::string const& label) {
        return CallAs<models::BaselineSnapshot>("CreateBaseline", Args(label));
    }
    std::vector<models::BaselineSnapshot> List() {
        return CallAs<std::vector<models::BaselineSnapshot>>("ListBaselines", Args());
    }
    // Writes a file straight into the baselines folder, skipping CreateBaseline, so listing and
    // comparing meet files the app never wrote.
    void Plant(std::string const& name, std::string const& text) {
        pc.Builder().TextFile(std::string(kFolder) + "\\" + name, text);
    }

    // The second argument gives the +01:00 local offset seen in labels and dates. It must be
    // declared before pc, whose constructor receives &clock, because members are initialised in
    // declaration order.
    platform::sim::ManualClock clock{platform::sim::ManualClock::kDefaultStart, 3600};
    TestPc pc;
    // Kept optional so construction waits until the first Call.
    std::optional<app::Composition> kelmira;
};

TEST_F(BaselineFacadeTest, ComparingShowsExactlyWhatChangedSinceTheSave) {
    auto const saved = Create("Before the game");
    // The id is "baseline_" plus the clock's Unix seconds at the moment of the save.
    EXPECT_EQ(saved.id, "baseline_" + std::to_string(kStartSeconds));
    EXPECT_EQ(saved.osVersion, "Windows");
    ASSERT_TRUE(saved.installedApps && saved.startupEntries);
    EXPECT_EQ(saved.installedApps->size(), 2U);
    EXPECT_EQ(saved.startupEntries->size(), 2U);
    EXPECT_TRUE(saved.storageUsage.empty());

    // The history says what was captured.
    auto const history = CallAs<std::vector<models::ActionHistoryEntry>>("GetActionHistory", Args());
    // Only the save is recorded so far; nothing else has gone through an operation that records.
    ASSERT_EQ(history.size(), 1U);
    EXPECT_EQ(history[0].actionType, "BASELINE_CREATE");
    EXPECT_TRUE(history[0].id.starts_with("baseline_action_"));
    EXPECT_EQ(history[0].summary, "Saved system baseline: 'Before the game'");
    EXPECT_EQ(history[0].details, "Captured 2 installed applications and 2 startup entries");
    EXPECT_FALSE(history[0].canRollback);

    // Switch Spotify off through the page's toggle, remove Notepad++, update Steam, install a game.
    auto entries = CallAs<std::vector<models::StartupEntry>>("GetStartupEntries", Args());
    auto const spotify =
        std::find_if(entries.begin(), entries.end(), [](auto const& e) { return e.name == "Spotify"; });
    ASSERT_NE(spotify, entries.end());
    // The toggle goes through the operation table like the page's switch, rather than editing the
    // registry directly.
    ASSERT_TRUE(Call("ToggleStartupEntry", Args(*spotify, false)));
    // Deletes the whole uninstall subkey through the 64-bit registry view, so the app vanishes
    // from the next reading.
    auto const removed = pc.Platform().registry.DeleteTree(
        Hive::CurrentUser, std::string(kUninstall) + "Notepad++ (64-bit x64)", platform::RegView::Registry64);
    ASSERT_TRUE(removed) << removed.error().code << " " << removed.error().text;
    App("Steam", "2.10.91.92", "Valve Corporation");
    App("Hollow Knight", "1.5", "Team Cherry");
    pc.Builder().Value(Hive::CurrentUser, kRun, "Discord", RegValue::String(R"(C:\Discord\Update.exe)"));
    // Moves 26 hours on: the save was at 13:00 local on Mar 01, so the comparison is dated 15:00
    // on Mar 02, as checked below.
    clock.Advance(std::chrono::hours(26));

    auto const delta = CallAs<models::BaselineDelta>("CompareWithBaseline", Args(saved.id));
    EXPECT_EQ(delta.baselineId, saved.id);
    EXPECT_EQ(delta.baselineLabel, "Before the game");
    EXPECT_EQ(core::FormatRfc3339(delta.baselineDate), "2025-03-01T13:00:00+01:00");
    EXPECT_EQ(core::FormatRfc3339(delta.currentDate), "2025-03-02T15:00:00+01:00");
    EXPECT_EQ(Names(delta.appsInstalled), (std::vector<std::string>{"Hollow Knight"}));
    EXPECT_EQ(Names(delta.appsRemoved), (std::vector<std::string>{"Notepad++ (64-bit x64)"}));
    ASSERT_TRUE(delta.appsUpdated);
    EXPECT_EQ(*delta.appsUpdated, (std::vector<models::AppUpdateDelta>{
                                      {"Steam", "2.10.91.91", "2.10.91.92", "Valve Corporation"}}));
    // Switched off, Spotify keeps its id: it is neither removed nor new.
    EXPECT_EQ(Names(delta.newStartupItems), (std::vector<std::string>{"Discord"}));
    // Nothing was removed, and an empty list is reported as null rather than as an empty array.
    EXPECT_FALSE(delta.removedStartup);
    // One Startup lead for Discord and one Software lead for Steam's update.
    EXPECT_EQ(Categories(delta).size(), 2U);
    // Comparing changes nothing and records nothing.
    EXPECT_EQ(CallAs<std::vector<models::ActionHistoryEntry>>("GetActionHistory", Args()).size(), 2U);
}

TEST_F(BaselineFacadeTest, AnEmptyNameIsTheLocalTimeAndTwoSavesInOneSecondAreBothKept) {
    auto const first = Create("");
    auto const second = Create("Second");
    // The label uses the clock's local time, 12:00 UTC shown as 13:00.
    EXPECT_EQ(first.label, "Baseline Mar 01 13:00"); // the clock's +01:00, not UTC
    EXPECT_EQ(first.id, "baseline_" + std::to_string(kStartSeconds));
    // The second save in the same second gets an id one second later, so it does not overwrite the
    // first file.
    EXPECT_EQ(second.id, "baseline_" + std::to_string(kStartSeconds + 1));
    auto const listed = List();
    ASSERT_EQ(listed.size(), 2U);
    // Listed snapshots equal what Create returned, so every field survives the save and reload.
    EXPECT_EQ(listed[0], first);
    EXPECT_EQ(listed[1], second);
    EXPECT_EQ(ErrorOf("CreateBaseline", Args(std::string(101, 'x'))),
              "a baseline name has at most 100 characters");
    // Characters are counted, not bytes.
    std::string accented;
    // 100 copies of a two-byte UTF-8 letter are 200 bytes but 100 characters, exactly at the
    // limit, so the save is accepted.
    for (int i = 0; i < 100; ++i)
        accented += "\u00e9";
    EXPECT_EQ(Create(accented).label, accented);
}

TEST_F(BaselineFacadeTest, DamagedOrForeignFilesAreLeftOutAndCannotBeComparedWith) {
    // Each planted file breaks one rule that listing applies. Truncated JSON cannot be parsed,
    // installedApps as a string has the wrong type, an id that differs from the file name is
    // rejected, and a JSON array is not an object.
    Plant("baseline_100.json", "{\"id\":\"baseline_100\",");                             // cut short
    Plant("baseline_200.json", R"({"id":"baseline_200","installedApps":"everything"})"); // wrong shape
    Plant("baseline_300.json", R"({"id":"baseline_1","label":"stand-in"})");             // another id
    Plant("baseline_400.json", "[]");
    // Only names ending exactly in ".json" are read, so the uppercase extension is skipped.
    Plant("baseline_500.JSON", R"({"id":"baseline_500"})"); // not the exact ending
    // A folder named like a baseline file must be skipped rather than read.
    pc.Builder().Folder(std::string(kFolder) + R"(\baseline_600.json)");
    // A valid older file: null installedApps means "not captured", while [] means captured and
    // empty.
    Plant("baseline_700.json",
          R"({"id":"baseline_700","label":"Old","installedApps":null,"startupEntries":[]})");
    auto const good = Create("Good");

    // Only the fresh save and baseline_700 survive; every planted damaged or foreign file is left
    // out.
    auto const listed = List();
    ASSERT_EQ(listed.size(), 2U);
    // File-name order: "baseline_1740830400.json" sorts before "baseline_700.json".
    EXPECT_EQ(listed[0], good);
    EXPECT_EQ(listed[1].id, "baseline_700");
    EXPECT_FALSE(listed[1].installedApps);
    // A file that is left out of the list cannot be compared with either, and it gives the same
    // "not found" message as an id that does not exist.
    for (char const* id : {"baseline_100", "baseline_200", "baseline_1", "baseline_500"})
        EXPECT_EQ(ErrorOf("CompareWithBaseline", Args(std::string(id))),
                  std::string("baseline ") + id + " not found");

    // A baseline whose inventory was not captured says so instead of reporting every application new.
    auto const delta =
        CallAs<models::BaselineDelta>("CompareWithBaseline", Args(std::string("baseline_700")));
    EXPECT_FALSE(delta.appsInstalled);
    EXPECT_EQ(delta.notCaptured, (std::vector<std::string>{"installedApps"}));
    // The baseline captured an empty startup list, so both of the fixture's Run values count as
    // new.
    EXPECT_EQ(Names(delta.newStartupItems),
              (std::vector<std::string>{"Steam", "Spotify"})); // the Run key's order
}

// Builds the manager and operations by hand, with readers that fail on demand and a counting
// recorder in place of the action history.
TEST(BaselineReadings, AReadingThatFailsIsNotCapturedAndStopsAComparison) {
    platform::sim::ManualClock clock;
    TestPc pc(&clock);
    auto& platform = pc.Platform();
    // The readers capture these flags by reference, so flipping a flag changes what the next
    // reading returns.
    bool appsFail = true;
    bool startupFails = false;
    baseline::AppsReader apps = [&]() -> core::Result<std::vector<models::InstalledApp>> {
        if (appsFail)
            return core::Error("read Uninstall: Access is denied");
        return std::vector{App("Steam", "2")};
    };
    baseline::StartupReader startup = [&]() -> core::Result<std::vector<models::StartupEntry>> {
        if (startupFails)
            return core::Error("read Run: Access is denied");
        return std::vector{Startup("s", true)};
    };
    baseline::Manager manager(platform.files, platform.crypto, platform.clock, platform.environment, apps,
                              startup);
    int recorded = 0;
    // Counts each history record; the callback always succeeds, so saving is not held back by
    // recording.
    baseline::ChangesOperations changes(manager, platform.clock, apps, startup, [&](auto const&) {
        ++recorded;
        return core::Ok();
    });

    // The apps reader fails, yet the save succeeds: installedApps is left null, meaning not
    // captured, and startup is still saved.
    auto const saved = changes.CreateBaseline("Partial");
    ASSERT_TRUE(saved) << saved.error().Message();
    EXPECT_FALSE(saved->installedApps);
    EXPECT_TRUE(saved->startupEntries);
    EXPECT_EQ(recorded, 1);

    // A failed current reading stops the comparison, even for a list the baseline never captured,
    // and the error names which reading failed.
    auto refused = changes.CompareWithBaseline(saved->id);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Message(), "could not read the installed applications, so nothing was "
                                         "compared: read Uninstall: Access is denied");
    appsFail = false;
    startupFails = true;
    refused = changes.CompareWithBaseline(saved->id);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Message(),
              "could not read the startup entries, so nothing was compared: read Run: Access is denied");
    startupFails = false;
    // With both readers working, apps are not compared because the baseline lacks them. Entry "s"
    // exists on both sides, so no new startup items are reported.
    auto const compared = changes.CompareWithBaseline(saved->id);
    ASSERT_TRUE(compared);
    EXPECT_FALSE(compared->appsInstalled);
    EXPECT_FALSE(compared->newStartupItems);
}

} // namespace
