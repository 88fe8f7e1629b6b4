// Software updates through the operation table, on small simulated PCs whose package manager answers from
// and onto the installed applications' Uninstall entries and its pins.
#include "core/codec.h"
#include "facade/facade_test.h"
#include "models/history.h"
#include "models/updates.h"
#include "platform/sim/builder.h"

#include <algorithm>
#include <future>
#include <thread>

namespace {

using platform::Hive;
using platform::RegValue;
using platform::RegView;
using platform::sim::SimProcess;
using platform::sim::SimWingetPackage;
using platform::sim::ToolMode;
using namespace std::chrono_literals;

// Ends with a backslash so that a key name can be appended directly.
constexpr char kUninstall[] = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\)";

class UpdatesFacadeTest : public FacadeTest {
protected:
    // An installed application with a package of the source; `version` empty: no DisplayVersion.
    SimWingetPackage& Add(std::string const& key, std::string const& name, std::string const& version,
                          SimWingetPackage package) {
        std::string const path = kUninstall + key;
        pc.Builder().Value(Hive::LocalMachine, path, "DisplayName", RegValue::String(name));
        if (!version.empty())
            pc.Builder().Value(Hive::LocalMachine, path, "DisplayVersion", RegValue::String(version));
        package.uninstallKey = "HKLM\\" + path;
        m_packages.push_back(package);
        return m_packages.back();
    }
    // Registers every collected package at once; call it after all Add calls and after any change
    // to their fields.
    void Install() {
        for (auto const& package : m_packages)
            pc.Builder().WingetPackage(package);
        EXPECT_TRUE(pc.Builder().Status());
    }
    SimWingetPackage Package(std::string id, std::string available) {
        SimWingetPackage package;
        package.id = std::move(id);
        package.available = std::move(available);
        return package;
    }
    // Reads DisplayVersion from the 64-bit view; returns "" when the value is missing or is not a
    // string.
    std::string Installed(std::string const& key) {
        auto value = pc.Platform().registry.Query(Hive::LocalMachine, kUninstall + key, "DisplayVersion",
                                                  RegView::Registry64);
        return value && value->AsString() ? *value->AsString() : "";
    }
    std::vector<models::SoftwareUpdate> List() {
        auto got = Call("GetAvailableSoftwareUpdates", Args());
        EXPECT_TRUE(got) << (got ? "" : got.error().Message());
        if (!got)
            return {};
        return *core::JsonCodec<std::vector<models::SoftwareUpdate>>::Decode(*got);
    }
    // Every upgrade passes "1.0" as the version argument; errors are passed on unchanged, and
    // successes are decoded.
    core::Result<models::SoftwareUpdateResult> Upgrade(std::string const& id) {
        auto got = Call("UpgradeSoftwarePackageWithVersion", Args(id, std::string("1.0")));
        if (!got)
            return std::move(got).error();
        return *core::JsonCodec<models::SoftwareUpdateResult>::Decode(*got);
    }
    std::vector<models::ActionHistoryEntry> History() {
        auto got = Call("GetActionHistory", Args());
        // A null history decodes to an empty optional and becomes an empty vector.
        auto entries = core::JsonCodec<std::optional<std::vector<models::ActionHistoryEntry>>>::Decode(*got);
        return entries->value_or(std::vector<models::ActionHistoryEntry>{});
    }
    // The package manager's upgrade runs of one package so far.
    std::size_t UpgradeRuns(std::string const& id) {
        std::size_t runs = 0;
        for (auto const& call : pc.ToolCalls()) {
            if (call.size() > 3 && call[0] == "winget" && call[1] == "upgrade" && call[2] == "--id" &&
                call[3] == id)
                ++runs;
        }
        return runs;
    }
    // A case-sensitive substring match on the image path of each simulated process.
    bool Running(std::string const& imagePart) {
        auto const state = pc.Sim().Machine().State();
        return std::any_of(state.processes.begin(), state.processes.end(), [&](SimProcess const& process) {
            return process.imagePath.find(imagePart) != std::string::npos;
        });
    }

    std::vector<SimWingetPackage> m_packages;
};

TEST_F(UpdatesFacadeTest, TheListMarksPinnedRunningAndBlockedPackages) {
    Add("Notepad++", "Notepad++ (64-bit x64)", "8.6.9", Package("Notepad++.Notepad++", "8.7.1"));
    Add("VLC", "VLC media player", "3.0.20", Package("VideoLAN.VLC", "3.0.21"));
    Add("Spotify", "Spotify", "1.2.40", Package("Spotify.Spotify", "1.2.52"));
    Add("Everything", "Everything 1.4", "1.4.1", Package("voidtools.Everything", "1.4.1.1026")).versionRange =
        "< 3.0";
    Add("AppInstaller", "App Installer", "1.21.0", Package("Microsoft.AppInstaller", "1.22.0"));
    Add("Discord", "Discord", "1.0.9173", Package("Discord.Discord", "1.0.9251")).explicitTargeting = true;
    Add("Medal", "Medal", "", Package("Medal.Medal", "4.2500.0"));             // unknown version: left out
    Add("7-Zip", "7-Zip 24.08 (x64)", "24.08", Package("7zip.7zip", "24.08")); // up to date
    Add("Chat", "微信 WeChat", "3.9.10", Package("Tencent.WeChat", "3.9.12"));
    Install();
    // The pin is stored in lower case, yet VLC is still shown as pinned.
    pc.Builder().WingetPin("videolan.vlc");
    SimProcess spotify;
    spotify.imagePath = R"(C:\Users\Ann\AppData\Roaming\Spotify\Spotify.exe)";
    pc.Builder().Process(spotify);

    auto const list = List();
    std::vector<std::string> rows;
    for (auto const& update : list)
        rows.push_back(update.id + " " + update.name + " " + update.currentVersion + ">" +
                       update.latestVersion + (update.isPinned ? " pinned" : "") +
                       (update.isRunning ? " running:" + update.runningProcess : "") +
                       (update.isBlocked ? " blocked" : ""));
    // Medal, with no DisplayVersion, and 7-Zip, which is already up to date, have no rows.
    // Spotify's process is reported in lower case, and the non-ASCII WeChat name is kept as
    // written.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Notepad++.Notepad++ Notepad++ (64-bit x64) 8.6.9>8.7.1",
                        "VideoLAN.VLC VLC media player 3.0.20>3.0.21 pinned",
                        "Spotify.Spotify Spotify 1.2.40>1.2.52 running:spotify.exe",
                        "voidtools.Everything Everything 1.4 < 3.0>1.4.1.1026 blocked",
                        "Microsoft.AppInstaller App Installer 1.21.0>1.22.0 blocked",
                        "Tencent.WeChat 微信 WeChat 3.9.10>3.9.12",
                        "Discord.Discord Discord 1.0.9173>1.0.9251",
                    }));
    auto const installer = std::find_if(list.begin(), list.end(),
                                        [](auto const& u) { return u.id == "Microsoft.AppInstaller"; });
    ASSERT_NE(installer, list.end());
    EXPECT_TRUE(installer->blockReason.starts_with("Update App Installer in Microsoft Store"));
    // The commands the check ran, and nothing that accepts an agreement.
    EXPECT_EQ(pc.ToolCalls(), (ToolCallList{{"winget", "pin", "list", "--disable-interactivity"},
                                            {"winget", "upgrade", "--source", "winget", "--include-pinned",
                                             "--disable-interactivity"}}));
}

TEST_F(UpdatesFacadeTest, TheCheckReadsNothingToUpdateAndRefusesWhatItCannotRead) {
    Add("7-Zip", "7-Zip 24.08 (x64)", "24.08", Package("7zip.7zip", "24.08"));
    Install();
    // The older wording of the "no update" answer must also read as an empty list.
    EXPECT_TRUE(List().empty()); // 0x8A15002B: no newer version
    ASSERT_TRUE(pc.Sim().Machine().Update([](auto& state) { state.wingetOlderWording = true; }));
    EXPECT_TRUE(List().empty());

    pc.Builder().Tool("winget", ToolMode::Garbled);
    EXPECT_EQ(ErrorOf("GetAvailableSoftwareUpdates", Args()),
              "could not read package pins; unsupported or incomplete WinGet output");
    pc.Builder().Tool("winget", ToolMode::Fail);
    // The exit status is 0x8A15000F written in decimal, followed by the tool's own output.
    EXPECT_EQ(
        ErrorOf("GetAvailableSoftwareUpdates", Args()),
        "Read package pins failed (0x8A15000F): exit status 2316632079\nFailed in attempting to update the "
        "source: winget\nAn unexpected error occurred while executing the command:\n0x8a15000f : Data "
        "required by the source is missing");
    pc.Builder().Tool("winget", ToolMode::Missing);
    EXPECT_EQ(ErrorOf("GetAvailableSoftwareUpdates", Args()),
              "Read package pins failed (0xFFFFFFFF): Windows Package Manager is not installed\n");
    pc.Builder().Tool("winget", ToolMode::Hang);
    // The fifth timeout is the only one at 200 ms in both this call and the one in the last test,
    // where a 1500 ms fifth value yields "1.5s". Here every timeout is 200 ms, so the pin read
    // times out first.
    kelmira.Updates().SetTimeoutsForTest({200ms, 200ms, 200ms, 200ms, 200ms});
    EXPECT_EQ(
        ErrorOf("GetAvailableSoftwareUpdates", Args()),
        "Read package pins failed (0xFFFFFFFF): Windows Package Manager did not respond within 200ms\n");
}

// No packages and no Install: both the check and a pin change fail before any package work.
TEST_F(UpdatesFacadeTest, WithoutThePackageManagerTheBareNameReadsAsNotInstalled) {
    EXPECT_EQ(ErrorOf("GetAvailableSoftwareUpdates", Args()),
              "Read package pins failed (0xFFFFFFFF): Windows Package Manager is not installed\n");
    EXPECT_EQ(ErrorOf("ToggleSoftwarePin", Args(std::string("VideoLAN.VLC"), true)),
              "Change package pin failed (0xFFFFFFFF): Windows Package Manager is not installed\n");
}

TEST_F(UpdatesFacadeTest, AnUpdateStreamsItsOutputVerifiesTheVersionAndRecordsIt) {
    Add("Notepad++", "Notepad++ (64-bit x64)", "8.6.9", Package("Notepad++.Notepad++", "8.7.1"));
    Install();
    RecordingHost host;
    // The host must be started before the upgrade for its progress events to be recorded.
    facade.startup(host);
    auto const result = Upgrade("Notepad++.Notepad++");
    facade.shutdown();
    ASSERT_TRUE(result) << result.error().Message();
    EXPECT_TRUE(result->success);
    EXPECT_TRUE(result->verified);
    EXPECT_EQ(result->previousVersion, "8.6.9");
    EXPECT_EQ(result->newVersion, "8.7.1");
    EXPECT_EQ(result->message, "Installed version changed from 8.6.9 to 8.7.1.");
    EXPECT_EQ(Installed("Notepad++"), "8.7.1");
    // The kept log holds one drawing of the progress bar, and no control characters.
    std::string const& log = result->logOutput;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 9) << log; // ten lines, two of them spinners
    EXPECT_NE(log.find("4.8 MB / 4.8 MB"), std::string::npos);
    EXPECT_EQ(log.find("0.6 MB / 4.8 MB"), std::string::npos);
    EXPECT_EQ(log.find_first_of("\r\b\x1b"), std::string::npos);

    std::vector<std::string> stages;
    std::size_t bars = 0;
    // Each event must be an update:progress event for this package; a stage is added only when it
    // differs from the one before it.
    for (auto const& [name, data] : host.Events()) {
        ASSERT_EQ(name, "update:progress");
        auto const event = core::JsonCodec<models::SoftwareUpdateProgressEvent>::Decode(data);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->packageId, "Notepad++.Notepad++");
        if (event->line.find(" MB / ") != std::string::npos)
            ++bars;
        if (stages.empty() || stages.back() != event->stage)
            stages.push_back(event->stage);
    }
    EXPECT_EQ(bars, 8u); // every redraw reached the page
    EXPECT_EQ(stages.front(), "preparing");
    EXPECT_EQ(stages.back(), "verifying");
    EXPECT_NE(std::find(stages.begin(), stages.end(), "downloading"), stages.end());
    EXPECT_NE(std::find(stages.begin(), stages.end(), "done"), stages.end());

    auto const history = History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(history[0].id.starts_with("update_"));
    EXPECT_EQ(history[0].actionType, "SOFTWARE_UPDATE");
    EXPECT_EQ(history[0].summary, "Software update result: Notepad++.Notepad++");
    // Details are the message, a newline and the kept log.
    EXPECT_EQ(history[0].details, result->message + "\n" + result->logOutput);
    EXPECT_FALSE(history[0].canRollback);
    // Listed no more.
    EXPECT_TRUE(List().empty());
}

TEST_F(UpdatesFacadeTest, RefusalsComeBeforeAnyInstallerRuns) {
    Add("VLC", "VLC media player", "3.0.20", Package("VideoLAN.VLC", "3.0.21"));
    Add("Spotify", "Spotify", "1.2.40", Package("Spotify.Spotify", "1.2.52"));
    Add("Medal", "Medal", "", Package("Medal.Medal", "4.2500.0"));
    Add("AppInstaller", "App Installer", "1.21.0", Package("Microsoft.AppInstaller", "1.22.0"));
    Install();
    pc.Builder().WingetPin("VideoLAN.VLC");
    SimProcess spotify;
    spotify.imagePath = R"(C:\Users\Ann\AppData\Roaming\Spotify\Spotify.exe)";
    pc.Builder().Process(spotify);

    // Each refusal is checked before any upgrade command; UpgradeRuns confirms below that none
    // ran.
    EXPECT_EQ(Upgrade("VideoLAN.VLC").error().Message(), "package is pinned; unpin it before updating");
    EXPECT_TRUE(Upgrade("Microsoft.AppInstaller").error().Message().starts_with("Update App Installer in"));
    EXPECT_EQ(
        Upgrade("Medal.Medal").error().Message(),
        "cannot establish the installed version before updating: installed version is unknown or truncated");
    // An id carrying a space and a flag is rejected in the same way as "vlc" for a pin change.
    EXPECT_EQ(Upgrade("Git.Git --force").error().Message(), "invalid package ID");
    EXPECT_EQ(ErrorOf("ToggleSoftwarePin", Args(std::string("vlc"), false)), "invalid package ID");
    EXPECT_TRUE(History().empty()); // errors are not results

    // A running application is a result, recorded, and nothing is started.
    auto const running = Upgrade("Spotify.Spotify");
    ASSERT_TRUE(running);
    EXPECT_TRUE(running->isRunning);
    EXPECT_FALSE(running->success);
    EXPECT_EQ(running->message, "Close spotify.exe normally to save your work, then scan again.");
    auto const history = History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].summary, "Software update result: Spotify.Spotify");
    // With no installer run, the log is empty and details are the message plus a newline.
    EXPECT_EQ(history[0].details, running->message + "\n");
    for (std::string id : {"VideoLAN.VLC", "Spotify.Spotify", "Microsoft.AppInstaller", "Medal.Medal"})
        EXPECT_EQ(UpgradeRuns(id), 0u) << id;

    // Closing the app is refused, and Spotify's process is still running afterwards.
    EXPECT_EQ(ErrorOf("CloseAppProcess", Args(std::string("spotify.exe"))),
              "close the app normally to save your work, then scan again");
    EXPECT_TRUE(Running("Spotify.exe"));
    EXPECT_EQ(ErrorOf("UpgradeAllSoftwarePackages", Args()),
              "select and review the updates you want in Apps & updates");
}

TEST_F(UpdatesFacadeTest, InstallerOutcomesByExitCode) {
    struct Case {
        std::string id;
        std::uint32_t exitCode;
        bool keepsVersion;
        bool success;
        bool verified;
        std::string message;
    };
    std::vector<Case> const cases = {
        {"Vendor.Cancelled", 0x800704C7, false, false, false,
         "Installation was cancelled. No forced retry was attempted."},
        {"Vendor.Denied", 0x80070005, false, false, false,
         "Administrator access is required. Restart Kelmira as administrator and retry this app."},
        {"Vendor.Elevation", 0x8A150019, false, false, false,
         "Administrator access is required. Restart Kelmira as administrator and retry this app."},
        {"Vendor.Agreement", 0x8A150041, false, false, false,
         "A package or source agreement needs review. Complete this update directly in WinGet or the app, "
         "then "
         "refresh Kelmira."},
        {"Vendor.SourceAgreement", 0x8A150046, false, false, false,
         "A package or source agreement needs review. Complete this update directly in WinGet or the app, "
         "then "
         "refresh Kelmira."},
        {"Vendor.Failed", 0x8A150006, false, false, false,
         "Installer did not complete successfully (0x8A150006): exit status 2316632070. Review its output "
         "before "
         "retrying."},
        {"Vendor.Unverified", 0, true, true, false,
         "Installer returned success, but a changed installed version could not be verified. Refresh after "
         "the "
         "app or Windows finishes updating."},
    };
    for (auto const& test : cases) {
        // Every package is installed at 1.0 with 2.0 available and fails or succeeds only through
        // its exit code. keepsVersion leaves the installed version unchanged.
        auto& package = Add(test.id, test.id, "1.0", Package(test.id, "2.0"));
        package.upgradeExitCode = test.exitCode;
        package.keepsVersion = test.keepsVersion;
    }
    Install();
    for (auto const& test : cases) {
        auto const result = Upgrade(test.id);
        ASSERT_TRUE(result) << test.id << ": " << result.error().Message();
        EXPECT_EQ(result->success, test.success) << test.id;
        EXPECT_EQ(result->verified, test.verified) << test.id;
        EXPECT_EQ(result->message, test.message) << test.id;
        EXPECT_EQ(result->previousVersion, "1.0") << test.id;
        // newVersion is filled only on success; in this table that is the unverified case, where
        // the version stays at 1.0.
        EXPECT_EQ(result->newVersion, test.success ? "1.0" : "") << test.id;
        EXPECT_EQ(Installed(test.id), "1.0") << test.id;
    }
    EXPECT_EQ(History().size(), cases.size()); // every result is recorded
}

TEST_F(UpdatesFacadeTest, OneUpdateOrPinChangeAtATimeAndATimeOutEndsOnlyThePackageManager) {
    Add("Notepad++", "Notepad++ (64-bit x64)", "8.6.9", Package("Notepad++.Notepad++", "8.7.1"))
        .installerHangs = true;
    Add("VLC", "VLC media player", "3.0.20", Package("VideoLAN.VLC", "3.0.21"));
    Install();
    kelmira.Updates().SetTimeoutsForTest({30s, 60s, 30s, 30s, 1500ms});
    RecordingHost host;
    facade.startup(host);
    // Runs the first update on another thread; the installer of Notepad++ hangs, so the update
    // lasts until its 1500 ms timeout.
    auto first = std::async(std::launch::async, [&] { return Upgrade("Notepad++.Notepad++"); });
    // Waits until the installer has started, so the second update and the pin change surely meet
    // the held lock.
    ASSERT_TRUE(host.WaitForEvent([](std::string const&, core::Json const& data) {
        return data.value("line", "") == "Starting package install...";
    }));
    EXPECT_EQ(Upgrade("VideoLAN.VLC").error().Message(), "another software update or pin change is running");
    EXPECT_EQ(ErrorOf("ToggleSoftwarePin", Args(std::string("VideoLAN.VLC"), true)),
              "an update or pin change is already running");
    // Both packages are still listed because the first update has not changed anything yet.
    EXPECT_EQ(List().size(), 2u); // a check takes no lock

    auto const result = first.get();
    facade.shutdown();
    ASSERT_TRUE(result) << result.error().Message();
    EXPECT_FALSE(result->success);
    // The first part of the message comes from the timeout and the last sentence from the
    // failed-installer wording.
    EXPECT_EQ(
        result->message,
        "Installer did not complete successfully (0xFFFFFFFF): update timed out after 1.5s; an installer may "
        "still be running. Check before retrying. Review its output before retrying.");
    EXPECT_NE(result->logOutput.find("Starting package install..."), std::string::npos);
    // The package manager was stopped; the installer it started was not.
    EXPECT_TRUE(Running(R"(\WinGet\Notepad++.Notepad++.8.7.1\setup.exe)"));
    EXPECT_EQ(Installed("Notepad++"), "8.6.9");
    // With the update over, the other package can be pinned and unpinned.
    ASSERT_TRUE(Call("ToggleSoftwarePin", Args(std::string("VideoLAN.VLC"), true)));
    EXPECT_EQ(pc.Sim().Machine().State().wingetPins, std::vector<std::string>{"VideoLAN.VLC"});
    // The first 37 characters cover the prefix and the code; pinning a package that is already
    // pinned fails with that code.
    EXPECT_EQ(ErrorOf("ToggleSoftwarePin", Args(std::string("VideoLAN.VLC"), true)).substr(0, 37),
              "Change package pin failed (0x8A150061");
    // The lower-case id unpins the package that was pinned with its original spelling.
    ASSERT_TRUE(Call("ToggleSoftwarePin", Args(std::string("videolan.vlc"), false)));
    EXPECT_TRUE(pc.Sim().Machine().State().wingetPins.empty());
}

} // namespace
