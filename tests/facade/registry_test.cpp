// Registry cleanup through the operation table: the reference scan's targets and cleanable decisions,
// cleaning with recovery records, restoring, record validation and the .reg export, on small simulated PCs.
#include "core/codec.h"
#include "core/json.h"
#include "facade/facade_test.h"
#include "models/history.h"
#include "models/registry_review.h"
#include "platform/sim/builder.h"
#include "registryreview/care.h"
#include "registryreview/review.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using models::RegistryCareBackup;
using models::RegistryReviewEntry;
using models::RegistryReviewReport;
using platform::Hive;
using platform::RegValue;
using platform::RegView;

// Key paths below a hive, without the hive name; the builder and the Value helper take the hive
// separately, while scan entries and history show the key with its full hive name in front.
constexpr char kRun[] = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr char kAppPaths[] = R"(Software\Microsoft\Windows\CurrentVersion\App Paths\)";
// The WOW6432Node forms hold 32-bit registrations; entries found under them are reported with the
// scope "HKLM 32-bit".
constexpr char kAppPaths32[] = R"(Software\WOW6432Node\Microsoft\Windows\CurrentVersion\App Paths\)";
constexpr char kUninstall[] = R"(Software\Microsoft\Windows\CurrentVersion\Uninstall\)";
constexpr char kClsid[] = R"(Software\Classes\CLSID\)";
constexpr char kClsid32[] = R"(Software\Classes\WOW6432Node\CLSID\)";
constexpr char kSharedDlls[] = R"(Software\Microsoft\Windows\CurrentVersion\SharedDLLs)";
constexpr char kSharedDlls32[] = R"(Software\WOW6432Node\Microsoft\Windows\CurrentVersion\SharedDLLs)";
constexpr char kFonts[] = R"(Software\Microsoft\Windows NT\CurrentVersion\Fonts)";
// Folder where cleaning writes one recovery record per cleaned value, as a file named by the
// record id plus .json.
constexpr char kRecovery[] = R"(C:\Users\Ann\AppData\Local\Kelmira\RegistryRecovery)";

// Adds decoding helpers over FacadeTest's operation calls; each helper reports failures without
// stopping the test.
class RegistryFacadeTest : public FacadeTest {
protected:
    // Calls an operation and decodes its JSON into T. A failed call or decode records a test
    // failure and returns a default T, so later expectations fail on empty data instead of the
    // test dereferencing a missing value.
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
    // A full scan through the facade, run anew on every call.
    RegistryReviewReport Scan() { return Get<RegistryReviewReport>("ScanRegistryCare"); }
    // Scans again on every call, so the entry reflects the registry as it is now; when nothing
    // matches, it adds a non-fatal failure and returns an empty entry.
    RegistryReviewEntry Find(std::string_view category, std::string_view name) {
        for (auto const& entry : Scan().entries) {
            if (entry.category == category && entry.name == name)
                return entry;
        }
        ADD_FAILURE() << "no entry " << category << " " << name;
        return {};
    }
    // Reads a value from the simulated registry's 64-bit view; any failed query, such as one for
    // an absent value, becomes nullopt.
    std::optional<RegValue> Value(Hive hive, std::string_view key, std::string_view name) {
        auto value = pc.Platform().registry.Query(hive, key, name, RegView::Registry64);
        return value ? std::optional<RegValue>(*value) : std::nullopt;
    }
    // Names of the files in the recovery folder; returning true keeps the listing going, and the
    // listing's own result is ignored, so a folder that cannot be listed gives an empty list.
    std::vector<std::string> RecordFiles() {
        std::vector<std::string> names;
        (void)pc.Platform().files.ListDir(kRecovery, [&](platform::FileInfo const& info) {
            names.push_back(info.name);
            return true;
        });
        return names;
    }
    // History entries as "type summary | details" strings; a null history becomes an empty list.
    std::vector<std::string> History() {
        std::vector<std::string> out;
        for (auto const& entry :
             Get<std::optional<std::vector<models::ActionHistoryEntry>>>("GetActionHistory")
                 .value_or(std::vector<models::ActionHistoryEntry>{}))
            out.push_back(entry.actionType + " " + entry.summary + " | " + entry.details);
        return out;
    }
};

// ---- Target derivation ----

TEST_F(RegistryFacadeTest, TargetsAreDerivedOnlyFromExplicitLocalPaths) {
    // Environment of the simulated PC, which the target functions use to expand %variables%.
    auto& environment = pc.Platform().environment;
    struct Case {
        std::string_view command;
        std::string_view category;
        // The expected target, or the expected error sentence when no target is derived.
        std::string_view want; // the target, or the reason
    };
    // FileTarget cases by category. A trailing icon index is stripped for Uninstall icons (",0",
    // or " , -12 " with spaces), while the same suffix under COM components is refused.
    // Application paths need an .exe, Fonts accept a font file whatever its letter case, and a
    // path starting with an unset %variable% is refused.
    Case const cases[] = {
        {R"(C:\Apps\tool.exe)", "Application paths", R"(C:\Apps\tool.exe)"},
        {R"("C:\Apps\tool.exe")", "Application paths", R"(C:\Apps\tool.exe)"},
        {R"("C:\Apps\tool.exe)", "Application paths", "Not a complete quoted file path."},
        {R"(C:\Apps\helper.dll)", "Application paths", "Application path is not an executable."},
        {R"(%ProgramFiles%\Vendor\app.exe,0)", "Uninstall icons", R"(C:\Program Files\Vendor\app.exe)"},
        {R"(C:\Vendor\app.exe , -12 )", "Uninstall icons", R"(C:\Vendor\app.exe)"},
        {R"(C:\Vendor\app.exe,0)", "COM components",
         "Only explicit local file paths are checked; commands and "
         "relative paths require investigation."},
        {R"(\\server\share\x.dll)", "COM components",
         "Only explicit local file paths are checked; commands and "
         "relative paths require investigation."},
        {R"(helper.dll)", "COM components",
         "Only explicit local file paths are checked; commands and relative "
         "paths require investigation."},
        {R"(C:\a:b.dll)", "COM components",
         "Only explicit local file paths are checked; commands and relative "
         "paths require investigation."},
        {R"(%NOT_SET%\x.dll)", "COM components",
         "Only explicit local file paths are checked; commands and "
         "relative paths require investigation."},
        {R"(C:\Docs\readme.txt)", "Fonts", "Unrecognized file reference; requires investigation."},
        {R"(C:\Windows\Fonts\Fira.OTF)", "Fonts", R"(C:\Windows\Fonts\Fira.OTF)"},
    };
    // Compares either the derived target or the error text with the single expected string.
    for (Case const& c : cases) {
        auto target = registryreview::FileTarget(environment, c.command, c.category);
        EXPECT_EQ(target ? *target : target.error().Message(), c.want) << c.command;
    }

    // DirectTarget takes the executable at the start of a startup command and drops its arguments.
    // An unquoted path with spaces, an unclosed quote, a launcher command, a document and a
    // network path are each refused with their own reason, and an upper-case .EXE still counts.
    Case const startup[] = {
        {R"("C:\Program Files\Steam\steam.exe" -silent)", "", R"(C:\Program Files\Steam\steam.exe)"},
        {R"(C:\Program Files\Steam\steam.exe -silent)", "",
         "Unquoted executable path contains spaces; its meaning depends on Windows command parsing."},
        {R"(c:\tools\sync.EXE /min)", "", R"(c:\tools\sync.EXE)"},
        {R"("C:\tools\sync.exe)", "", "The quoted command is incomplete."},
        {R"(rundll32.exe shell32.dll,Control_RunDLL)", "",
         "This is not a direct local executable path. It may use a launcher or Windows command."},
        {R"("C:\Docs\notes.txt")", "",
         "This entry uses a document, script or launcher instead of a direct executable."},
        {R"("\\server\share\a.exe")", "", "Only explicit local executable paths are checked."},
        {R"(%LOCALAPPDATA%\Discord\Update.exe --processStart Discord.exe)", "",
         R"(C:\Users\Ann\AppData\Local\Discord\Update.exe)"},
    };
    for (Case const& c : startup) {
        auto target = registryreview::DirectTarget(environment, c.command);
        EXPECT_EQ(target ? *target : target.error().Message(), c.want) << c.command;
    }
}

TEST_F(RegistryFacadeTest, IdentityFoldsTheKeyButNotTheValueName) {
    auto& crypto = pc.Platform().crypto;
    // The identity of a value: a 64-character string made from the key and value name with the
    // simulated crypto.
    std::string const id = registryreview::ReferenceId(crypto, R"(HKEY_CURRENT_USER\Software\Run)", "Tool");
    EXPECT_EQ(id.size(), 64u);
    // A key that differs only in letter case, hive name included, gives the same id.
    EXPECT_EQ(id, registryreview::ReferenceId(crypto, R"(hkey_current_user\SOFTWARE\run)", "Tool"));
    // A value name that differs only in case gives a different id.
    EXPECT_NE(id, registryreview::ReferenceId(crypto, R"(HKEY_CURRENT_USER\Software\Run)", "tool"));
}

// ---- The cleanable matrix ----

TEST_F(RegistryFacadeTest, OnlyPlainMissingReferencesOnAttachedDrivesAreCleanable) {
    // One value per outcome: missing on C:, present, on a drive that is not attached, a %windir%
    // path under HKLM, behind a denied folder, a non-executable App Paths target, a font name
    // relative or on D:, 32-bit redirection, and SharedDLLs counters in both views.
    auto& b = pc.Builder();
    b.Value(Hive::CurrentUser, kRun, "GoneTool", RegValue::String(R"("C:\Tools\gone.exe" /tray)"))
        .Value(Hive::CurrentUser, kRun, "PresentTool", RegValue::String(R"(C:\Tools\here.exe)"))
        .File(R"(C:\Tools\here.exe)", 10)
        .Value(Hive::CurrentUser, kRun, "Unplugged", RegValue::String(R"(E:\Portable\sync.exe)"))
        .Value(Hive::LocalMachine, kRun, "SecurityHealth",
               RegValue::ExpandString(R"(%windir%\system32\SecurityHealthSystray.exe)"))
        .Value(Hive::LocalMachine, std::string(kAppPaths) + "oldapp.exe", "",
               RegValue::String(R"(C:\Program Files\OldApp\oldapp.exe)"))
        .Value(Hive::LocalMachine, std::string(kAppPaths) + "helper.exe", "",
               RegValue::String(R"(C:\Program Files\OldApp\helper.dll)"))
        .Value(Hive::CurrentUser, std::string(kUninstall) + "Gone", "DisplayIcon",
               RegValue::ExpandString(R"(%LOCALAPPDATA%\Gone\gone.exe,0)"))
        .Value(Hive::CurrentUser, std::string(kUninstall) + "Gone", "DisplayName",
               RegValue::String("Gone App"))
        .Value(Hive::LocalMachine, kFonts, "Lost Sans (TrueType)", RegValue::String("LostSans.ttf"))
        .Value(Hive::LocalMachine, kFonts, "Gone Serif (TrueType)", RegValue::String(R"(D:\Fonts\gone.ttf)"))
        .Folder(R"(C:\Locked)")
        .Value(Hive::CurrentUser, kRun, "Locked", RegValue::String(R"(C:\Locked\agent.exe)"))
        .Denied(R"(C:\Locked)", true)
        // A 32-bit registration: System32 in its path means SysWOW64, where the file is.
        .File(R"(C:\Windows\SysWOW64\wowshell.dll)", 10)
        .Value(Hive::LocalMachine,
               std::string(kClsid32) + "{11111111-2222-3333-4444-555555555555}\\InprocServer32", "",
               RegValue::ExpandString(R"(%SystemRoot%\System32\wowshell.dll)"))
        .Value(Hive::LocalMachine,
               std::string(kClsid) + "{11111111-2222-3333-4444-666666666666}\\InprocServer32", "",
               RegValue::String(R"(C:\Windows\System32\gone64.dll)"))
        .File(R"(C:\Program Files (x86)\Legacy\legacy.exe)", 10)
        .Value(Hive::LocalMachine, std::string(kAppPaths32) + "legacy.exe", "",
               RegValue::ExpandString(R"(%ProgramFiles%\Legacy\legacy.exe)"))
        .Value(Hive::LocalMachine, kSharedDlls32, R"(C:\Windows\System32\wowshell.dll)", RegValue::Dword(2))
        .Value(Hive::LocalMachine, kSharedDlls, R"(C:\Windows\System32\wowshell.dll)", RegValue::Dword(1));
    // D: is a fixed drive that is attached (its root exists), E: is not.
    std::filesystem::create_directories(pc.HostFolder() + "/drive-d");
    // Maps D: to the host folder created just above, so its root exists; E: is never mapped.
    b.MapDrive('D', pc.HostFolder() + "/drive-d");
    // Status reports whether any step of the builder chain above failed.
    ASSERT_TRUE(b.Status());

    struct Want {
        std::string_view category, name, scope, status;
        bool cleanable;
        // Only the start of the detail is compared, so the explanation may continue after it.
        std::string_view detail; // a prefix of the detail
    };
    Want const wants[] = {
        {"Startup", "GoneTool", "HKCU", "missing", true, "Referenced file not found."},
        {"Startup", "PresentTool", "HKCU", "present", false, "Referenced file exists."},
        {"Startup", "Unplugged", "HKCU", "missing", false,
         "Referenced file not found. A moved app, disconnected drive or incomplete uninstall may explain "
         "this. "
         "Investigation only; this value will not be removed by Kelmira."},
        {"Startup", "SecurityHealth", "HKLM", "missing", false, "Referenced file not found."},
        {"Startup", "Locked", "HKCU", "review", false, "Target could not be inspected: "},
        {"Application paths", "oldapp.exe", "HKLM", "missing", true, "Referenced file not found."},
        {"Application paths", "helper.exe", "HKLM", "review", false,
         "Application path is not an executable."},
        {"Application paths", "legacy.exe", "HKLM 32-bit", "present", false, "Referenced file exists."},
        {"Uninstall icons", "Gone App", "HKCU", "missing", true, "Referenced file not found."},
        {"COM components", "{11111111-2222-3333-4444-555555555555}", "HKLM 32-bit", "present", false,
         "Referenced file exists."},
        {"COM components", "{11111111-2222-3333-4444-666666666666}", "HKLM", "missing", true,
         "Referenced file not found."},
        {"Fonts", "Lost Sans (TrueType)", "HKLM", "missing", false,
         "Referenced file not found. A moved app, disconnected drive or incomplete uninstall may explain "
         "this. "
         "Investigation only. Relative filename checked against the Windows Fonts folder; other search "
         "locations are not covered."},
        {"Fonts", "Gone Serif (TrueType)", "HKLM", "missing", true, "Referenced file not found."},
    };
    // A scan that could read everything produces no notices.
    auto const report = Scan();
    EXPECT_EQ(report.notices, std::vector<std::string>{});
    for (Want const& want : wants) {
        // Scope is part of the match because the same category and name can appear in both the
        // 64-bit and the 32-bit view.
        auto const found = std::find_if(report.entries.begin(), report.entries.end(), [&](auto const& entry) {
            return entry.category == want.category && entry.name == want.name && entry.scope == want.scope;
        });
        ASSERT_NE(found, report.entries.end()) << want.name;
        EXPECT_EQ(found->status, want.status) << want.name;
        EXPECT_EQ(found->cleanable, want.cleanable) << want.name;
        EXPECT_TRUE(found->detail.starts_with(want.detail)) << want.name << ": " << found->detail;
        // Only HKCU entries can be changed without elevation; HKLM and HKLM 32-bit both require
        // it.
        EXPECT_EQ(found->requiresElevation, want.scope != "HKCU") << want.name;
    }
    // The 64-bit SharedDLLs counter names the same path, but there System32 is the native folder.
    auto const native = std::find_if(report.entries.begin(), report.entries.end(), [](auto const& entry) {
        // Picks the 64-bit SharedDLLs counter by the absence of WOW6432Node in its key.
        return entry.category == "Shared DLLs" && entry.key.find("WOW6432Node") == std::string::npos;
    });
    ASSERT_NE(native, report.entries.end());
    EXPECT_EQ(native->status, "missing");
    // The DWORD counter is shown as decimal text.
    EXPECT_EQ(native->valueData, "1");
    // Missing on an attached drive, so this counter may be cleaned.
    EXPECT_TRUE(native->cleanable);
    auto const wowCounter = std::find_if(report.entries.begin(), report.entries.end(), [](auto const& entry) {
        return entry.category == "Shared DLLs" && entry.key.find("WOW6432Node") != std::string::npos;
    });
    ASSERT_NE(wowCounter, report.entries.end());
    EXPECT_EQ(wowCounter->status, "present");
    // For the 32-bit counter, System32 in the value name is read as SysWOW64, where the file
    // exists.
    EXPECT_EQ(wowCounter->target, R"(C:\Windows\SysWOW64\wowshell.dll)");
    EXPECT_FALSE(wowCounter->cleanable);
    auto const wowCom = Find("COM components", "{11111111-2222-3333-4444-555555555555}");
    // The COM entry under the 32-bit CLSID key gets the same redirected target.
    EXPECT_EQ(wowCom.target, R"(C:\Windows\SysWOW64\wowshell.dll)");
}

TEST_F(RegistryFacadeTest, StartupOnlyScanSortsAndExplains) {
    // Three Run values whose names sort a, b, c, added in another order, so the report's order
    // comes from sorting by name.
    pc.Builder()
        .Value(Hive::CurrentUser, kRun, "b-gone", RegValue::String(R"("C:\Gone\b.exe" -x)"))
        .Value(Hive::CurrentUser, kRun, "a-counter", RegValue::Dword(3))
        .Value(Hive::CurrentUser, kRun, "c-folder", RegValue::String(R"(C:\Windows.exe)"))
        .Folder(R"(C:\Windows.exe)");
    // The startup-only scan returns these three Run entries and nothing else.
    auto const report = Get<RegistryReviewReport>("ScanRegistryStartupReferences");
    ASSERT_EQ(report.entries.size(), 3u);
    EXPECT_EQ(report.entries[0].name, "a-counter");
    // A DWORD cannot be read as a command, so the detail says so instead of naming a target.
    EXPECT_TRUE(report.entries[0].detail.starts_with("Could not read a string command: "));
    EXPECT_EQ(report.entries[1].status, "missing");
    // The quoted path with an argument yields the bare path as target.
    EXPECT_EQ(report.entries[1].target, R"(C:\Gone\b.exe)");
    // A folder whose name ends in .exe is not taken for an executable.
    EXPECT_EQ(report.entries[2].detail, "The target is a folder, not an executable.");
    // That entry gets an empty id.
    EXPECT_EQ(report.entries[2].id, "");
}

// ---- Clean and restore ----

TEST_F(RegistryFacadeTest, CleanThenRestorePutsEveryTypeBackExactly) {
    // Elevated so that the HKLM SharedDLLs value can be written; the three cases cover a string,
    // an expandable string and a DWORD.
    pc.Builder()
        .Elevated(true)
        .Value(Hive::CurrentUser, kRun, "Plain", RegValue::String(R"("C:\Gone\plain.exe" --tray)"))
        .Value(Hive::CurrentUser, std::string(kUninstall) + "Expand", "DisplayIcon",
               RegValue::ExpandString(R"(%LOCALAPPDATA%\Expand\expand.exe,0)"))
        .Value(Hive::LocalMachine, kSharedDlls, R"(C:\Program Files\Gone\shared.dll)", RegValue::Dword(3));
    struct Case {
        std::string_view category, name;
        Hive hive;
        std::string key, valueName;
    };
    Case const cases[] = {
        {"Startup", "Plain", Hive::CurrentUser, kRun, "Plain"},
        {"Uninstall icons", "Expand", Hive::CurrentUser, std::string(kUninstall) + "Expand", "DisplayIcon"},
        {"Shared DLLs", R"(C:\Program Files\Gone\shared.dll)", Hive::LocalMachine, kSharedDlls,
         R"(C:\Program Files\Gone\shared.dll)"},
    };
    for (Case const& c : cases) {
        // Snapshot of the value, compared after restore including its type.
        auto const before = Value(c.hive, c.key, c.valueName);
        ASSERT_TRUE(before) << c.name;
        auto const entry = Find(c.category, c.name);
        ASSERT_TRUE(entry.cleanable) << c.name << ": " << entry.detail;
        // Cleaning returns the recovery record it wrote.
        auto const record = Get<RegistryCareBackup>("CleanRegistryReference", Args(entry));
        EXPECT_EQ(record.state, "cleaned");
        // The value is gone once cleaning reports success.
        EXPECT_EQ(Value(c.hive, c.key, c.valueName), std::nullopt) << c.name;
        // A second attempt finds the value gone.
        EXPECT_EQ(ErrorOf("CleanRegistryReference", Args(entry)),
                  "The system cannot find the file specified");

        // Restoring by record id puts back exactly the value that was removed.
        ASSERT_TRUE(Call("RestoreRegistryReference", Args(record.id))) << c.name;
        EXPECT_EQ(Value(c.hive, c.key, c.valueName), before) << c.name;
        // A record can be restored once; a second restore is refused.
        EXPECT_EQ(ErrorOf("RestoreRegistryReference", Args(record.id)), "record is already restored");
    }
    auto const records = Get<std::vector<RegistryCareBackup>>("ListRegistryRecovery");
    // One record per cleaned value, each now in the restored state.
    ASSERT_EQ(records.size(), 3u);
    for (auto const& record : records)
        EXPECT_EQ(record.state, "restored");
    auto const history = History();
    // Three cleans and three restores. History is listed newest first, so its last entry is the
    // first clean (Plain) and its first entry is the last restore.
    ASSERT_EQ(history.size(), 6u);
    // The text is cut where the recovery ID begins, since the id is not fixed by the test.
    EXPECT_EQ(history.back().substr(0, history.back().find(" | recovery ID: ")),
              "REGISTRY_CLEAN Cleaned missing Startup reference: Plain | "
              "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run | value: Plain");
    EXPECT_TRUE(
        history.front().starts_with("REGISTRY_RESTORE Restored original registry reference | Recovery ID: "));
}

TEST_F(RegistryFacadeTest, RefusalsWriteNoRecordAndLeaveTheValue) {
    pc.Builder()
        .Value(Hive::LocalMachine, std::string(kAppPaths) + "gone.exe", "",
               RegValue::String(R"(C:\Gone\gone.exe)"))
        .Value(Hive::CurrentUser, kRun, "Back", RegValue::String(R"(C:\Back\back.exe)"))
        .Value(Hive::CurrentUser, kRun, "Edited", RegValue::String(R"(C:\Edited\old.exe)"));
    // All three entries look cleanable when scanned; the registry then changes before any clean.
    auto const machine = Find("Application paths", "gone.exe");
    auto const back = Find("Startup", "Back");
    auto const edited = Find("Startup", "Edited");
    ASSERT_TRUE(machine.cleanable && back.cleanable && edited.cleanable);
    // The back target now exists and the Edited command changes, so the earlier entries no longer
    // match the system.
    pc.Builder()
        .File(R"(C:\Back\back.exe)", 1)
        .Value(Hive::CurrentUser, kRun, "Edited", RegValue::String(R"(C:\Edited\new.exe)"));
    // A copy with its key moved to RunOnce, a location that cleaning does not accept.
    auto forged = back;
    forged.key = R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\RunOnce)";
    // A copy whose scope no longer matches its HKCU key.
    auto scoped = back;
    scoped.scope = "HKLM";

    // The process is not elevated, so writing the machine-wide value fails with the platform's
    // access message.
    EXPECT_EQ(
        ErrorOf("CleanRegistryReference", Args(machine)),
        "cannot write this reference; machine-wide values require administrator access: Access is denied");
    // Back's target now exists, so the entry is refused with the general rescan sentence.
    EXPECT_EQ(ErrorOf("CleanRegistryReference", Args(back)),
              "target is present, ambiguous, protected or on an unavailable drive; scan again");
    // The stored command no longer equals the current data.
    EXPECT_EQ(ErrorOf("CleanRegistryReference", Args(edited)), "value changed; scan again");
    EXPECT_EQ(ErrorOf("CleanRegistryReference", Args(forged)),
              "this category or location is investigation only");
    EXPECT_EQ(ErrorOf("CleanRegistryReference", Args(scoped)), "registry scope and location do not match");
    // No refusal wrote a recovery record, changed a value or added a history entry.
    EXPECT_EQ(RecordFiles(), std::vector<std::string>{});
    EXPECT_TRUE(Value(Hive::LocalMachine, std::string(kAppPaths) + "gone.exe", ""));
    EXPECT_TRUE(Value(Hive::CurrentUser, kRun, "Back"));
    EXPECT_EQ(History(), std::vector<std::string>{});
}

TEST_F(RegistryFacadeTest, RestoreNeverOverwritesAnotherValue) {
    pc.Builder().Value(Hive::CurrentUser, kRun, "Tool", RegValue::String(R"(C:\Gone\tool.exe)"));
    // Cleans Tool and keeps its recovery record.
    auto const record = Get<RegistryCareBackup>("CleanRegistryReference", Args(Find("Startup", "Tool")));
    // Different data is then written under the same value name.
    pc.Builder().Value(Hive::CurrentUser, kRun, "Tool", RegValue::String(R"(C:\New\tool.exe)"));
    // Restore refuses to write over data that differs from the record.
    EXPECT_EQ(ErrorOf("RestoreRegistryReference", Args(record.id)),
              "destination now contains another value; nothing overwritten");
    // The new data is left as it was.
    EXPECT_EQ(Value(Hive::CurrentUser, kRun, "Tool"), RegValue::String(R"(C:\New\tool.exe)"));
    // The same data put back by someone else: the record simply becomes restored.
    pc.Builder().Value(Hive::CurrentUser, kRun, "Tool", RegValue::String(R"(C:\Gone\tool.exe)"));
    // Now that the destination holds exactly the recorded data, restore succeeds.
    ASSERT_TRUE(Call("RestoreRegistryReference", Args(record.id)));
    // The listing then shows the record as restored.
    EXPECT_EQ(Get<std::vector<RegistryCareBackup>>("ListRegistryRecovery").at(0).state, "restored");
}

// ---- Records are untrusted ----

TEST_F(RegistryFacadeTest, TamperedRecordsAreRefusedAndListingFailsAsAWhole) {
    pc.Builder().Value(Hive::CurrentUser, kRun, "Tool", RegValue::String(R"(C:\Gone\tool.exe)"));
    auto const record = Get<RegistryCareBackup>("CleanRegistryReference", Args(Find("Startup", "Tool")));
    // Host path of the record file, so the test can rewrite it directly on disk.
    std::string const path = pc.HostPath(std::string(kRecovery) + "\\" + record.id + ".json");
    std::string original;
    {
        std::ifstream in(path, std::ios::binary);
        // Keeps the original bytes, so each case edits a fresh copy.
        original.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Truncates on open, so no bytes of a longer earlier case remain.
    auto const write = [](std::string const& file, std::string const& text) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    };
    // Parses the original record, applies one change and serialises it again.
    auto const edited = [&](auto change) {
        auto json = *core::ParseJson(original);
        change(json);
        return core::DumpJson(json);
    };
    // A 32-character id other than the record's; at the end of this test it is accepted as an id,
    // yet fails identity.
    std::string const other = std::string(32, 'a');
    struct Case {
        std::string_view what;
        std::string text;
        std::string_view error;
    };
    // Each tampered text with the error that restore must give; an empty error means only that
    // restore must fail.
    Case const cases[] = {
        {"bad state", edited([](core::Json& j) { j["state"] = "done"; }), "invalid recovery state"},
        {"other id", edited([&](core::Json& j) { j["id"] = other; }), "recovery identity mismatch"},
        {"other key",
         edited([](core::Json& j) { j["entry"]["key"] = R"(HKEY_CURRENT_USER\Software\Classes\x)"; }),
         "recovery identity mismatch"},
        {"machine key in the user scope", edited([&](core::Json& j) {
             std::string const key = R"(HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run)";
             j["entry"]["key"] = key;
             // The entry id is recomputed for the machine key, so the identity check passes and
             // only the scope check can refuse it.
             j["entry"]["id"] = registryreview::ReferenceId(pc.Platform().crypto, key, "Tool");
         }),
         "registry scope and location do not match"},
        {"binary value", edited([](core::Json& j) { j["entry"]["valueType"] = 3; }),
         "unsupported registry value type"},
        {"not JSON", "{\"id\":", ""},
        {"too large", std::string(1048577, ' '), "invalid recovery file"},
    };
    // Every case overwrites the same record file.
    for (Case const& c : cases) {
        write(path, c.text);
        // Restore reads the rewritten file under the original id.
        std::string const error = ErrorOf("RestoreRegistryReference", Args(record.id));
        if (!c.error.empty())
            EXPECT_EQ(error, c.error) << c.what;
        else
            EXPECT_NE(error, "(succeeded)") << c.what;
        // One unreadable record makes the whole listing fail.
        EXPECT_TRUE(ErrorOf("ListRegistryRecovery", Args())
                        .starts_with("a recovery record cannot be read; no records removed: "))
            << c.what;
        // No tampered record restored the value.
        EXPECT_EQ(Value(Hive::CurrentUser, kRun, "Tool"), std::nullopt) << c.what;
    }
    // A valid record under another valid name fails its identity.
    write(path, original);
    // The original record is moved under the other id's file name, so its contents no longer match
    // its name.
    std::filesystem::rename(path, pc.HostPath(std::string(kRecovery) + "\\" + other + ".json"));
    EXPECT_EQ(ErrorOf("RestoreRegistryReference", Args(other)), "recovery identity mismatch");
    // An id holding path parts is refused as invalid, not reported as a mismatch.
    EXPECT_EQ(ErrorOf("RestoreRegistryReference", Args("../../settings")), "invalid recovery ID");
}

// ---- Export ----

TEST(RegistryExportTest, WritesTheBytesRegeditWrites) {
    // Builds the expected bytes: an FF FE byte-order mark, then each ASCII character followed by a
    // zero byte, which is UTF-16 little endian for ASCII text.
    auto const utf16 = [](std::string_view ascii) {
        std::string out = "\xFF\xFE";
        for (char c : ascii) {
            out.push_back(c);
            out.push_back('\0');
        }
        return out;
    };
    // Type 4 is a DWORD, exported as dword: with eight hex digits.
    RegistryReviewEntry dll;
    dll.key = R"(HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\SharedDLLs)";
    // Backslashes and quotes in the value name must be escaped in the .reg text.
    dll.valueName = R"(C:\Program Files\A "B"\x.dll)";
    dll.valueType = 4;
    dll.valueData = "3";
    // Lines end with CRLF, and the header is followed by a blank line.
    EXPECT_EQ(*registryreview::ExportBytes(dll),
              utf16("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs]\r\n"
                    "\"C:\\\\Program Files\\\\A \\\"B\\\"\\\\x.dll\"=dword:00000003\r\n"));

    RegistryReviewEntry expand;
    expand.key = R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\App Paths\a.exe)";
    // Type 2 is an expandable string, exported as hex(2) bytes of its UTF-16 text plus the
    // terminating NUL.
    expand.valueType = 2;
    expand.command = "%ProgramFiles%\\a.exe"; // 20 characters: 42 bytes with the NUL
    // The hex list wraps after a comma with a backslash and continues on a line indented by two
    // spaces.
    EXPECT_EQ(*registryreview::ExportBytes(expand),
              utf16("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\a.exe]\r\n"
                    "@=hex(2):25,00,50,00,72,00,6f,00,67,00,72,00,61,00,6d,00,46,00,69,00,6c,00,65,00,\\\r\n"
                    "  73,00,25,00,5c,00,61,00,2e,00,65,00,78,00,65,00,00,00\r\n"));

    // A value name containing a newline cannot be written as a .reg line.
    expand.valueName = "two\nlines";
    EXPECT_EQ(registryreview::ExportBytes(expand).error().Message(), "value name cannot be exported");
    // One more than the largest 32-bit value, so it cannot be exported as a DWORD.
    dll.valueData = "4294967296";
    EXPECT_FALSE(registryreview::ExportBytes(dll));
}

} // namespace
