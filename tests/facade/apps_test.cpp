// Installed apps through the operation table: the inventory, the vendor uninstaller, and the leftover
// review and removal with its recovery copy, on small simulated PCs.
#include "app/composition.h"
#include "baseline/leftovers.h"
#include "baseline/uninstall.h"
#include "core/codec.h"
#include "models/history.h"
#include "models/software.h"
#include "platform/sim/builder.h"
#include "platform/sim/clock.h"
#include "support/args.h"
#include "support/test_pc.h"

#include <chrono>
#include <optional>

#include <gtest/gtest.h>

namespace {

using platform::Hive;
using platform::RegValue;

constexpr char kMachine[] = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\)";
constexpr char kWow[] = R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\)";
constexpr char kUser[] = R"(Software\Microsoft\Windows\CurrentVersion\Uninstall\)";
constexpr char kLocal[] = R"(C:\Users\Ann\AppData\Local)";
constexpr char kRoaming[] = R"(C:\Users\Ann\AppData\Roaming)";
constexpr char kCode[] = "{8A1C3D2E-6B4F-4E1A-9C7D-2F5B8E0A4C61}";

class AppsTest : public ::testing::Test {
protected:
    AppsTest()
        : pc(&clock) {}

    void Start() { kelmira.emplace(pc.Platform()); }
    core::Result<core::Json> Call(std::string_view name, core::Json const& params) {
        if (!kelmira)
            Start();
        return kelmira->Operations().Call(name, params);
    }
    std::string ErrorOf(std::string_view name, core::Json const& params) {
        auto result = Call(name, params);
        return result ? "(succeeded)" : result.error().Message();
    }
    template <typename T>
    T CallAs(std::string_view name, core::Json const& params) {
        auto result = Call(name, params);
        EXPECT_TRUE(result) << name << ": " << result.error().Message();
        if (!result)
            return T{};
        auto decoded = core::JsonCodec<T>::Decode(*result);
        EXPECT_TRUE(decoded);
        return decoded ? *decoded : T{};
    }
    std::vector<models::InstalledApp> Inventory() {
        return CallAs<std::vector<models::InstalledApp>>("GetInstalledSoftware", Args());
    }

    void Entry(Hive hive, std::string const& key, std::string const& name, std::string const& version,
               std::string const& publisher = "Vendor") {
        pc.Builder()
            .Value(hive, key, "DisplayName", RegValue::String(name))
            .Value(hive, key, "DisplayVersion", RegValue::String(version))
            .Value(hive, key, "Publisher", RegValue::String(publisher));
    }
    // A per-user app with a vendor uninstaller and data in both AppData folders.
    void Medal() {
        pc.Builder().File(std::string(kLocal) + R"(\Programs\Medal\Update.exe)", 1000);
        Entry(Hive::CurrentUser, std::string(kUser) + "Medal", "Medal", "4.2", "Medal B.V.");
        pc.Builder()
            .Value(Hive::CurrentUser, std::string(kUser) + "Medal", "UninstallString",
                   RegValue::String(R"("%LOCALAPPDATA%\Programs\Medal\Update.exe" --uninstall)"))
            .TextFile(std::string(kRoaming) + R"(\Medal\settings.json)", R"({"clips":"D:\\Clips"})")
            .TextFile(std::string(kRoaming) + R"(\Medal\store\clips.db)", std::string(3000, 'c'))
            .TextFile(std::string(kLocal) + R"(\Medal\logs\main.log)", "started\r\nstopped\r\n")
            .TextFile(std::string(kLocal) + R"(\Medal\cache.bin)", std::string(70000, 'x'));
    }
    std::string UninstallMedal() {
        auto apps = Inventory();
        EXPECT_EQ(apps.size(), 1u);
        EXPECT_TRUE(Call("LaunchUninstaller", Args(apps.at(0).uninstallString)));
        return apps.at(0).uninstallString;
    }
    models::SoftwareLeftoverReview Review(std::string const& name = "Medal",
                                          std::string const& publisher = "Medal B.V.") {
        return CallAs<models::SoftwareLeftoverReview>("ReviewSoftwareLeftovers", Args(name, publisher));
    }
    std::optional<std::string> Text(std::string const& path) {
        auto text = pc.Platform().files.ReadFile(path);
        return text ? std::optional<std::string>(*text) : std::nullopt;
    }
    bool Exists(std::string const& path) { return static_cast<bool>(pc.Platform().files.Lstat(path)); }

    platform::sim::ManualClock clock{platform::sim::ManualClock::kDefaultStart, 3600};
    TestPc pc;
    std::optional<app::Composition> kelmira;
};

TEST_F(AppsTest, TheInventoryReadsAllThreePlacesOnceEachInNameOrder) {
    // The same name and version in all three places: the 64-bit machine entry wins.
    Entry(Hive::LocalMachine, std::string(kMachine) + "Zed", "Zed Editor", "1.0", "Native");
    Entry(Hive::LocalMachine, std::string(kWow) + "Zed", "ZED EDITOR", "1.0", "Wow");
    Entry(Hive::CurrentUser, std::string(kUser) + "Zed", "Zed Editor", "1.0", "User");
    // The same name in two versions is listed twice.
    Entry(Hive::LocalMachine, std::string(kWow) + "GameInput1", "Microsoft GameInput", "10.1.22621");
    Entry(Hive::CurrentUser, std::string(kUser) + "GameInput2", "Microsoft GameInput", "10.1.26100");
    // Left out: a system component, an update of another entry, no name, a blank name.
    Entry(Hive::LocalMachine, std::string(kMachine) + "Runtime", "VC Runtime", "14");
    pc.Builder().Value(Hive::LocalMachine, std::string(kMachine) + "Runtime", "SystemComponent",
                       RegValue::Dword(1));
    Entry(Hive::LocalMachine, std::string(kWow) + "KB1", "Update for Zed", "1");
    pc.Builder().Value(Hive::LocalMachine, std::string(kWow) + "KB1", "ParentKeyName",
                       RegValue::String("Zed"));
    pc.Builder().Value(Hive::CurrentUser, std::string(kUser) + "Nameless", "Publisher",
                       RegValue::String("X"));
    Entry(Hive::CurrentUser, std::string(kUser) + "Blank", " \t ", "1");
    // A SystemComponent of 0 or of the wrong type lists the entry.
    Entry(Hive::CurrentUser, std::string(kUser) + "Alpha", "alpha tool", "2");
    pc.Builder().Value(Hive::CurrentUser, std::string(kUser) + "Alpha", "SystemComponent",
                       RegValue::String("1"));

    auto const apps = Inventory();
    std::vector<std::pair<std::string, std::string>> listed;
    for (auto const& app : apps)
        listed.emplace_back(app.name, app.publisher);
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{{"alpha tool", "Vendor"},
                                                                        {"Microsoft GameInput", "Vendor"},
                                                                        {"Microsoft GameInput", "Vendor"},
                                                                        {"Zed Editor", "Native"}}));
    EXPECT_EQ(apps.at(1).version, "10.1.22621");
    EXPECT_EQ(apps.at(2).version, "10.1.26100");
    EXPECT_EQ(apps.at(3).source, "Registry");
}

TEST_F(AppsTest, EntryValuesBecomeFieldsWithSizesThatSaturate) {
    struct Case {
        char const* key;
        std::optional<RegValue> size;
        std::int64_t kb;
        char const* text;
    };
    Case const cases[] = {
        {"NoSize", std::nullopt, 0, ""},
        {"Zero", RegValue::Dword(0), 0, ""},
        {"OneAndHalf", RegValue::Dword(1536), 1536, "1.5 MB"},
        {"Thousand", RegValue::Dword(1000), 1000, "1000.0 KB"},
        {"TextSize", RegValue::String("2048"), 0, ""},
        {"Qword", RegValue::Qword(5ull << 30), 5ll << 30, "5.0 TB"},
        {"Huge", RegValue::Qword(~0ull), INT64_MAX, "16.0 EB"},
    };
    for (auto const& c : cases) {
        std::string const key = std::string(kMachine) + c.key;
        Entry(Hive::LocalMachine, key, c.key, "1");
        if (c.size)
            pc.Builder().Value(Hive::LocalMachine, key, "EstimatedSize", *c.size);
    }
    std::string const quiet = std::string(kUser) + "QuietOnly";
    Entry(Hive::CurrentUser, quiet, "QuietOnly", "3.1");
    pc.Builder()
        .Value(Hive::CurrentUser, quiet, "QuietUninstallString", RegValue::String(R"("C:\q\u.exe" /S)"))
        .Value(Hive::CurrentUser, quiet, "UninstallString", RegValue::String(""))
        .Value(Hive::CurrentUser, quiet, "InstallDate", RegValue::String("20240812"))
        .Value(Hive::CurrentUser, quiet, "InstallLocation", RegValue::ExpandString(R"(%LOCALAPPDATA%\Q)"))
        .Value(Hive::CurrentUser, quiet, "Publisher", RegValue::Dword(7));

    auto const apps = Inventory();
    for (auto const& c : cases) {
        auto const app =
            std::find_if(apps.begin(), apps.end(), [&](auto const& a) { return a.name == c.key; });
        ASSERT_NE(app, apps.end()) << c.key;
        EXPECT_EQ(app->estimatedSizeKb, c.kb) << c.key;
        EXPECT_EQ(app->formattedSize, c.text) << c.key;
    }
    auto const app =
        std::find_if(apps.begin(), apps.end(), [](auto const& a) { return a.name == "QuietOnly"; });
    ASSERT_NE(app, apps.end());
    EXPECT_EQ(app->uninstallString, R"("C:\q\u.exe" /S)");
    EXPECT_EQ(app->installDate, "20240812");
    EXPECT_EQ(app->installLocation, R"(%LOCALAPPDATA%\Q)"); // as stored, not expanded
    EXPECT_EQ(app->publisher, "");                          // not a string
}

TEST_F(AppsTest, ANameThatIsNotAStringFailsTheInventoryAndKeepsTheCatalogue) {
    Medal();
    Inventory();
    pc.Builder().Value(Hive::LocalMachine, std::string(kMachine) + "Odd", "DisplayName", RegValue::Dword(5));
    EXPECT_EQ(ErrorOf("GetInstalledSoftware", Args()),
              "installed-app name could not be read: the value is not a string");
}

// Every vendor command the launch meets, as ParseVendorCommand sees it on the simulated PC.
TEST_F(AppsTest, VendorCommandsAreRewrittenOrRefused) {
    auto& files = pc.Platform().files;
    pc.Builder()
        .File(R"(C:\Program Files\Vendor App\uninstall.exe)", 100)
        .File(R"(C:\Users\Ann\AppData\Local\Discord\Update.exe)", 100)
        .File(R"(C:\Tools\remove.bat)", 10)
        .Link(R"(C:\Tools\remove.exe)", R"(C:\Windows\System32\cmd.exe)",
              platform::sim::LinkKind::SymbolicLink);
    auto shortShell = files.ShortPath(R"(C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe)");
    ASSERT_TRUE(shortShell);
    ASSERT_NE(*shortShell, R"(C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe)");

    std::string const msi = R"(C:\Windows\System32\msiexec.exe)";
    std::string const code = kCode;
    struct Case {
        std::string command;
        std::string error; // empty: accepted
        baseline::VendorCommand expected = {};
    };
    std::string const unsupported(baseline::kUnsupportedUninstaller);
    std::string const shell(baseline::kShellUninstaller);
    std::vector<Case> const cases = {
        {"MsiExec.exe /I" + code, "", {msi, {"/x" + code}}},
        {"msiexec /i " + code, "", {msi, {"/x", code}}},
        {R"("D:\Somewhere\MSIEXEC.EXE" -X)" + code + " /qn REBOOT=ReallySuppress",
         "",
         {msi, {"/x" + code, "/qn", "REBOOT=ReallySuppress"}}},
        {"msiexec /X " + code + " /l*v C:\\Logs\\remove.log /norestart",
         "",
         {msi, {"/x", code, "/l*v", R"(C:\Logs\remove.log)", "/norestart"}}},
        {"msiexec /p C:\\patch.msp", unsupported},
        {"msiexec /a C:\\app.msi", unsupported},
        {"msiexec /fa " + code, unsupported},
        {"msiexec /f" + code, unsupported},
        {"msiexec /j" + code, unsupported},
        {"msiexec /update C:\\patch.msp", unsupported},
        {"msiexec /package C:\\app.msi", unsupported},
        {"msiexec /i C:\\evil.msi", unsupported},
        {"msiexec /x" + code + " /i" + code, unsupported},
        {"msiexec /x " + code + " /p C:\\patch.msp", unsupported},
        {"msiexec /x {not-a-code}", unsupported},
        {"msiexec", unsupported},
        {R"("%LOCALAPPDATA%\Discord\Update.exe" --uninstall)",
         "",
         {R"(C:\Users\Ann\AppData\Local\Discord\Update.exe)", {"--uninstall"}}},
        {R"("C:\Program Files\Vendor App\uninstall.exe" /S)",
         "",
         {R"(C:\Program Files\Vendor App\uninstall.exe)", {"/S"}}},
        {R"(C:\Program Files\Vendor App\uninstall.exe)", unsupported}, // unquoted: C:\Program
        {R"(uninstall.exe /S)", unsupported},
        {R"(\\server\share\uninstall.exe)", unsupported},
        {R"(C:\Tools\remove.bat)", unsupported},
        {R"(C:\Windows\System32\rundll32.exe C:\x.dll,Uninstall)", shell},
        {R"("C:\Windows\SysWOW64\RunDll32.EXE" "C:\nv\NVI2.DLL",UninstallPackage Display.Driver)", shell},
        {R"(C:\Windows\System32\cmd.exe /c del C:\x)", shell},
        {*shortShell + " -File C:\\x.ps1", shell},
        {R"(C:\Tools\remove.exe /c echo)", shell},
        {"", std::string(baseline::kInvalidUninstaller)},
        {"   ", std::string(baseline::kInvalidUninstaller)},
    };
    for (auto const& c : cases) {
        auto parsed = baseline::ParseVendorCommand(pc.Platform(), c.command);
        if (c.error.empty()) {
            ASSERT_TRUE(parsed) << c.command << ": " << parsed.error().Message();
            EXPECT_EQ(parsed->program, c.expected.program) << c.command;
            EXPECT_EQ(parsed->arguments, c.expected.arguments) << c.command;
        } else {
            EXPECT_EQ(parsed ? "(accepted)" : parsed.error().Message(), c.error) << c.command;
        }
    }
}

TEST_F(AppsTest, UninstallersStartOnlyForTheCommandsListedNow) {
    Medal();
    std::string const msiKey = std::string(kWow) + kCode;
    Entry(Hive::LocalMachine, msiKey, "Node.js", "20.15.0");
    pc.Builder().Value(Hive::LocalMachine, msiKey, "UninstallString",
                       RegValue::String(std::string("MsiExec.exe /I") + kCode));
    auto const apps = Inventory();
    ASSERT_EQ(apps.size(), 2u);
    pc.ClearToolCalls();

    // The vendor changed the command after the page listed it: nothing starts.
    pc.Builder().Value(
        Hive::CurrentUser, std::string(kUser) + "Medal", "UninstallString",
        RegValue::String(R"("C:\Users\Ann\AppData\Local\Programs\Medal\Update.exe" --remove)"));
    EXPECT_EQ(ErrorOf("LaunchUninstaller", Args(apps.at(0).uninstallString)),
              "the registered uninstaller changed; refresh installed apps");
    EXPECT_EQ(ErrorOf("LaunchUninstaller", Args("")),
              "the registered uninstaller changed; refresh installed apps");
    EXPECT_TRUE(pc.ToolCalls().empty());

    // Windows Installer removes the product: the entry goes, and the uninstall really was a removal.
    EXPECT_TRUE(Call("LaunchUninstaller", Args(apps.at(1).uninstallString)));
    EXPECT_EQ(pc.ToolCalls(), (ToolCallList{{"msiexec", "/x" + std::string(kCode)}}));
    auto const after = Inventory();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.at(0).name, "Medal");

    // The vendor's own uninstaller takes its entry and leaves the data behind.
    EXPECT_TRUE(Call("LaunchUninstaller", Args(after.at(0).uninstallString)));
    EXPECT_TRUE(Inventory().empty());
    EXPECT_TRUE(Exists(std::string(kRoaming) + R"(\Medal\settings.json)"));

    // A registered program that is gone cannot start.
    Entry(Hive::CurrentUser, std::string(kUser) + "Gone", "Gone", "1");
    pc.Builder().Value(Hive::CurrentUser, std::string(kUser) + "Gone", "UninstallString",
                       RegValue::String(R"("C:\Program Files\Gone\unins000.exe")"));
    EXPECT_EQ(ErrorOf("LaunchUninstaller", Args(R"("C:\Program Files\Gone\unins000.exe")")),
              "registered uninstaller executable is unavailable");
}

TEST_F(AppsTest, ReviewRemovalAndRestoreGiveEveryByteBack) {
    Medal();
    std::string const settings = std::string(kRoaming) + R"(\Medal\settings.json)";
    std::string const clips = std::string(kRoaming) + R"(\Medal\store\clips.db)";
    std::string const log = std::string(kLocal) + R"(\Medal\logs\main.log)";
    std::string const cache = std::string(kLocal) + R"(\Medal\cache.bin)";
    std::vector<std::pair<std::string, std::string>> before;
    for (auto const& path : {settings, clips, log, cache})
        before.emplace_back(path, *Text(path));

    // Not before the app has gone.
    Inventory();
    EXPECT_EQ(ErrorOf("ReviewSoftwareLeftovers", Args("Medal", "Medal B.V.")),
              "Medal still appears in installed apps; finish its uninstaller, then verify again");
    EXPECT_EQ(ErrorOf("ReviewSoftwareLeftovers", Args("Medal", "Someone else")),
              "select an app from a fresh installed-app inventory first");
    UninstallMedal();

    auto const review = Review();
    EXPECT_EQ(review.appName, "Medal");
    EXPECT_EQ(review.token.size(), 32u);
    ASSERT_EQ(review.folders.size(), 2u);
    EXPECT_EQ(review.folders[0].path, std::string(kLocal) + R"(\Medal)");
    EXPECT_EQ(review.folders[0].locationType, "LOCALAPPDATA");
    EXPECT_EQ(review.folders[0].sizeBytes, 70000 + 18);
    EXPECT_EQ(review.folders[1].path, std::string(kRoaming) + R"(\Medal)");
    EXPECT_EQ(review.folders[1].locationType, "APPDATA");
    EXPECT_EQ(review.notes.size(), 1u);

    // A folder named twice, or one the review did not offer, moves nothing.
    EXPECT_EQ(ErrorOf("RemoveReviewedSoftwareLeftovers",
                      Args(review.token,
                           std::vector<std::string>{review.folders[0].path, review.folders[0].path}, false)),
              "folder is not part of this review");
    EXPECT_EQ(ErrorOf("RemoveReviewedSoftwareLeftovers",
                      Args(review.token, std::vector<std::string>{R"(C:\Users\Ann\Documents)"}, false)),
              "folder is not part of this review");
    EXPECT_EQ(
        ErrorOf("RemoveReviewedSoftwareLeftovers", Args(review.token, std::vector<std::string>{}, false)),
        "select between one and three reviewed folders");

    auto const result = CallAs<models::SoftwareCleanupResult>(
        "RemoveReviewedSoftwareLeftovers",
        Args(review.token, std::vector<std::string>{review.folders[0].path, review.folders[1].path}, false));
    EXPECT_EQ(result.removedFiles, 4);
    EXPECT_EQ(result.bytes, review.folders[0].sizeBytes + review.folders[1].sizeBytes);
    EXPECT_TRUE(result.errors.empty()) << result.errors.front();
    EXPECT_TRUE(result.batchId.starts_with("uninstall_"));
    EXPECT_FALSE(Exists(review.folders[0].path));
    EXPECT_FALSE(Exists(review.folders[1].path));

    auto const history = CallAs<std::vector<models::ActionHistoryEntry>>("GetActionHistory", Args());
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.front().actionType, "LEFTOVER_CLEAN");
    EXPECT_EQ(history.front().summary, "Moved to recovery 4 leftover files for Medal");
    EXPECT_TRUE(history.front().canRollback);
    EXPECT_EQ(history.front().batchId, result.batchId);

    // The token is spent.
    EXPECT_EQ(ErrorOf("RemoveReviewedSoftwareLeftovers",
                      Args(review.token, std::vector<std::string>{review.folders[0].path}, false)),
              "review expired; scan leftovers again");

    auto const restored = CallAs<models::RestoreResult>("RestoreQuarantineBatch", Args(result.batchId));
    EXPECT_EQ(restored.count, 4);
    for (auto const& [path, text] : before)
        EXPECT_EQ(Text(path), text) << path;
}

TEST_F(AppsTest, PermanentRemovalKeepsUnreviewedFilesAndHasNoUndo) {
    Medal();
    UninstallMedal();
    auto const review = Review();
    ASSERT_EQ(review.folders.size(), 2u);
    // Added between the review and the removal, in a folder of its own: its folders stay with it.
    std::string const late = std::string(kRoaming) + R"(\Medal\late\new.txt)";
    pc.Builder().TextFile(late, "new");
    // The root of the folder changed (a new subfolder holding a file), so the review no longer holds.
    EXPECT_EQ(ErrorOf("RemoveReviewedSoftwareLeftovers",
                      Args(review.token, std::vector<std::string>{review.folders[1].path}, true)),
              "folder changed since review; scan again");
    EXPECT_TRUE(Exists(std::string(kRoaming) + R"(\Medal\settings.json)"));

    auto const result = CallAs<models::SoftwareCleanupResult>(
        "RemoveReviewedSoftwareLeftovers",
        Args(review.token, std::vector<std::string>{review.folders[0].path}, true));
    EXPECT_EQ(result.removedFiles, 2);
    EXPECT_EQ(result.batchId, "");
    EXPECT_FALSE(Exists(review.folders[0].path));
    auto const history = CallAs<std::vector<models::ActionHistoryEntry>>("GetActionHistory", Args());
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.front().summary, "Permanently removed 2 leftover files for Medal");
    EXPECT_FALSE(history.front().canRollback);
    EXPECT_EQ(history.front().batchId, "");
}

TEST_F(AppsTest, AFileTouchedAfterTheReviewStopsTheRemovalBeforeAnythingMoves) {
    Medal();
    UninstallMedal();
    auto const review = Review();
    ASSERT_EQ(review.folders.size(), 2u);
    std::string const log = std::string(kLocal) + R"(\Medal\logs\main.log)";
    platform::sim::FileOptions touched;
    touched.lastWriteUnixNanos = clock.NowUnixNanos() + 1'000'000'000;
    pc.Builder().TextFile(log, "started\r\nstopped\r\n", touched); // same size, new time
    std::vector<std::string> const both = {review.folders[1].path, review.folders[0].path};
    EXPECT_EQ(ErrorOf("RemoveReviewedSoftwareLeftovers", Args(review.token, both, false)),
              "folder changed since review; scan again");
    // Nothing moved, not even from the unchanged folder named first, and no batch was made.
    EXPECT_TRUE(Exists(std::string(kRoaming) + R"(\Medal\settings.json)"));
    EXPECT_TRUE(Exists(log));
    auto const info = CallAs<models::QuarantineInfo>("GetQuarantineInfo", Args());
    EXPECT_TRUE(!info.batches || info.batches->empty());
}

TEST_F(AppsTest, TokensExpireAndAtMostTwentyReviewsAreActive) {
    Medal();
    UninstallMedal();
    auto const first = Review();
    ASSERT_FALSE(first.token.empty());
    clock.Advance(std::chrono::minutes(15));
    EXPECT_EQ(ErrorOf("RemoveReviewedSoftwareLeftovers",
                      Args(first.token, std::vector<std::string>{first.folders.at(0).path}, false)),
              "review expired; scan leftovers again");

    // The expired one is pruned by the next review; twenty live ones are the limit.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Review().token.size(), 32u) << i;
    EXPECT_EQ(ErrorOf("ReviewSoftwareLeftovers", Args("Medal", "Medal B.V.")),
              "too many active reviews; wait 15 minutes or restart Kelmira");
    clock.Advance(std::chrono::minutes(16));
    EXPECT_EQ(Review().token.size(), 32u);
}

TEST_F(AppsTest, NamesWindowsWouldRewriteAreNeverMatched) {
    struct Case {
        char const* name;
        bool safe;
    };
    Case const cases[] = {
        {"Medal", true},        {"Discord", true},  {"Microsoft.", false},   {"Microsoft ", false},
        {"MICROS~1", false},    {"CON", false},     {"nul.txt", false},      {"a<b>c", false},
        {"Temp", false},        {"AMD", false},     {"common files", false}, {"ab", false},
        {R"(Medal\..)", false}, {"C:Medal", false}, {"Medal/x", false},      {"Kelmira", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(baseline::SafeDataName(c.name), c.safe) << c.name;

    // An app named like a shared folder gets a review without a token.
    Entry(Hive::CurrentUser, std::string(kUser) + "Temp", "Temp", "1", "Odd");
    Inventory();
    pc.Builder().Value(Hive::CurrentUser, std::string(kUser) + "Temp", "DisplayName",
                       RegValue::String("Gone"));
    auto const review = Review("Temp", "Odd");
    EXPECT_EQ(review.token, "");
    EXPECT_EQ(review.notes.back(), "The application name is too broad for automatic folder matching.");

    // A data folder that is a junction is not reviewed, and nothing behind it is offered.
    Entry(Hive::CurrentUser, std::string(kUser) + "Medal", "Medal", "4.2", "Medal B.V.");
    Inventory();
    pc.Builder()
        .TextFile(std::string(kLocal) + R"(\Medal\cache.bin)", "x")
        .TextFile(R"(C:\Users\Ann\Documents\taxes.pdf)", "mine")
        .Link(std::string(kRoaming) + R"(\Medal)", R"(C:\Users\Ann\Documents)")
        .Value(Hive::CurrentUser, std::string(kUser) + "Medal", "DisplayName", RegValue::String("Was Medal"));
    auto const redirected = Review();
    ASSERT_EQ(redirected.folders.size(), 1u);
    EXPECT_EQ(redirected.folders[0].locationType, "LOCALAPPDATA");
    EXPECT_EQ(redirected.notes.back(),
              std::string("Folder could not be reviewed: ") + kRoaming + R"(\Medal)");
}

TEST_F(AppsTest, TheQuickScanMeasuresExactNameFoldersOnly) {
    Medal();
    pc.Builder().File(R"(C:\ProgramData\medal\db.bin)", 5000).File(R"(C:\ProgramData\Medal Tools\x.bin)", 9);
    auto const found =
        CallAs<std::vector<models::AppLeftoverFolder>>("ScanAppLeftovers", Args(" Medal ", ""));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].locationType, "LocalAppData");
    EXPECT_EQ(found[0].sizeBytes, 70000 + 18);
    EXPECT_EQ(found[0].formattedSize, "68.0 KB");
    EXPECT_EQ(found[1].locationType, "AppData");
    EXPECT_EQ(found[2].path, R"(C:\ProgramData\medal)");
    EXPECT_EQ(found[2].formattedSize, "4.0 KB");
    EXPECT_TRUE(CallAs<std::vector<models::AppLeftoverFolder>>("ScanAppLeftovers", Args("Me", "")).empty());
}

} // namespace
