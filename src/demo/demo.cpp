/*
 * Builds the demo PC in a host folder. SeedDemoPc creates a standard simulated PC, wraps it in one
 * PcBuilder and runs the Add steps in a fixed order. Each step chains builder calls that place
 * files, registry values, processes, services, scheduled tasks, event-log entries and
 * package-manager offers. No call is checked on its own; the builder's Status is read once after
 * the last step, and a failure is wrapped with the host folder. Timestamps are taken relative to
 * now, while names and sizes are written out or drawn from a seeded sequence.
 */
#include "demo/demo.h"

#include "demo/cleanup_seed.h"
#include "platform/sim/builder.h"
#include "platform/sim/pc.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

namespace demo {

using namespace platform;
using namespace platform::sim;
namespace {

// Binary units, all 64-bit: kMiB is 1,048,576 bytes and kGiB 1,073,741,824, so products such as 38
// GiB do not overflow.
constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
constexpr std::uint64_t kGiB = 1024 * kMiB;

// A last-write time `days` before now, so cleanup rules that look at age find old and new files alike.
FileOptions DaysAgo(int days) {
    // Goes back 24 × days hours on the system clock; 0 is now. DaysAgo(1) stores now minus
    // 86,400,000,000,000 ns since 1970.
    auto const then = std::chrono::system_clock::now() - std::chrono::hours(24 * days);
    FileOptions options;
    options.lastWriteUnixNanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(then.time_since_epoch()).count();
    return options;
}

void AddDocuments(PcBuilder& pc, std::string const& profile) {
    std::string const documents = profile + R"(\Documents)";
    // Each builder call returns the builder itself, so one chained expression places every file,
    // with ages from 1 to 120 days.
    pc.File(documents + R"(\Resume 2024.docx)", 48 * kKiB, DaysAgo(120))
        .File(documents + R"(\Budget.xlsx)", 22 * kKiB, DaysAgo(9))
        .TextFile(documents + R"(\Notes.txt)",
                  "Ranked settings: DLSS quality, reflex on+boost, vsync off, cap 237 fps.\r\n"
                  "Ask Sam about the LAN party on Saturday.\r\n",
                  DaysAgo(2))
        .File(documents + R"(\My Games\Cyberpunk 2077\settings.json)", 6 * kKiB, DaysAgo(14))
        .File(documents + R"(\Rockstar Games\GTA V\settings.xml)", 9 * kKiB, DaysAgo(60))
        .Folder(profile + R"(\Pictures\Screenshots)")
        .File(profile + R"(\Pictures\Screenshots\Screenshot 2024-11-02 213344.png)", 2 * kMiB, DaysAgo(40))
        .File(profile + R"(\Videos\Captures\Apex Legends 2024-12-01 22-10-05.mp4)", 412 * kMiB, DaysAgo(13))
        .File(profile + R"(\Saved Games\CD Projekt Red\Cyberpunk 2077\ManualSave-12\sav.dat)", 3 * kMiB,
              DaysAgo(1));
}

void AddDownloads(PcBuilder& pc, std::string const& profile) {
    std::string const downloads = profile + R"(\Downloads)";
    // Installers and archives from 33 to 400 days old, just over 986 MiB together.
    pc.File(downloads + R"(\SteamSetup.exe)", 2 * kMiB + 300 * kKiB, DaysAgo(400))
        .File(downloads + R"(\DiscordSetup.exe)", 98 * kMiB, DaysAgo(200))
        .File(downloads + R"(\552.22-desktop-win10-win11-64bit-international-dch-whql.exe)", 651 * kMiB,
              DaysAgo(75))
        .File(downloads + R"(\MSIAfterburnerSetup.zip)", 55 * kMiB, DaysAgo(75))
        .File(downloads + R"(\holiday photos.zip)", 180 * kMiB, DaysAgo(33));
}

// Temporary files and caches, where the cleanup pages find their work.
void AddTemporaryFiles(PcBuilder& pc, std::string const& profile) {
    // These paths are written out rather than read from the PC's environment as CleanupSeed does.
    // They assume the profile's usual AppData layout and C:\Windows.
    std::string const local = profile + R"(\AppData\Local)";
    std::string const temp = local + R"(\Temp)";
    pc.File(temp + R"(\~DF3A21.tmp)", 64 * kKiB, DaysAgo(21))
        .File(temp + R"(\~DF7C90.tmp)", 16 * kKiB, DaysAgo(3))
        .File(temp + R"(\msedge_installer.log)", 310 * kKiB, DaysAgo(50))
        .File(temp + R"(\NVIDIA Corporation\NV_Cache\GLCache.bin)", 24 * kMiB, DaysAgo(12))
        .File(temp + R"(\chrome_BITS_4412_1327\chrome_updater.exe)", 6 * kMiB, DaysAgo(90))
        .File(temp + R"(\Steam\htmlcache\data_1)", 4 * kMiB, DaysAgo(7))
        .File(R"(C:\Windows\Temp\MpCmdRun.log)", 180 * kKiB, DaysAgo(10))
        .File(R"(C:\Windows\Temp\vminst.log)", 40 * kKiB, DaysAgo(300));

    std::string const chrome = local + R"(\Google\Chrome\User Data\Default)";
    // Seven cache entries of 3 MiB, 21 MiB in all, a day old. History and Cookies sit beside the
    // Cache folder, not inside it, and have age 0.
    for (char const* name : {"data_0", "data_1", "data_2", "data_3", "index", "f_000001", "f_000002"})
        pc.File(chrome + R"(\Cache\Cache_Data\)" + name, 3 * kMiB, DaysAgo(1));
    pc.File(chrome + R"(\Code Cache\js\index)", 512 * kKiB, DaysAgo(1))
        .File(chrome + R"(\History)", 12 * kMiB, DaysAgo(0))
        .File(chrome + R"(\Cookies)", 1 * kMiB, DaysAgo(0));

    // Two of these folders also appear in CacheKind; the web cache under INetCache is not among
    // its kinds.
    pc.File(local + R"(\NVIDIA\DXCache\a1b2c3d4e5f60718.nvph)", 38 * kMiB, DaysAgo(6))
        .File(local + R"(\NVIDIA\GLCache\3f0c\8e21\part0.bin)", 9 * kMiB, DaysAgo(6))
        .File(local + R"(\D3DSCache\6a71c0f2b8e3d914\dx12.idx)", 15 * kMiB, DaysAgo(4))
        .File(local + R"(\CrashDumps\r5apex.exe.9984.dmp)", 210 * kMiB, DaysAgo(29))
        .File(local + R"(\Microsoft\Windows\INetCache\IE\container.dat)", 256 * kKiB, DaysAgo(100));
}

// The bulk a real PC gathers over months: a few thousand temporary and cache files of a few hundred MB in
// all (sparse, so they cost no disk), and some deleted files in the recycle bin.
void AddAccumulatedJunk(Pc& machine, PcBuilder& pc, std::string const& profile) {
    std::string const local = profile + R"(\AppData\Local)";
    std::string const roaming = profile + R"(\AppData\Roaming)";
    // A fixed linear congruential sequence: the same demo PC on every machine.
    std::uint32_t state = 20261215;
    // One step of a 32-bit linear congruential sequence that wraps modulo 2^32 through unsigned
    // overflow. The low 8 bits are dropped, so each value is below 2^24.
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    // Fills six upper-case hex digits from the right: 0x00ABCD gives "00ABCD". Values from next()
    // are below 2^24, so they fit exactly and are never cut.
    auto hex = [](std::uint32_t value) {
        constexpr char kDigits[] = "0123456789ABCDEF";
        std::string text(6, '0');
        for (int i = 5; i >= 0; --i, value >>= 4)
            text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        return text;
    };
    // One area to fill. With folders == 1 the files go straight into `folder`; otherwise they go
    // into that many subfolders named by hex(next()).
    struct Area {
        std::string folder;
        int folders;
        int filesPerFolder;
        std::uint64_t maxBytes;
        char const* extension;
    };
    // 2,688 files in all: 60 × 25 in TEMP, 600 in one cache folder, then 16 × 30, 12 × 8 and 12.
    Area const areas[] = {
        {local + R"(\Temp)", 60, 25, 96 * kKiB, ".tmp"},
        {roaming + R"(\discord\Cache\Cache_Data)", 1, 600, 180 * kKiB, ""},
        {local + R"(\Spotify\Data)", 16, 30, 320 * kKiB, ".file"},
        {local + R"(\D3DSCache)", 12, 8, 2 * kMiB, ".val"},
        {local + R"(\Microsoft\Windows\Explorer)", 1, 12, 4 * kMiB, ".db"},
    };
    for (auto const& area : areas) {
        for (int f = 0; f < area.folders; ++f) {
            // Only one branch of the ternary runs, so a value is drawn for a folder name only when
            // the area has more than one folder. Every later name and size depends on that.
            std::string const folder = area.folders == 1 ? area.folder : area.folder + "\\" + hex(next());
            for (int i = 0; i < area.filesPerFolder; ++i) {
                // Sizes run from 512 bytes to maxBytes + 511: in TEMP, up to 98,815 bytes.
                std::uint64_t const bytes = 512 + next() % area.maxBytes;
                // Each file takes two more draws, one for its name and one for its age of 0 to 119
                // days.
                pc.File(folder + "\\" + hex(next()) + area.extension, bytes,
                        DaysAgo(static_cast<int>(next() % 120)));
            }
        }
    }
    // Built after the loops on the same builder. Its AppData paths come from the PC's environment,
    // and its recycle counter starts at zero, so these three items get the same ids whenever the
    // profile path is the same.
    CleanupSeed seed(machine, pc);
    seed.RecycledFile(profile + R"(\Downloads\old_driver_installer.exe)", 48 * kMiB);
    seed.RecycledFile(profile + R"(\Videos\clip_2026-10-02.mp4)", 220 * kMiB);
    seed.RecycledFolder(profile + R"(\Documents\Old Mods)", 14, 2 * kMiB);
}

// One entry under Programs and Features: the key below an Uninstall key and its values.
class UninstallEntry {
public:
    // Holds only the builder, hive and key. Each Text or Number call writes its value at once, so
    // a temporary entry used in one chained expression leaves nothing unwritten when it is
    // destroyed.
    UninstallEntry(PcBuilder& pc, Hive hive, std::string key)
        : m_pc(pc)
        , m_hive(hive)
        , m_key(std::move(key)) {}
    UninstallEntry& Text(std::string_view name, std::string_view value) {
        m_pc.Value(m_hive, m_key, name, RegValue::String(value));
        return *this;
    }
    UninstallEntry& Number(std::string_view name, std::uint32_t value) {
        m_pc.Value(m_hive, m_key, name, RegValue::Dword(value));
        return *this;
    }

private:
    PcBuilder& m_pc;
    Hive m_hive;
    std::string m_key;
};

// What Programs and Features lists on a gamer's PC, in all three places Windows keeps it: machine-wide
// 64-bit and 32-bit programs and the user's own installs. Commands are written as the vendors write them:
// quoted and unquoted paths, Windows Installer product codes (one with /I, as some vendors register it), a
// quiet-only command, a shell-based driver uninstaller the program refuses, the same name in two versions,
// one program registered twice with the same version, a system component and an update.
void AddUninstallEntries(PcBuilder& pc, std::string const& profile) {
    std::string const local = profile + R"(\AppData\Local)";
    std::string const roaming = profile + R"(\AppData\Roaming)";
    // The three Uninstall roots: machine-wide 64-bit, the 32-bit view under WOW6432Node, and the
    // user's. AddSoftwareUpdates repeats these strings, and its package keys name keys written
    // here.
    std::string const machine = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\)";
    std::string const wow = R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\)";
    std::string const user = R"(Software\Microsoft\Windows\CurrentVersion\Uninstall\)";
    // Returns the entry by value, so each registration chains from its own temporary.
    auto entry = [&pc](Hive hive, std::string key) {
        return UninstallEntry(pc, hive, std::move(key));
    };

    std::string const steam = R"(C:\Program Files (x86)\Steam)";
    entry(Hive::LocalMachine, wow + "Steam")
        .Text("DisplayName", "Steam")
        .Text("Publisher", "Valve Corporation")
        .Text("DisplayVersion", "2.10.91.91")
        .Text("UninstallString", "\"" + steam + R"(\uninstall.exe")")
        .Text("DisplayIcon", steam + R"(\steam.exe)")
        .Text("URLInfoAbout", "https://www.valvesoftware.com");

    // The uninstaller file is placed so that the entry's quoted and quiet commands both name a
    // file that exists.
    pc.File(R"(C:\Program Files\7-Zip\7zFM.exe)", 1 * kMiB)
        .File(R"(C:\Program Files\7-Zip\Uninstall.exe)", 15 * kKiB);
    entry(Hive::LocalMachine, machine + "7-Zip")
        .Text("DisplayName", "7-Zip 24.08 (x64)")
        .Text("DisplayVersion", "24.08")
        .Text("Publisher", "Igor Pavlov")
        .Text("InstallLocation", R"(C:\Program Files\7-Zip\)")
        .Text("UninstallString", R"("C:\Program Files\7-Zip\Uninstall.exe")")
        .Text("QuietUninstallString", R"("C:\Program Files\7-Zip\Uninstall.exe" /S)")
        .Number("EstimatedSize", 5944)
        .Number("NoModify", 1);

    std::string const nodeCode = "{8A1C3D2E-6B4F-4E1A-9C7D-2F5B8E0A4C61}";
    // The product code is both the key's name and the argument of the /I command.
    entry(Hive::LocalMachine, machine + nodeCode)
        .Text("DisplayName", "Node.js")
        .Text("DisplayVersion", "20.15.0")
        .Text("Publisher", "Node.js Foundation")
        .Text("InstallDate", "20240703")
        .Text("InstallLocation", R"(C:\Program Files\nodejs\)")
        .Text("UninstallString", "MsiExec.exe /I" + nodeCode)
        .Number("EstimatedSize", 98112)
        .Number("WindowsInstaller", 1);

    // One display name registered twice with different versions, once in the 64-bit root and once
    // in the 32-bit view. Each tuple copies its root string.
    for (auto const& [code, version, hive, base] :
         {std::tuple{"{0B8E2F4C-3A1D-4C59-8E7B-6D1F2A9C0E35}", "10.1.22621.3036", Hive::LocalMachine,
                     machine},
          std::tuple{"{5C2A9E71-8D3B-4F06-A1E4-9B7C3D5F2A18}", "10.1.26100.4768", Hive::LocalMachine, wow}}) {
        entry(hive, base + code)
            .Text("DisplayName", "Microsoft GameInput")
            .Text("DisplayVersion", version)
            .Text("Publisher", "Microsoft Corporation")
            .Text("UninstallString", std::string("MsiExec.exe /X") + code)
            .Number("EstimatedSize", 3280)
            .Number("WindowsInstaller", 1);
    }

    // Registered by the machine-wide installer and again by the user's own: listed once.
    std::string const webView = R"(C:\Program Files (x86)\Microsoft\EdgeWebView\Application)";
    pc.File(webView + R"(\126.0.2592.87\Installer\setup.exe)", 6 * kMiB);
    // The same key name and the same version and command, once in the machine's 32-bit view and
    // once in the user's root.
    for (auto const& [hive, key] : {std::pair{Hive::LocalMachine, wow}, std::pair{Hive::CurrentUser, user}}) {
        entry(hive, key + "Microsoft EdgeWebView")
            .Text("DisplayName", "Microsoft Edge WebView2 Runtime")
            .Text("DisplayVersion", "126.0.2592.87")
            .Text("Publisher", "Microsoft Corporation")
            .Text("InstallLocation", webView)
            .Text(
                "UninstallString",
                "\"" + webView +
                    R"(\126.0.2592.87\Installer\setup.exe" --uninstall --msedgewebview --system-level --verbose-logging)");
    }

    // The key name is a product code followed by a suffix, not a bare code. The command runs a DLL
    // entry point through RunDll32, with both paths quoted.
    entry(Hive::LocalMachine, machine + "{B2FE1952-0186-46C3-BAEC-A80AA35AC5B8}_Display.Driver")
        .Text("DisplayName", "NVIDIA Graphics Driver 552.22")
        .Text("DisplayVersion", "552.22")
        .Text("Publisher", "NVIDIA Corporation")
        .Text(
            "UninstallString",
            R"("C:\Windows\SysWOW64\RunDll32.EXE" "C:\Program Files\NVIDIA Corporation\Installer2\InstallerCore\NVI2.DLL",UninstallPackage Display.Driver)")
        .Number("EstimatedSize", 1048576);
    // The key and the /X command carry the same product code.
    entry(Hive::LocalMachine, machine + "{D4C1A0E2-5F7B-4B39-8C61-7E2A9D3F4B05}")
        .Text("DisplayName", "Microsoft Visual C++ 2022 X64 Minimum Runtime - 14.40.33810")
        .Text("DisplayVersion", "14.40.33810")
        .Text("Publisher", "Microsoft Corporation")
        .Text("UninstallString", "MsiExec.exe /X{D4C1A0E2-5F7B-4B39-8C61-7E2A9D3F4B05}")
        .Number("SystemComponent", 1);
    // No version and no command: only a parent key name that matches the first entry's key, in the
    // same 32-bit root.
    entry(Hive::LocalMachine, wow + "KB5034439")
        .Text("DisplayName", "Security Update for Steam Client (KB5034439)")
        .Text("ParentKeyName", "Steam");

    // Only the uninstaller is placed here; AddApps places the program's own executable.
    pc.File(R"(C:\Program Files\MSI Afterburner\Uninstall.exe)", 120 * kKiB);
    entry(Hive::LocalMachine, wow + "Afterburner")
        .Text("DisplayName", "MSI Afterburner 4.6.5")
        .Text("DisplayVersion", "4.6.5")
        .Text("Publisher", "MSI Co., LTD")
        .Text("InstallLocation", R"(C:\Program Files\MSI Afterburner)")
        .Text("UninstallString", R"("C:\Program Files\MSI Afterburner\Uninstall.exe")")
        .Number("EstimatedSize", 52400);

    std::string const discord = local + R"(\Discord)";
    // The version 1.0.9173 matches the versioned app folder that AddApps places under the same
    // install folder.
    entry(Hive::CurrentUser, user + "Discord")
        .Text("DisplayName", "Discord")
        .Text("Publisher", "Discord Inc.")
        .Text("DisplayVersion", "1.0.9173")
        .Text("InstallDate", "20241108")
        .Text("UninstallString", "\"" + discord + R"(\Update.exe" --uninstall)")
        .Text("InstallLocation", discord)
        .Number("EstimatedSize", 91250);

    // A per-user install that registers only its quiet command, and keeps clips and settings in both
    // AppData folders.
    std::string const medal = local + R"(\Medal)";
    pc.File(medal + R"(\Update.exe)", 1 * kMiB + 800 * kKiB)
        .File(medal + R"(\app-4.2412.0\Medal.exe)", 140 * kMiB)
        .File(roaming + R"(\Medal\settings.json)", 6 * kKiB, DaysAgo(3))
        .File(roaming + R"(\Medal\store\clips.db)", 3 * kMiB, DaysAgo(3))
        .File(roaming + R"(\Medal\logs\main.log)", 900 * kKiB, DaysAgo(1));
    entry(Hive::CurrentUser, user + "Medal")
        .Text("DisplayName", "Medal")
        .Text("Publisher", "Medal B.V.")
        .Text("DisplayVersion", "4.2412.0")
        .Text("InstallLocation", medal)
        .Text("QuietUninstallString", "\"" + medal + R"(\Update.exe" --uninstall -s)")
        .Number("EstimatedSize", 287000);
}

// Installed apps and games, with what they leave in AppData, their sign-in entries and their entries
// under Programs and Features.
void AddApps(PcBuilder& pc, std::string const& profile) {
    // The install folders match those in AddUninstallEntries, so the Uninstall entries, the Run
    // values and the processes below all name files placed here.
    std::string const local = profile + R"(\AppData\Local)";
    std::string const roaming = profile + R"(\AppData\Roaming)";
    std::string const steam = R"(C:\Program Files (x86)\Steam)";
    std::string const discord = local + R"(\Discord)";

    pc.File(steam + R"(\steam.exe)", 4 * kMiB)
        .File(steam + R"(\uninstall.exe)", 200 * kKiB)
        .File(steam + R"(\steamapps\common\Apex Legends\r5apex.exe)", 180 * kMiB)
        .File(steam + R"(\steamapps\common\Cyberpunk 2077\bin\x64\Cyberpunk2077.exe)", 96 * kMiB)
        .File(steam + R"(\steamapps\shadercache\1172470\fozpipelinesv6\steamapp_pipeline_cache.foz)",
              140 * kMiB, DaysAgo(5))
        .File(discord + R"(\Update.exe)", 1 * kMiB + 600 * kKiB)
        .File(discord + R"(\app-1.0.9173\Discord.exe)", 150 * kMiB)
        .File(roaming + R"(\discord\Cache\Cache_Data\data_1)", 8 * kMiB, DaysAgo(2))
        .File(roaming + R"(\discord\Code Cache\js\index)", 2 * kMiB, DaysAgo(2))
        .File(R"(C:\Program Files\Google\Chrome\Application\chrome.exe)", 3 * kMiB)
        .File(R"(C:\Program Files\MSI Afterburner\MSIAfterburner.exe)", 5 * kMiB)
        .File(R"(C:\Windows\System32\SecurityHealthSystray.exe)", 90 * kKiB);

    std::string const userRun = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
    std::string const machineRun = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)";
    // Three command forms: a quoted path with an argument, an unquoted path followed by arguments,
    // and an expandable string that names %windir%.
    pc.Value(Hive::CurrentUser, userRun, "Steam", RegValue::String("\"" + steam + "\\steam.exe\" -silent"))
        .Value(Hive::CurrentUser, userRun, "Discord",
               RegValue::String(discord + R"(\Update.exe --processStart Discord.exe)"))
        .Value(Hive::LocalMachine, machineRun, "SecurityHealth",
               RegValue::ExpandString(R"(%windir%\system32\SecurityHealthSystray.exe)"))
        .Value(Hive::LocalMachine, machineRun, "MSI Afterburner",
               RegValue::String(R"("C:\Program Files\MSI Afterburner\MSIAfterburner.exe" /s)"));

    AddUninstallEntries(pc, profile);

    // What runs after sign-in, children of Explorer as on a real PC.
    constexpr std::uint32_t kExplorerPid = 3120;
    // Every process gets kExplorerPid as its parent and a working set. The value that Process
    // returns is dropped.
    auto started = [&](std::string image, std::uint64_t workingSetBytes) {
        SimProcess process;
        process.parentPid = kExplorerPid;
        process.imagePath = std::move(image);
        process.workingSetBytes = workingSetBytes;
        pc.Process(process);
    };
    // The four programs hold 950 MiB of working set together.
    started(steam + R"(\steam.exe)", 180 * kMiB);
    started(discord + R"(\app-1.0.9173\Discord.exe)", 310 * kMiB);
    started(R"(C:\Program Files\Google\Chrome\Application\chrome.exe)", 420 * kMiB);
    started(R"(C:\Program Files\MSI Afterburner\MSIAfterburner.exe)", 40 * kMiB);
}

// More sign-in programs (parked, switched off in Windows' startup settings, in the Startup folder), the
// curated services a gaming PC has (some absent, one delayed), and Microsoft's and vendors' tasks.
void AddStartupAndBackground(PcBuilder& pc, std::string const& profile) {
    // Sign-in entries can sit in three places: the Run key, a RunDisabled key, and the
    // StartupApproved key, whose binary values are named after Run values in the same hive.
    std::string const userRun = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
    std::string const parked = R"(Software\Microsoft\Windows\CurrentVersion\RunDisabled)";
    std::string const approved = R"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";
    std::string const local = profile + R"(\AppData\Local)";
    // The entry parked under RunDisabled has no Run value. The Startup-folder shortcut is written
    // as a text file.
    pc.File(local + R"(\Microsoft\OneDrive\OneDrive.exe)", 3 * kMiB)
        .File(R"(C:\Program Files\Epic Games\Launcher\Portal\Binaries\Win64\EpicGamesLauncher.exe)",
              40 * kMiB)
        .File(profile + R"(\AppData\Roaming\Spotify\Spotify.exe)", 30 * kMiB)
        .Value(Hive::CurrentUser, userRun, "OneDrive",
               RegValue::String("\"" + local + R"(\Microsoft\OneDrive\OneDrive.exe" /background)"))
        .Value(
            Hive::CurrentUser, userRun, "EpicGamesLauncher",
            RegValue::String(
                R"("C:\Program Files\Epic Games\Launcher\Portal\Binaries\Win64\EpicGamesLauncher.exe" -silent)"))
        // Turned off in Windows' own startup settings: it stays in Run but does not start.
        .Value(Hive::CurrentUser, approved, "EpicGamesLauncher",
               RegValue::Binary({0x03, 0x00, 0x00, 0x00, 0x4a, 0x6f, 0x2c, 0x1b, 0x8d, 0x31, 0xd9, 0x01}))
        .Value(Hive::CurrentUser, approved, "OneDrive",
               RegValue::Binary({0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}))
        .Value(Hive::CurrentUser, parked, "Spotify",
               RegValue::ExpandString(R"(%APPDATA%\Spotify\Spotify.exe /minimized)"))
        .TextFile(profile +
                      R"(\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup\Logitech G HUB.lnk)",
                  "L\0\0\0");

    // `delayed` has three states: nullopt leaves delayedAutoStart unset, and 0 and 1 are passed on
    // as given.
    struct Curated {
        char const* name;
        char const* display;
        std::uint32_t start;
        std::optional<std::uint32_t> delayed;
        bool running;
    };
    // Most of the curated set; fax, retail demo, the Windows Insider service and a few others are absent,
    // as on a home PC. SysMain starts delayed.
    Curated const services[] = {
        {"DiagTrack", "Connected User Experiences and Telemetry", 2, 0u, true},
        {"SysMain", "SysMain", 2, 1u, true},
        {"WerSvc", "Windows Error Reporting Service", 3, std::nullopt, false},
        {"dmwappushservice",
         "Device Management Wireless Application Protocol (WAP) Push message Routing Service", 3,
         std::nullopt, false},
        {"MapsBroker", "Downloaded Maps Manager", 2, 1u, false},
        {"XblAuthManager", "Xbox Live Auth Manager", 3, std::nullopt, false},
        {"XboxNetApiSvc", "Xbox Live Networking Service", 3, std::nullopt, false},
        {"WSearch", "Windows Search", 2, 1u, true},
        {"PhoneSvc", "Phone Service", 3, std::nullopt, false},
        {"Spooler", "Print Spooler", 2, std::nullopt, true},
        {"RemoteRegistry", "Remote Registry", 4, std::nullopt, false},
        {"bthserv", "Bluetooth Support Service", 3, std::nullopt, true},
        {"edgeupdate", "Microsoft Edge Update Service (edgeupdate)", 2, 1u, false},
        {"edgeupdatem", "Microsoft Edge Update Service (edgeupdatem)", 3, std::nullopt, false},
        {"gupdate", "Google Update Service (gupdate)", 2, 1u, false},
        {"gupdatem", "Google Update Service (gupdatem)", 3, std::nullopt, false},
        {"lfsvc", "Geolocation Service", 3, std::nullopt, false},
        {"WbioSrvc", "Windows Biometric Service", 3, std::nullopt, false},
        {"TrkWks", "Distributed Link Tracking Client", 2, std::nullopt, true},
        {"CDPSvc", "Connected Devices Platform Service", 2, 1u, true},
        {"diagnosticshub.standardcollector.service",
         "Microsoft (R) Diagnostics Hub Standard Collector Service", 3, std::nullopt, false},
        {"PcaSvc", "Program Compatibility Assistant Service", 2, 1u, true},
        {"SensrSvc", "Sensor Monitoring Service", 3, std::nullopt, false},
        {"seclogon", "Secondary Logon", 3, std::nullopt, false},
        {"iphlpsvc", "IP Helper", 2, std::nullopt, true},
        {"XboxGipSvc", "Xbox Accessory Management Service", 3, std::nullopt, false},
        {"defragsvc", "Optimize drives", 3, std::nullopt, false},
        {"wuauserv", "Windows Update", 3, std::nullopt, true},
    };
    // 28 services, 10 of them marked running. Start and delayed are copied unchanged, and every
    // service gets the same type value.
    for (Curated const& service : services) {
        ServiceSpec spec;
        spec.name = service.name;
        spec.displayName = service.display;
        spec.start = service.start;
        spec.delayedAutoStart = service.delayed;
        spec.running = service.running;
        spec.type = 0x20;
        pc.Service(spec);
    }

    std::string const ms = "Microsoft Corporation";
    // Each task is built by position: its path first, then the other fields in the order the task
    // type declares them. The third field is false only for the fifth task. Commands mix quoted
    // paths, unquoted paths, environment variables and a bare "COM handler" text.
    pc.Task({R"(\GoogleUpdateTaskMachineCore{8A2B5C1E-7F3D-4E21-9C0B-5D6E7F8A9B0C})",
             "Ready",
             true,
             "Google LLC",
             R"("C:\Program Files (x86)\Google\Update\GoogleUpdate.exe" /c)",
             "Keeps your Google software up to date.",
             {"At log on of any user", "Daily"}})
        .Task({R"(\GoogleUpdateTaskMachineUA{8A2B5C1E-7F3D-4E21-9C0B-5D6E7F8A9B0C})",
               "Ready",
               true,
               "Google LLC",
               R"("C:\Program Files (x86)\Google\Update\GoogleUpdate.exe" /ua /installsource scheduler)",
               "Keeps your Google software up to date.",
               {"Daily", "One Time Only", "Hourly"}})
        .Task(
            {R"(\MicrosoftEdgeUpdateTaskMachineUA)",
             "Ready",
             true,
             ms,
             R"(C:\Program Files (x86)\Microsoft\EdgeUpdate\MicrosoftEdgeUpdate.exe /ua /installsource scheduler)",
             "Keeps your Microsoft software up to date.",
             {"Daily"}})
        .Task({R"(\NvTmRep_CrashReport1_{B2FE1952-0186-46C3-BAEC-A80AA35AC5B8})",
               "Ready",
               true,
               "NVIDIA Corporation",
               R"(C:\Program Files\NVIDIA Corporation\NvContainer\NvTmRep.exe --crash-report -FH)",
               "",
               {"Daily"}})
        .Task({R"(\Logitech\G HUB Updater)",
               "Ready",
               false,
               "Logitech",
               R"(C:\Program Files\LGHUB\lghub_updater.exe --check)",
               "",
               {"At log on of any user"}})
        .Task({R"(\OneDrive Reporting Task-S-1-5-21-1004336348-1177238915-682003330-1001)",
               "Ready",
               true,
               ms,
               "%localappdata%\\Microsoft\\OneDrive\\OneDriveStandaloneUpdater.exe /reporting",
               "",
               {"Daily"}})
        .Task({R"(\Microsoft\Windows\Application Experience\Microsoft Compatibility Appraiser)",
               "Ready",
               true,
               ms,
               R"(%windir%\system32\compattelrunner.exe)",
               "Collects program telemetry information if opted-in to the Microsoft Customer Experience "
               "Improvement Program.",
               {"Daily", "One Time Only"}})
        .Task({R"(\Microsoft\Windows\Customer Experience Improvement Program\Consolidator)",
               "Ready",
               true,
               ms,
               R"(%SystemRoot%\System32\wsqmcons.exe)",
               "If the user has consented to participate in the Windows Customer Experience Improvement "
               "Program, this job collects and sends usage data to Microsoft.",
               {"One Time Only"}})
        .Task({R"(\Microsoft\Windows\Defrag\ScheduledDefrag)",
               "Ready",
               true,
               ms,
               R"(%windir%\system32\defrag.exe -c -h -o -$)",
               "This task optimizes local storage drives.",
               {"Weekly"}})
        .Task({R"(\Microsoft\Windows\DiskCleanup\SilentCleanup)",
               "Ready",
               true,
               ms,
               "COM handler",
               "Maintenance task used by the system to launch a silent auto disk cleanup when running low on "
               "free disk space.",
               {"On demand only"}})
        .Task({R"(\Microsoft\Windows\WindowsUpdate\Scheduled Start)",
               "Ready",
               true,
               ms,
               R"(C:\Windows\system32\sc.exe start wuauserv)",
               "This task is used to start the Windows Update service when needed to perform scheduled "
               "operations such as scans.",
               {"One Time Only", "At system start up"}});
}

// Nanoseconds since 1970 of a moment `minutes` before now.
std::int64_t MinutesAgo(int minutes) {
    // The same clock and unit as DaysAgo: MinutesAgo(40) is now minus 2,400,000,000,000 ns.
    auto const then = std::chrono::system_clock::now() - std::chrono::minutes(minutes);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(then.time_since_epoch()).count();
}

// A bad week of gaming in the event logs: driver resets and a game crash during play, a hang, a power loss
// and a corrected hardware error, among the ordinary service chatter the diagnostics must look past.
void AddEventLogs(PcBuilder& pc) {
    std::string const apex = R"(C:\Program Files (x86)\Steam\steamapps\common\Apex Legends\r5apex.exe)";
    // Listed oldest first: 8,715, 4,730, 4,720, 1,560, 312, 309, 308 and 40 minutes ago. The
    // unclean-reboot entry comes ten minutes before the service start that follows it. The two
    // driver warnings and the crash fall within four minutes. The crash message ends with the full
    // game image path that AddApps places.
    SimEvent const events[] = {
        {"System", "Microsoft-Windows-WHEA-Logger", 19, "Warning", MinutesAgo(6 * 24 * 60 + 75),
         "A corrected hardware error has occurred.\r\n\r\nReported by component: Processor Core\r\n"
         "Error Source: Corrected Machine Check\r\nError Type: Cache Hierarchy Error\r\n"
         "Processor APIC ID: 6\r\n\r\nThe details view of this entry contains further information."},
        {"System", "Microsoft-Windows-Kernel-Power", 41, "Critical", MinutesAgo(3 * 24 * 60 + 410),
         "The system has rebooted without cleanly shutting down first. This error could be caused if the "
         "system stopped responding, crashed, or lost power unexpectedly."},
        {"System", "Service Control Manager", 7036, "Information", MinutesAgo(3 * 24 * 60 + 400),
         "The Windows Update service entered the running state."},
        {"Application", "Application Hang", 1002, "Error", MinutesAgo(26 * 60),
         "The program Discord.exe version 1.0.9173.0 stopped interacting with Windows and was closed. To see "
         "if more information about the problem is available, check the problem history in the Security and "
         "Maintenance control panel."},
        {"System", "Display", 4101, "Warning", MinutesAgo(5 * 60 + 12),
         "Display driver nvlddmkm stopped responding and has successfully recovered."},
        {"System", "Display", 4101, "Warning", MinutesAgo(5 * 60 + 9),
         "Display driver nvlddmkm stopped responding and has successfully recovered."},
        {"Application", "Application Error", 1000, "Error", MinutesAgo(5 * 60 + 8),
         "Faulting application name: r5apex.exe, version: 3.0.60.38, time stamp: 0x66b4c2a1\r\n"
         "Faulting module name: nvwgf2umx.dll, version: 31.0.15.5222, time stamp: 0x6626a0b3\r\n"
         "Exception code: 0xc0000005\r\nFault offset: 0x0000000000a3c7f1\r\nFaulting process id: 0x2f18\r\n"
         "Faulting application path: " +
             apex},
        {"System", "Service Control Manager", 7036, "Information", MinutesAgo(40),
         "The Windows Modules Installer service entered the stopped state."},
    };
    // Added in array order, which is also time order.
    for (SimEvent const& event : events)
        pc.Event(event);
}

// What fills a gamer's drive, so the storage explorer's treemap has something to say: game libraries, videos,
// installers, a few byte-identical copies (sparse files of one size read as the same zeros), folders left
// empty by uninstallers, a library moved to another folder behind a junction, and a synced file whose data
// lives online only.
void AddStorageSpread(PcBuilder& pc, std::string const& profile) {
    // The tree under C:\Games\SteamLibrary holds 76 GiB plus 175 MiB. The junction added below
    // points at that same folder, so a walk that follows it reaches those files a second time.
    std::string const library = R"(C:\Games\SteamLibrary\steamapps\common)";
    // The three empty folders get no files. The online-only file uses designated initialisers,
    // which must follow FileOptions' member order, and a write time of 0, the Unix epoch.
    pc.File(library + R"(\Baldur's Gate 3\Data\Gustav.pak)", 38ULL * kGiB, DaysAgo(80))
        .File(library + R"(\Baldur's Gate 3\Data\Shared.pak)", 9ULL * kGiB, DaysAgo(80))
        .File(library + R"(\Baldur's Gate 3\bin\bg3.exe)", 90 * kMiB, DaysAgo(80))
        .File(library + R"(\Elden Ring\Game\data0.bdt)", 21ULL * kGiB, DaysAgo(150))
        .File(library + R"(\Elden Ring\Game\data1.bdt)", 6ULL * kGiB, DaysAgo(150))
        .File(library + R"(\Elden Ring\Game\eldenring.exe)", 85 * kMiB, DaysAgo(150))
        .File(R"(C:\Games\SteamLibrary\steamapps\downloading\1086940\patch_0.pak)", 2ULL * kGiB, DaysAgo(1))
        .File(R"(C:\XboxGames\Forza Horizon 5\Content\media\Stripped.zip)", 14ULL * kGiB, DaysAgo(45))
        .File(profile + R"(\Videos\Captures\Elden Ring 2024-10-12 23-01-44.mp4)", 1ULL * kGiB + 200 * kMiB,
              DaysAgo(60))
        .File(profile + R"(\Videos\Captures\Baldur's Gate 3 2024-11-20 21-14-02.mp4)", 860 * kMiB,
              DaysAgo(25))
        .File(profile + R"(\Videos\Holiday 2024.mkv)", 700 * kMiB, DaysAgo(20))
        .File(profile + R"(\Downloads\Win11_23H2_English_x64.iso)", 6ULL * kGiB + 400 * kMiB, DaysAgo(210))
        .File(profile + R"(\Downloads\VirtualBox-7.0.12-159484-Win.exe)", 105 * kMiB, DaysAgo(180))
        .File(profile + R"(\Documents\Backups\phone-backup-2024.zip)", 4ULL * kGiB, DaysAgo(95))
        // Three sets of copies: the same installer downloaded twice, a video copied for editing, a mod
        // archive.
        .File(profile + R"(\Downloads\GeForce_Experience_v3.27.exe)", 124 * kMiB, DaysAgo(140))
        .File(profile + R"(\Downloads\GeForce_Experience_v3.27 (1).exe)", 124 * kMiB, DaysAgo(30))
        .File(profile + R"(\Documents\Editing\Holiday 2024 copy.mkv)", 700 * kMiB, DaysAgo(19))
        .File(profile + R"(\Downloads\mods\ImprovedUI-4.2.zip)", 37 * kMiB, DaysAgo(70))
        .File(profile + R"(\Documents\Mods backup\ImprovedUI-4.2.zip)", 37 * kMiB, DaysAgo(69))
        .File(profile + R"(\Documents\Mods backup\old\ImprovedUI-4.2.zip)", 37 * kMiB, DaysAgo(68))
        .Folder(R"(C:\Program Files\Old Launcher\cache)")
        .Folder(profile + R"(\Documents\My Games\Uninstalled Game\Saves)")
        .Folder(profile + R"(\Downloads\New folder)")
        .Link(R"(C:\Games\Moved Library)", R"(C:\Games\SteamLibrary)")
        .File(profile + R"(\OneDrive\Pictures\Wedding album.zip)", 2ULL * kGiB,
              {.attributes = 0x20 | 0x400000, .lastWriteUnixNanos = 0})
        .File(profile + R"(\OneDrive\Pictures\Wedding album (local copy).zip)", 2ULL * kGiB, DaysAgo(300));
}

// Registry references to files, as a PC that has seen a few installs and uninstalls holds them: most point
// at files that are there, some at files an uninstaller left behind, one at a drive that is not plugged in,
// and 32-bit registrations whose System32 means SysWOW64.
void AddRegistryReferences(PcBuilder& pc, std::string const& profile) {
    // The files placed first are the targets that references should find. Apart from the browser
    // placed by AddApps, no other path named below is placed in this file.
    std::string const local = profile + R"(\AppData\Local)";
    std::string const userRun = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
    std::string const appPaths = R"(Software\Microsoft\Windows\CurrentVersion\App Paths\)";
    // The empty value name used in App Paths and in the CLSID keys below is the key's default
    // value.
    std::string const appPaths32 = R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\App Paths\)";
    std::string const userUninstall = R"(Software\Microsoft\Windows\CurrentVersion\Uninstall\)";
    std::string const clsid = R"(SOFTWARE\Classes\CLSID\)";
    std::string const clsid32 = R"(SOFTWARE\Classes\WOW6432Node\CLSID\)";
    // SharedDLLs values are named by a DLL's path and hold a DWORD count.
    std::string const sharedDlls = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDLLs)";
    std::string const sharedDlls32 = R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\SharedDLLs)";
    // arial.ttf and segoeui.ttf are placed in C:\Windows\Fonts and gamersans.ttf is not. Of the
    // user's two absolute font paths, only the first file is placed.
    std::string const fonts = R"(Software\Microsoft\Windows NT\CurrentVersion\Fonts)";
    // Two DLLs are placed only in SysWOW64. Their System32 paths, written in 32-bit keys, find a
    // file only when System32 is read as SysWOW64. shell32.dll is placed in both folders.
    std::string const sysWow = R"(C:\Windows\SysWOW64\)";

    pc.File(R"(C:\Windows\System32\shell32.dll)", 7 * kMiB)
        .File(R"(C:\Windows\System32\mscoree.dll)", 400 * kKiB)
        .File(sysWow + "shell32.dll", 6 * kMiB)
        .File(sysWow + "msvcp140.dll", 560 * kKiB)
        .File(sysWow + "RazerSynapseShell.dll", 300 * kKiB)
        .File(R"(C:\Windows\Fonts\arial.ttf)", 900 * kKiB)
        .File(R"(C:\Windows\Fonts\segoeui.ttf)", 950 * kKiB)
        .File(local + R"(\Microsoft\Windows\Fonts\Orbitron-Regular.ttf)", 40 * kKiB);

    // Sign-in commands of apps that are gone, and a sync tool on a USB drive that is unplugged.
    pc.Value(Hive::CurrentUser, userRun, "RazerCortexUpdater",
             RegValue::String("\"" + local + R"(\Razer\Cortex\CortexUpdater.exe" --background)"))
        .Value(Hive::CurrentUser, userRun, "PortableSync",
               RegValue::String(R"(E:\PortableApps\Sync\sync.exe)"));

    // App Paths: the user's own and the machine's, 64- and 32-bit.
    pc.Value(Hive::CurrentUser, appPaths + "overlaytool.exe", "",
             RegValue::String(local + R"(\Programs\OverlayTool\overlaytool.exe)"))
        .Value(Hive::CurrentUser, appPaths + "overlaytool.exe", "Path",
               RegValue::String(local + R"(\Programs\OverlayTool)"))
        .Value(Hive::LocalMachine, appPaths + "chrome.exe", "",
               RegValue::String(R"(C:\Program Files\Google\Chrome\Application\chrome.exe)"))
        .Value(Hive::LocalMachine, appPaths + "vlc.exe", "",
               RegValue::String(R"(C:\Program Files\VideoLAN\VLC\vlc.exe)"))
        .Value(Hive::LocalMachine, appPaths32 + "steam.exe", "",
               RegValue::ExpandString(R"(%ProgramFiles%\Steam\steam.exe)"))
        .Value(Hive::LocalMachine, appPaths32 + "RivaTuner.exe", "",
               RegValue::String(R"(C:\Program Files (x86)\RivaTuner Statistics Server\RTSS.exe)"));

    // Uninstall icons of per-user programs, one of them uninstalled by deleting its folder.
    pc.Value(Hive::CurrentUser, userUninstall + "ClipStudioLite", "DisplayName",
             RegValue::String("Clip Studio Lite"))
        .Value(Hive::CurrentUser, userUninstall + "ClipStudioLite", "DisplayIcon",
               RegValue::ExpandString(R"(%LOCALAPPDATA%\Programs\ClipStudioLite\clipstudio.exe,0)"));

    // COM in-process servers: Windows' own, a 32-bit shell extension, and two left by removed tools.
    pc.Value(Hive::LocalMachine, clsid + R"({86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\InprocServer32)", "",
             RegValue::ExpandString(R"(%SystemRoot%\System32\shell32.dll)"))
        .Value(Hive::LocalMachine, clsid + R"({7a1c0d0e-5b7e-4f4e-9d1a-3c2f6e8b9a01}\InprocServer32)", "",
               RegValue::String(R"(C:\Program Files\NZXT CAM\camshell64.dll)"))
        .Value(Hive::LocalMachine, clsid32 + R"({0e5aae11-a475-4c5b-ab00-c66de400274e}\InprocServer32)", "",
               RegValue::ExpandString(R"(%SystemRoot%\System32\RazerSynapseShell.dll)"))
        .Value(Hive::LocalMachine, clsid32 + R"({3f2a4b5c-6d7e-4f80-9a1b-2c3d4e5f6a7b}\InprocServer32)", "",
               RegValue::String(R"(C:\Program Files (x86)\OldCapture\capture32.ax)"));

    // Shared DLL counters, 64- and 32-bit.
    pc.Value(Hive::LocalMachine, sharedDlls, R"(C:\Windows\System32\mscoree.dll)", RegValue::Dword(3))
        .Value(Hive::LocalMachine, sharedDlls, R"(C:\Program Files\NZXT CAM\camhelper.dll)",
               RegValue::Dword(1))
        .Value(Hive::LocalMachine, sharedDlls32, R"(C:\Windows\System32\msvcp140.dll)", RegValue::Dword(12));

    // Fonts: bare names resolve against the Fonts folder; the user's own fonts are absolute paths.
    pc.Value(Hive::LocalMachine, fonts, "Arial (TrueType)", RegValue::String("arial.ttf"))
        .Value(Hive::LocalMachine, fonts, "Segoe UI (TrueType)", RegValue::String("segoeui.ttf"))
        .Value(Hive::LocalMachine, fonts, "Gamer Sans (TrueType)", RegValue::String("gamersans.ttf"))
        .Value(Hive::CurrentUser, fonts, "Orbitron Regular (TrueType)",
               RegValue::String(local + R"(\Microsoft\Windows\Fonts\Orbitron-Regular.ttf)"))
        .Value(Hive::CurrentUser, fonts, "Pixel Quest (TrueType)",
               RegValue::String(local + R"(\Microsoft\Windows\Fonts\PixelQuest.ttf)"));
}

} // namespace

// What the Windows Package Manager offers for the installed apps: a few upgrades ready to install, one
// pinned, two whose app is running (one of them only for an update that names it), a name in wide
// characters, and one whose installed version is unknown, which the update list leaves out.
void AddSoftwareUpdates(PcBuilder& pc) {
    // The same Uninstall roots as AddUninstallEntries. The package keys below prefix them with
    // "HKLM\" or "HKCU\" and name keys written here or there.
    std::string const machine = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\)";
    std::string const wow = R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\)";
    std::string const user = R"(Software\Microsoft\Windows\CurrentVersion\Uninstall\)";
    struct NewApp {
        std::string key;
        std::string name;
        std::string version; // empty: the installer registered none
        std::string publisher;
    };
    for (NewApp const& app : {NewApp{"Notepad++", "Notepad++ (64-bit x64)", "8.6.9", "Notepad++ Team"},
                              NewApp{"VLC media player", "VLC media player", "3.0.20", "VideoLAN"},
                              NewApp{"Audacity_is1", "Audacity 3.5.1", "3.5.1", "Audacity Team"},
                              NewApp{"WeChat", "\u5fae\u4fe1 WeChat", "3.9.10", "Tencent"},
                              NewApp{"Greenshot_is1", "Greenshot", "", "Greenshot"}}) {
        // An empty version writes no DisplayVersion value at all, not an empty one.
        UninstallEntry entry(pc, Hive::LocalMachine, machine + app.key);
        entry.Text("DisplayName", app.name).Text("Publisher", app.publisher);
        if (!app.version.empty())
            entry.Text("DisplayVersion", app.version);
    }
    // Sets only the id, the Uninstall key and the available version; every other package field
    // keeps its default.
    auto package = [](std::string id, std::string key, std::string available) -> SimWingetPackage {
        SimWingetPackage added;
        added.id = std::move(id);
        added.uninstallKey = std::move(key);
        added.available = std::move(available);
        return added;
    };
    // A download that takes a moment, so its progress can be followed.
    SimWingetPackage notepad = package("Notepad++.Notepad++", "HKLM\\" + machine + "Notepad++", "8.7.1");
    // 8000 ms, eight seconds of simulated download.
    notepad.downloadMs = 8000;
    // Five offers point at entries registered just above and two at entries from
    // AddUninstallEntries. Wherever an installed version exists, the offer is higher, for example
    // 24.08 installed against 24.09 offered.
    pc.WingetPackage(notepad)
        .WingetPackage(package("VideoLAN.VLC", "HKLM\\" + machine + "VLC media player", "3.0.21"))
        .WingetPackage(package("Audacity.Audacity", "HKLM\\" + machine + "Audacity_is1", "3.7.0"))
        .WingetPackage(package("Tencent.WeChat", "HKLM\\" + machine + "WeChat", "3.9.12"))
        .WingetPackage(package("Greenshot.Greenshot", "HKLM\\" + machine + "Greenshot_is1", "1.3.290"))
        .WingetPackage(package("Valve.Steam", "HKLM\\" + wow + "Steam", "2.10.91.94"))
        .WingetPackage(package("7zip.7zip", "HKLM\\" + machine + "7-Zip", "24.09"));
    // A per-user entry, so its key starts with "HKCU\": 1.0.9173 is installed and 1.0.9251
    // offered.
    SimWingetPackage discord = package("Discord.Discord", "HKCU\\" + user + "Discord", "1.0.9251");
    discord.explicitTargeting = true;
    // The pin names a package id, not an Uninstall key.
    pc.WingetPackage(discord).WingetPin("VideoLAN.VLC");
}

bool HoldsPc(std::string const& hostFolder) {
    std::error_code error;
    // The error_code overload makes a missing or unreadable folder give false instead of throwing.
    // Only a regular file named pc.json counts.
    return std::filesystem::is_regular_file(std::filesystem::path(hostFolder) / "pc.json", error);
}

core::Result<void> SeedDemoPc(std::string const& hostFolder) {
    // Returns before any builder exists when the standard PC cannot be created, passing its error
    // on unchanged.
    auto pc = CreateStandardPc(hostFolder, PcOptions{});
    if (!pc)
        return std::move(pc).error();
    // `pc` is a result that holds a pointer, so two dereferences reach the PC itself.
    PcBuilder builder(**pc);
    // CleanupSeed derives its profile root the same way, from the PC's user name, so the paths
    // here and the ones it builds share that root.
    std::string const profile = ProfileFolder((*pc)->State().userName);
    AddDocuments(builder, profile);
    AddDownloads(builder, profile);
    AddTemporaryFiles(builder, profile);
    AddAccumulatedJunk(**pc, builder, profile);
    // AddApps places the files that the Uninstall entries and processes name, and runs
    // AddUninstallEntries. It comes before AddSoftwareUpdates, whose packages point at those keys.
    AddApps(builder, profile);
    AddStorageSpread(builder, profile);
    AddStartupAndBackground(builder, profile);
    AddEventLogs(builder);
    AddSoftwareUpdates(builder);
    AddRegistryReferences(builder, profile);
    // No step stops on a failed builder call; a failure shows up only here and is wrapped with the
    // host folder.
    if (auto status = builder.Status(); !status)
        return core::Error::Wrap("seed the demo PC in " + hostFolder, status.error());
    return core::Ok();
}

} // namespace demo
