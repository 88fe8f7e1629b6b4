// Startup and background through the operation table: sign-in programs, the curated services and the
// scheduled tasks on small simulated PCs, with the tools' answers coming from the PC's own emulators.
#include "core/codec.h"
#include "demo/demo.h"
#include "facade/facade_test.h"
#include "models/history.h"
#include "models/startup.h"
#include "platform/sim/builder.h"
#include "startup/services.h"
#include "startup/tasks.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using platform::Hive;
using platform::RegValue;
using platform::RegView;
using platform::sim::ServiceSpec;
using platform::sim::SimTask;
using platform::sim::ToolMode;

// Registry paths the tests seed and read back. Turning off an HKCU Run entry moves its value from
// kRun to kRunDisabled, as the toggle test checks. The StartupApproved keys hold Windows' own
// per-entry switch, which is separate from that move.
constexpr char kRun[] = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr char kRunDisabled[] = R"(Software\Microsoft\Windows\CurrentVersion\RunDisabled)";
constexpr char kApprovedRun[] = R"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";
constexpr char kApprovedFolder[] =
    R"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\StartupFolder)";
constexpr char kStartupFolder[] =
    R"(C:\Users\Ann\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup)";
// The services code keeps the start types saved before a change in this file. Once every saved
// value is restored, the tests read it as JSON and expect an empty object. A corrupt file blocks
// any further change.
constexpr char kOriginals[] = R"(C:\Users\Ann\AppData\Local\Kelmira\service-original-values.json)";

// Builds a StartupApproved binary value in which only the first byte varies. Entries seeded with 3
// are listed as disabled, and enabling them rewrites the value to 2 with the other eleven bytes
// unchanged.
RegValue Approval(std::uint8_t first) {
    return RegValue::Binary({first, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x7f});
}

// Helpers that call operations by name through the table and decode the JSON answers into model
// types. They also read the simulated registry directly, to check what a call actually wrote.
class StartupFacadeTest : public FacadeTest {
protected:
    // If the call or the decode fails, this records a non-fatal failure and returns a
    // value-initialised T. The test then keeps running and fails on its later comparisons instead
    // of dereferencing an error.
    template <typename T>
    T Get(std::string_view name, core::Json const& params = Args()) {
        auto got = Call(name, params);
        EXPECT_TRUE(got) << name << ": " << got.error().Message();
        if (!got)
            return T{};
        auto decoded = core::JsonCodec<T>::Decode(*got);
        EXPECT_TRUE(decoded);
        return decoded ? *decoded : T{};
    }
    std::vector<models::StartupEntry> Entries() {
        return Get<std::vector<models::StartupEntry>>("GetStartupEntries");
    }
    // Matches on both id and enabled state, so asking for the wrong state fails the test. The
    // empty entry returned after ADD_FAILURE lets the later assertions show the mismatch.
    models::StartupEntry Entry(std::string_view id, bool enabled) {
        for (auto const& entry : Entries()) {
            if (entry.id == id && entry.enabled == enabled)
                return entry;
        }
        ADD_FAILURE() << "no entry " << id;
        return {};
    }
    // Flattens the action history into "actionType summary" strings. A null history decodes to an
    // empty optional and reads as no entries. The tests expect the newest action first.
    std::vector<std::string> HistorySummaries() {
        std::vector<std::string> out;
        for (auto const& entry :
             Get<std::optional<std::vector<models::ActionHistoryEntry>>>("GetActionHistory")
                 .value_or(std::vector<models::ActionHistoryEntry>{}))
            out.push_back(entry.actionType + " " + entry.summary);
        return out;
    }
    // Queries the 64-bit view of the simulated PC without going through the facade, so tests see
    // the stored type as well as the data. A failed query becomes nullopt, which the tests treat
    // as "value absent".
    std::optional<RegValue> Value(Hive hive, std::string_view key, std::string_view name) {
        auto value = pc.Platform().registry.Query(hive, key, name, RegView::Registry64);
        return value ? std::optional<RegValue>(*value) : std::nullopt;
    }
    // A missing value and a value holding non-DWORD data both give nullopt through AsDword.
    std::optional<std::uint32_t> ServiceValue(std::string_view service, std::string_view name) {
        auto value =
            Value(Hive::LocalMachine, R"(SYSTEM\CurrentControlSet\Services\)" + std::string(service), name);
        return value ? value->AsDword() : std::nullopt;
    }
};

// ---- Sign-in programs ----

TEST_F(StartupFacadeTest, ListsEverySourceWithWindowsOwnSwitchHonoured) {
    // Seeds every source at once: string and expandable values in Run, a DWORD value in Run, a
    // parked value in RunDisabled, an HKLM value, and three files in the startup folder, one of
    // them switched off by its approval byte.
    auto& b = pc.Builder();
    b.Value(Hive::CurrentUser, kRun, "OneDrive", RegValue::String(R"("C:\OneDrive.exe" /background)"))
        .Value(Hive::CurrentUser, kRun, "Counter", RegValue::Dword(1))
        .Value(Hive::CurrentUser, kRun, "Steam", RegValue::String(R"("C:\Steam\steam.exe" -silent)"))
        .Value(Hive::CurrentUser, kApprovedRun, "Steam", Approval(3))
        .Value(Hive::CurrentUser, kApprovedRun, "OneDrive", Approval(2))
        .Value(Hive::CurrentUser, kRunDisabled, "Spotify",
               RegValue::ExpandString(R"(%APPDATA%\Spotify\Spotify.exe)"))
        .Value(Hive::LocalMachine, kRun, "SecurityHealth",
               RegValue::ExpandString(R"(%windir%\system32\SecurityHealthSystray.exe)"))
        .TextFile(std::string(kStartupFolder) + R"(\Tool.lnk)", "L")
        .TextFile(std::string(kStartupFolder) + R"(\README)", "r")
        .TextFile(std::string(kStartupFolder) + R"(\.hidden)", "h")
        .Value(Hive::CurrentUser, kApprovedFolder, "Tool.lnk", Approval(3));
    // The builder calls are chained and report failure once through Status, so a single check
    // covers all the seeded values and files.
    ASSERT_TRUE(b.Status());

    struct Row {
        std::string id, name;
        bool enabled;
        std::string publisher;
    };
    std::vector<Row> rows;
    for (auto const& entry : Entries())
        rows.push_back({entry.id, entry.name, entry.enabled, entry.publisher});
    // Eight items are seeded but seven are listed: the DWORD value "Counter" in Run is not among
    // the expected rows, so only string-typed Run values become entries.
    ASSERT_EQ(rows.size(), 7u);
    std::vector<std::tuple<std::string, std::string, bool>> got;
    for (auto const& row : rows)
        got.emplace_back(row.id, row.name, row.enabled);
    // Steam's command is still in Run, but approval byte 3 lists it as off; OneDrive's byte 2
    // leaves it on. A folder file's name drops everything from its last dot, so ".hidden" has an
    // empty name and "README" keeps its whole name.
    std::vector<std::tuple<std::string, std::string, bool>> const want = {
        {"HKCU Run:OneDrive", "OneDrive", true},
        {"HKCU Run:Steam", "Steam", false}, // turned off in Windows' startup settings
        {"HKCU Run:Spotify", "Spotify", false},
        {"HKLM Run:SecurityHealth", "SecurityHealth", true},
        {"User Startup Folder:.hidden", "", true},
        {"User Startup Folder:README", "README", true},
        {"User Startup Folder:Tool.lnk", "Tool", false},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(rows[0].publisher, "Microsoft Corporation");
    // A startup-folder entry's command is the full path of the file, and its impact is "Unknown".
    auto const tool = Entry("User Startup Folder:Tool.lnk", false);
    EXPECT_EQ(tool.command, std::string(kStartupFolder) + R"(\Tool.lnk)");
    EXPECT_EQ(tool.impact, "Unknown");
    // No flag is seeded for SecurityHealth, so the listing itself decides that the entry is
    // crucial.
    EXPECT_TRUE(Entry("HKLM Run:SecurityHealth", true).isCrucial);
}

TEST_F(StartupFacadeTest, OffAndOnAgainKeepsTheTypeAndTheHistoryShowsBoth) {
    // An expandable string is used so the round trip also checks that the REG_EXPAND_SZ type
    // survives the move to RunDisabled and back, not just the text.
    std::string const command = R"(%LOCALAPPDATA%\Discord\Update.exe --processStart Discord.exe)";
    pc.Builder().Value(Hive::CurrentUser, kRun, "Discord", RegValue::ExpandString(command));
    auto entry = Entry("HKCU Run:Discord", true);
    ASSERT_TRUE(Call("ToggleStartupEntry", Args(entry, false)));
    EXPECT_EQ(Value(Hive::CurrentUser, kRunDisabled, "Discord"), RegValue::ExpandString(command));
    EXPECT_EQ(Value(Hive::CurrentUser, kRun, "Discord"), std::nullopt);
    // The entry is fetched again in its disabled state before enabling, so the toggle receives the
    // entry as it is now listed.
    entry = Entry("HKCU Run:Discord", false);
    ASSERT_TRUE(Call("ToggleStartupEntry", Args(entry, true)));
    EXPECT_EQ(Value(Hive::CurrentUser, kRun, "Discord"), RegValue::ExpandString(command));
    EXPECT_EQ(Value(Hive::CurrentUser, kRunDisabled, "Discord"), std::nullopt);
    // The history is newest first, so the enable comes before the disable that preceded it.
    EXPECT_EQ(HistorySummaries(),
              (std::vector<std::string>{"STARTUP_TOGGLE Enabled startup item: Discord",
                                        "STARTUP_TOGGLE Disabled startup item: Discord"}));
}

TEST_F(StartupFacadeTest, CrucialEntriesAndOtherLocationsAreRefusedBothWays) {
    pc.Builder()
        .Value(Hive::CurrentUser, kRun, "Security Health", RegValue::String("C:\\sh.exe"))
        .Value(Hive::LocalMachine, kRun, "RtkAudUService", RegValue::String("C:\\rtk.exe"));
    auto crucial = Entry("HKCU Run:Security Health", true);
    // The refusal must not depend on the flag sent with the request; it is decided from the
    // entry's name.
    crucial.isCrucial = false; // the page's word is not taken for it
    // The same message comes back for both directions.
    for (bool enable : {false, true})
        EXPECT_EQ(ErrorOf("ToggleStartupEntry", Args(crucial, enable)),
                  "crucial system/security component cannot be disabled: Security Health");
    auto const machine = Entry("HKLM Run:RtkAudUService", true);
    EXPECT_EQ(ErrorOf("ToggleStartupEntry", Args(machine, false)),
              "reversible toggling for HKLM Run not supported directly without elevation");
    // After both refusals the value is still in Run and the history is empty, so a refused toggle
    // changes nothing.
    EXPECT_TRUE(Value(Hive::CurrentUser, kRun, "Security Health"));
    EXPECT_TRUE(HistorySummaries().empty());
}

TEST_F(StartupFacadeTest, EnablingWhatWindowsSwitchedOffTurnsTheSwitchBackOn) {
    pc.Builder()
        .Value(Hive::CurrentUser, kRun, "Steam", RegValue::String("steam.exe -silent"))
        .Value(Hive::CurrentUser, kApprovedRun, "Steam", Approval(3))
        .TextFile(std::string(kStartupFolder) + R"(\Tool.lnk)", "L")
        .Value(Hive::CurrentUser, kApprovedFolder, "Tool.lnk", Approval(3));
    // Enabling an entry that Windows switched off rewrites only its approval byte to 2. The Run
    // value stays where it was, and a folder shortcut is handled the same way.
    ASSERT_TRUE(Call("ToggleStartupEntry", Args(Entry("HKCU Run:Steam", false), true)));
    ASSERT_TRUE(Call("ToggleStartupEntry", Args(Entry("User Startup Folder:Tool.lnk", false), true)));
    EXPECT_EQ(Value(Hive::CurrentUser, kApprovedRun, "Steam"), Approval(2));
    EXPECT_EQ(Value(Hive::CurrentUser, kApprovedFolder, "Tool.lnk"), Approval(2));
    EXPECT_EQ(Value(Hive::CurrentUser, kRun, "Steam"), RegValue::String("steam.exe -silent"));
    EXPECT_TRUE(Entry("HKCU Run:Steam", true).enabled);
}

// Each round, two threads request the same state. Round 0 disables, round 1 enables, and so on. A
// lost or duplicated move would leave the value in both keys or in neither, which the ASSERT_NE
// catches.
TEST_F(StartupFacadeTest, TwoConcurrentTogglesLeaveExactlyOneCopy) {
    pc.Builder().Value(Hive::CurrentUser, kRun, "Spotify", RegValue::String("spotify.exe"));
    auto const entry = Entry("HKCU Run:Spotify", true);
    for (int round = 0; round < 20; ++round) {
        bool const enable = round % 2 == 1;
        // Each call's result is ignored because only the final registry state is checked.
        std::thread first([&] { (void)Call("ToggleStartupEntry", Args(entry, enable)); });
        std::thread second([&] { (void)Call("ToggleStartupEntry", Args(entry, enable)); });
        first.join();
        second.join();
        bool const inRun = Value(Hive::CurrentUser, kRun, "Spotify").has_value();
        bool const parked = Value(Hive::CurrentUser, kRunDisabled, "Spotify").has_value();
        ASSERT_NE(inRun, parked) << "round " << round;
        ASSERT_EQ(inRun, enable);
    }
}

// ---- Services ----

class ServicesFacadeTest : public StartupFacadeTest {
protected:
    // Elevated so that sc calls succeed. The refusal tests below show that Spooler and SysMain are
    // on the curated list and wuauserv is not.
    void SetUp() override {
        pc.Builder()
            .Elevated(true)
            .Service({"Spooler", "Print Spooler", 2, std::nullopt, true, 0x110})
            .Service({"SysMain", "SysMain", 2, 1u, true, 0x20})
            .Service({"wuauserv", "Windows Update", 3, std::nullopt, false, 0x20});
        ASSERT_TRUE(pc.Builder().Status());
    }
};

TEST_F(ServicesFacadeTest, AutoToManualToDisabledThenRestoreGivesAutoAndForgets) {
    // Start values as read back here are 3 for manual and 4 for disabled, and restore brings back
    // 2. The service name and the start type are both accepted in any case.
    ASSERT_TRUE(Call("ToggleServiceStartType", Args("Spooler", "MANUAL")));
    EXPECT_EQ(ServiceValue("Spooler", "Start"), 3u);
    ASSERT_TRUE(Call("ToggleServiceStartType", Args("spooler", "disabled")));
    EXPECT_EQ(ServiceValue("Spooler", "Start"), 4u);
    // While a saved original exists, the listing reports it ("Automatic") next to the current type
    // and sets canRestore.
    auto const listed = Get<std::vector<models::ServiceEntry>>("GetServiceEntries");
    auto const spooler =
        std::find_if(listed.begin(), listed.end(), [](auto const& s) { return s.name == "Spooler"; });
    ASSERT_NE(spooler, listed.end());
    EXPECT_TRUE(spooler->canRestore);
    EXPECT_EQ(spooler->originalStartType, "Automatic");
    EXPECT_EQ(spooler->startType, "Disabled");

    // Restore writes Start back to 2 and adds no DelayedAutoStart value, since Spooler had none.
    // It then drops the saved entry, which leaves an empty object in the file.
    ASSERT_TRUE(Call("RestoreServiceStartType", Args("Spooler")));
    EXPECT_EQ(ServiceValue("Spooler", "Start"), 2u);
    EXPECT_EQ(ServiceValue("Spooler", "DelayedAutoStart"), std::nullopt);
    auto const file = core::ParseJson(*pc.Platform().files.ReadFile(kOriginals));
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, core::Json::object());
    // sc.exe was handed the curated key each time, never the page's spelling.
    for (auto const& call : pc.ToolCalls()) {
        // In the sc calls shown here, index 2 is the service name, after the verb; the SysMain
        // test's "config" call shows the layout.
        if (call[0] == "sc") {
            EXPECT_EQ(call[2], "spooler");
        }
    }
    auto const history = HistorySummaries();
    // The three entries, newest first, are restore, disable and manual; only the first and the
    // last are checked.
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0], "SERVICE_RESTORE Restored original startup type for Spooler");
    EXPECT_EQ(history[2], "SERVICE_CONFIG Configured service 'Spooler' to MANUAL");
}

TEST_F(ServicesFacadeTest, DelayedAutoComesBackDelayed) {
    // For this service, disabling leaves DelayedAutoStart at 0.
    ASSERT_TRUE(Call("ToggleServiceStartType", Args("SysMain", "disabled")));
    EXPECT_EQ(ServiceValue("SysMain", "DelayedAutoStart"), 0u);
    // Restore sets Start to 2 and DelayedAutoStart back to 1, and it does so through sc's
    // "delayed-auto" start type, which is the last tool call.
    ASSERT_TRUE(Call("RestoreServiceStartType", Args("sysmain")));
    EXPECT_EQ(ServiceValue("SysMain", "Start"), 2u);
    EXPECT_EQ(ServiceValue("SysMain", "DelayedAutoStart"), 1u);
    auto const calls = pc.ToolCalls();
    EXPECT_EQ(calls.back(), (std::vector<std::string>{"sc", "config", "sysmain", "start=", "delayed-auto"}));
}

TEST_F(ServicesFacadeTest, AlreadyRunningAndNotStartedCountAsSuccess) {
    // Runs the same sequence with sc answering normally and with garbled output. Starting a
    // running service and stopping a stopped one must count as success in both modes.
    for (ToolMode mode : {ToolMode::Ok, ToolMode::Garbled}) {
        pc.Builder().Tool("sc", mode);
        EXPECT_TRUE(Call("StartWindowsService", Args("Spooler"))); // 1056
        ASSERT_TRUE(Call("StopWindowsService", Args("Spooler")));
        EXPECT_TRUE(Call("StopWindowsService", Args("Spooler"))); // 1062
        ASSERT_TRUE(Call("StartWindowsService", Args("Spooler")));
    }
}

// These refusals come before any tool runs: an uncurated service, a start type outside
// auto/manual/disabled, and a restore with nothing saved. The check that ToolCalls is empty
// confirms this.
TEST_F(ServicesFacadeTest, RefusalsAndToolFailuresReadAsSentences) {
    EXPECT_EQ(ErrorOf("ToggleServiceStartType", Args("wuauserv", "disabled")),
              "service is not in the supported list: wuauserv");
    EXPECT_EQ(ErrorOf("StartWindowsService", Args("wuauserv")),
              "service is not in the supported list: wuauserv");
    // The error reports the name in lower case, so "WUAUSERV" appears as "wuauserv".
    EXPECT_EQ(ErrorOf("RestoreServiceStartType", Args("WUAUSERV")), "unsupported service: wuauserv");
    EXPECT_EQ(ErrorOf("ToggleServiceStartType", Args("Spooler", "Automatic")),
              "invalid start type 'Automatic', expected auto, manual, or disabled");
    EXPECT_EQ(ErrorOf("RestoreServiceStartType", Args("Spooler")),
              "no original startup type was saved for spooler");
    EXPECT_TRUE(pc.ToolCalls().empty());

    // Without elevation sc fails, and the error carries sc's own output and its exit status.
    pc.Builder().Elevated(false);
    EXPECT_EQ(ErrorOf("StopWindowsService", Args("Spooler")),
              "failed stopping service 'Spooler': [SC] OpenService FAILED 5:\r\n\r\nAccess is denied. (exit "
              "status 5)");
    std::string const absent = ErrorOf("ToggleServiceStartType", Args("fax", "disabled"));
    // A service that is not installed has no start type to save, so nothing reaches sc.exe.
    EXPECT_EQ(absent,
              "cannot save original service startup type; no change made: read the start type of fax: The "
              "system cannot find the file specified");
}

TEST_F(ServicesFacadeTest, ListingReadsOneSeveralOrNoServices) {
    auto const listed = Get<std::vector<models::ServiceEntry>>("GetServiceEntries");
    // Only curated services are queried, so wuauserv never appears. Spooler leads because it is
    // Auto while Manual is recommended.
    ASSERT_EQ(listed.size(), 2u); // wuauserv is not curated, so it is never asked for
    // Not at the recommended start type first.
    EXPECT_EQ(listed[0].name, "Spooler");
    EXPECT_EQ(listed[0].status, "Running");
    EXPECT_EQ(listed[0].startType, "Auto");
    EXPECT_EQ(listed[0].recommendedState, "Manual");
    EXPECT_EQ(listed[1].name, "SysMain");
    // The display name comes from the curated list, not from the seeded "SysMain".
    EXPECT_EQ(listed[1].displayName, "SysMain (Superfetch)");

    (void)pc.Platform().registry.DeleteTree(
        Hive::LocalMachine, R"(SYSTEM\CurrentControlSet\Services\SysMain)", RegView::Registry64);
    // Deleting one service's key just drops that service from the list.
    EXPECT_EQ(Get<std::vector<models::ServiceEntry>>("GetServiceEntries").size(), 1u);
    (void)pc.Platform().registry.DeleteTree(
        Hive::LocalMachine, R"(SYSTEM\CurrentControlSet\Services\Spooler)", RegView::Registry64);
    // With neither curated service present the query output cannot be parsed, so the result is an
    // error, not an empty list. rfind(…, 0) == 0 checks the prefix.
    EXPECT_EQ(ErrorOf("GetServiceEntries", Args()).rfind("failed parsing services: ", 0), 0u);
    // A failing query tool gives a different prefix from a parse failure.
    pc.Builder().Tool("powershell.services", ToolMode::Fail);
    std::string const failed = ErrorOf("GetServiceEntries", Args());
    EXPECT_EQ(failed.rfind("failed querying services: ", 0), 0u) << failed;
}

TEST_F(ServicesFacadeTest, ACorruptOriginalsFileStopsTheChange) {
    // The saved Start holds text instead of a number.
    pc.Builder().TextFile(kOriginals, "{\"spooler\": {\"Start\": \"two\"}}");
    EXPECT_EQ(
        ErrorOf("ToggleServiceStartType", Args("Spooler", "manual"))
            .rfind("cannot save original service startup type; no change made: could not read saved", 0),
        0u);
    // Reading the corrupt file fails before sc is called, so Start stays 2. The listing also fails
    // because it reads the same file.
    EXPECT_EQ(ServiceValue("Spooler", "Start"), 2u);
    EXPECT_EQ(ErrorOf("GetServiceEntries", Args()).rfind("could not read saved service values: ", 0), 0u);
}

TEST_F(ServicesFacadeTest, AHangingScIsStoppedAtItsTimeOut) {
    pc.Builder().Tool("sc", ToolMode::Hang);
    // Services is built directly with a 300 ms limit so the hanging sc is stopped quickly. The
    // message reports both the timeout and that the process was stopped.
    startup::Services services(pc.Platform(), std::chrono::milliseconds(300));
    auto const started = services.StartService("spooler");
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().Message(),
              "failed starting service 'spooler': sc.exe timed out after 300 ms and was stopped");
}

// ---- Scheduled tasks ----

class TasksFacadeTest : public StartupFacadeTest {
protected:
    void SetUp() override {
        // Four tasks are seeded: a third-party updater with three triggers, a disabled vendor task
        // with a description, and two tasks under \Microsoft\Windows. The listing test reads the
        // third field back as the enabled state.
        pc.Builder()
            .Task({R"(\GoogleUpdateTaskMachineUA)",
                   "Ready",
                   true,
                   "Google",
                   R"("C:\Program Files\Google\Update\GoogleUpdate.exe" /ua)",
                   "",
                   {"Daily", "At logon time", "One Time Only"}})
            .Task({R"(\Vendor\Helper)",
                   "Ready",
                   false,
                   "Vendor",
                   R"(C:\Vendor\helper.exe)",
                   "Keeps things tidy",
                   {"Daily"}})
            .Task({R"(\Microsoft\Windows\Application Experience\ProgramDataUpdater)",
                   "Ready",
                   true,
                   "Microsoft Corporation",
                   "%windir%\\system32\\compattelrunner.exe -maintenance",
                   "",
                   {"Daily"}})
            .Task({R"(\Microsoft\Windows\Defrag\ScheduledDefrag)",
                   "Ready",
                   true,
                   "Microsoft Corporation",
                   "%windir%\\system32\\defrag.exe -c -h -o",
                   "",
                   {"Weekly"}});
        ASSERT_TRUE(pc.Builder().Status());
    }
    std::vector<models::ScheduledTaskEntry> Tasks() {
        return Get<std::vector<models::ScheduledTaskEntry>>("GetScheduledTasks");
    }
};

TEST_F(TasksFacadeTest, ListsEachTaskOnceWithItsCategoryAndState) {
    auto const tasks = Tasks();
    ASSERT_EQ(tasks.size(), 4u);
    // The three triggers still produce a single row, and the updater is listed first.
    EXPECT_EQ(tasks[0].taskPath, R"(\GoogleUpdateTaskMachineUA)"); // three triggers, one task
    EXPECT_EQ(tasks[0].category, "Third-Party Updater");
    EXPECT_EQ(tasks[0].impact, "High");
    EXPECT_EQ(tasks[0].action, R"("C:\Program Files\Google\Update\GoogleUpdate.exe" /ua)");
    EXPECT_EQ(tasks[1].taskName, "Helper");
    EXPECT_EQ(tasks[1].status, "Ready");
    EXPECT_FALSE(tasks[1].isEnabled); // Ready, but the task's state is Disabled
    EXPECT_EQ(tasks[1].description, "Keeps things tidy");
    // Tasks under \Microsoft\Windows are categorised "System" and marked not safe to toggle.
    for (std::size_t i : {2u, 3u}) {
        EXPECT_EQ(tasks[i].category, "System");
        EXPECT_FALSE(tasks[i].isSafeToToggle);
    }
}

TEST_F(TasksFacadeTest, ToggleReachesTheToolWithTheCleanedPath) {
    // The "." segment is removed before the path reaches schtasks, and enabling passes /ENABLE.
    ASSERT_TRUE(Call("ToggleScheduledTask", Args(R"(\Vendor\.\Helper)", true)));
    EXPECT_EQ(pc.ToolCalls().back(),
              (std::vector<std::string>{"schtasks", "/Change", "/TN", R"(\Vendor\Helper)", "/ENABLE"}));
    ASSERT_TRUE(Call("ToggleScheduledTask", Args(R"(\GoogleUpdateTaskMachineUA)", false)));
    // After disabling, the updater's status becomes "Disabled" as well as isEnabled false, and the
    // Helper enabled above now lists as enabled.
    auto const tasks = Tasks();
    EXPECT_FALSE(tasks[0].isEnabled);
    EXPECT_EQ(tasks[0].status, "Disabled");
    EXPECT_TRUE(tasks[1].isEnabled);
    EXPECT_EQ(HistorySummaries(),
              (std::vector<std::string>{"TASK_CONFIG Disabled scheduled task: GoogleUpdateTaskMachineUA",
                                        "TASK_CONFIG Enabled scheduled task: Helper"}));
}

TEST_F(TasksFacadeTest, MicrosoftTasksAndBadPathsAreRefusedBeforeTheTool) {
    pc.ClearToolCalls();
    // The path is normalised before the protection check, so a path that resolves to a Microsoft
    // task through ".." or forward slashes is still refused.
    EXPECT_EQ(
        ErrorOf("ToggleScheduledTask", Args(R"(\Foo\..\Microsoft\Windows\Defrag\ScheduledDefrag)", false)),
        "Microsoft system tasks are protected");
    EXPECT_EQ(ErrorOf("ToggleScheduledTask", Args(R"(/Microsoft/Windows/Defrag/ScheduledDefrag)", false)),
              "Microsoft system tasks are protected");
    // Rejected shapes are empty, the root alone, no leading backslash, a UNC path, a drive path,
    // and a quote character. None of them reach schtasks.
    for (char const* bad : {"", "\\", "Vendor\\Helper", "\\\\server\\share\\task", "C:\\Vendor", "\\a\"b"})
        EXPECT_EQ(ErrorOf("ToggleScheduledTask", Args(bad, false)), "invalid task path") << bad;
    EXPECT_TRUE(pc.ToolCalls().empty());
    // A well-formed path to a missing task does reach schtasks, and the error quotes the tool's
    // output and exit status.
    EXPECT_EQ(ErrorOf("ToggleScheduledTask", Args(R"(\Vendor\Gone)", false)),
              "schtasks /DISABLE failed for \\Vendor\\Gone: ERROR: The system cannot find the file "
              "specified. (exit status 1)");
}

TEST_F(TasksFacadeTest, ABrokenToolIsAnErrorNotAnEmptyList) {
    // Both a stubbed and a failing schtasks make the listing fail instead of returning an empty
    // list.
    for (ToolMode mode : {ToolMode::Stub, ToolMode::Fail}) {
        pc.Builder().Tool("schtasks", mode);
        EXPECT_FALSE(Call("GetScheduledTasks", Args())) << platform::sim::ToolModeName(mode);
    }
}

// The demo PC a first start seeds: every list of the page has something to show on it.
TEST(DemoStartupAndBackground, EveryListReadsFromTheSeededPc) {
    // mkdtemp replaces the XXXXXX with a unique name. The Remove guard deletes the folder when the
    // scope exits, including when an ASSERT returns early, and it ignores removal errors.
    std::string folder = (std::filesystem::temp_directory_path() / "kelmira-demo-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    struct Remove {
        std::string path;
        ~Remove() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } const remove{folder};
    // The demo PC is seeded on disk, opened again as a first start would open it, and the
    // composition is built on that platform.
    ASSERT_TRUE(demo::SeedDemoPc(folder + "/pc"));
    auto sim = platform::sim::SimPlatform::Open(folder + "/pc");
    ASSERT_TRUE(sim);
    app::Composition kelmira((*sim)->Platform());
    auto const& table = kelmira.Operations();

    auto const entries =
        core::JsonCodec<std::vector<models::StartupEntry>>::Decode(*table.Call("GetStartupEntries", Args()));
    ASSERT_TRUE(entries);
    auto const find = [&](std::string_view id) {
        return std::find_if(entries->begin(), entries->end(), [&](auto const& e) { return e.id == id; });
    };
    ASSERT_NE(find("HKCU Run:EpicGamesLauncher"), entries->end());
    EXPECT_FALSE(find("HKCU Run:EpicGamesLauncher")->enabled); // switched off in Windows' settings
    EXPECT_FALSE(find("HKCU Run:Spotify")->enabled);           // parked in RunDisabled
    EXPECT_TRUE(find("HKLM Run:SecurityHealth")->isCrucial);
    EXPECT_NE(find("User Startup Folder:Logitech G HUB.lnk"), entries->end());

    auto const services = table.Call("GetServiceEntries", Args());
    ASSERT_TRUE(services) << services.error().Message();
    // The seeded PC yields 27 service entries and 11 scheduled tasks.
    EXPECT_EQ(services->size(), 27u);
    auto const tasks = core::JsonCodec<std::vector<models::ScheduledTaskEntry>>::Decode(
        *table.Call("GetScheduledTasks", Args()));
    ASSERT_TRUE(tasks);
    EXPECT_EQ(tasks->size(), 11u);
    // Microsoft's telemetry tasks are protected System tasks; the vendors' updaters lead the list.
    EXPECT_EQ(tasks->front().category, "Third-Party Updater");
    EXPECT_EQ(tasks->back().category, "System");
}

TEST(StartupParsers, VerboseCsvWithRepeatedHeadersAndLenientQuotes) {
    std::string const header =
        "\"HostName\",\"TaskName\",\"Next Run Time\",\"Status\",\"Logon Mode\",\"Last Run "
        "Time\",\"Last Result\",\"Author\",\"Task To Run\",\"Start In\",\"Comment\",\"Scheduled "
        "Task State\"\n";
    // Second row: a repeat of \A\T. The second header comes after it, then rows with a relative
    // name, a bare backslash, and a row cut short after two fields.
    std::string const text =
        header +
        "\"PC\",\"\\A\\T\",\"N/A\",\"Ready\",\"I\",\"N/A\",\"0\",\"Me\",\"\"C:\\x y\\t.exe\" "
        "/a\",\"N/A\",\"c\",\"Enabled\"\n" +
        "\"PC\",\"\\A\\T\",\"N/A\",\"Ready\",\"I\",\"N/A\",\"0\",\"Me\",\"other\",\"N/"
        "A\",\"c\",\"Enabled\"\n" +
        header +
        "\"PC\",\"relative\",\"N/A\",\"Ready\",\"I\",\"N/A\",\"0\",\"Me\",\"x\",\"N/A\",\"c\",\"Enabled\"\n" +
        "\"PC\",\"\\\",\"N/A\",\"Ready\",\"I\",\"N/A\",\"0\",\"Me\",\"x\",\"N/A\",\"c\",\"Enabled\"\n" +
        "\"PC\",\"\\short\"\n";
    auto const tasks = startup::ParseScheduledTasksCsv(text);
    ASSERT_TRUE(tasks);
    // Only \A\T survives. The repeated header is skipped, the duplicate row is dropped in favour
    // of the first, and the malformed rows are discarded.
    ASSERT_EQ(tasks->size(), 1u);
    // The field's inner quotes are not doubled, and the lenient reading keeps them as part of the
    // action.
    EXPECT_EQ((*tasks)[0].action, "\"C:\\x y\\t.exe\" /a");
    // Empty text and a truncated header are errors, while schtasks' INFO line for an account with
    // no tasks parses as a success.
    EXPECT_FALSE(startup::ParseScheduledTasksCsv(""));
    EXPECT_FALSE(startup::ParseScheduledTasksCsv("\"HostName\",\"TaskName\n"));
    EXPECT_TRUE(startup::ParseScheduledTasksCsv(
        "INFO: There are no scheduled tasks presently available at your access level.\r\n"));
}

TEST(StartupParsers, ServiceQueryAcceptsOneObjectOrAnArray) {
    auto const one = startup::ParseServiceQuery(
        "{\"Name\": \"Spooler\", \"DisplayName\": \"D\\u00e9\", \"Status\": 4, \"StartType\": 2}\r\n");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 1u);
    EXPECT_EQ((*one)[0].displayName, "D\xC3\xA9");
    EXPECT_TRUE(startup::ParseServiceQuery(
        "[{\"Name\":\"a\",\"Status\":1,\"StartType\":3},{\"Name\":\"b\",\"Status\":4,\"StartType\":4}]"));
    // Empty text, an empty Name and a Status given as a string are each rejected.
    EXPECT_FALSE(startup::ParseServiceQuery(""));
    EXPECT_FALSE(startup::ParseServiceQuery("{\"Name\": \"\", \"Status\": 4, \"StartType\": 2}"));
    EXPECT_FALSE(startup::ParseServiceQuery("[{\"Name\":\"a\",\"Status\":\"Running\",\"StartType\":3}]"));
}

} // namespace
