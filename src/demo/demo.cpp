#include "demo/demo.h"

#include "demo/cleanup_seed.h"
#include "platform/sim/builder.h"
#include "platform/sim/pc.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace demo {

using namespace platform;
using namespace platform::sim;
namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;

// A last-write time `days` before now, so cleanup rules that look at age find old and new files alike.
FileOptions DaysAgo(int days) {
    auto const then = std::chrono::system_clock::now() - std::chrono::hours(24 * days);
    FileOptions options;
    options.lastWriteUnixNanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(then.time_since_epoch()).count();
    return options;
}

void AddDocuments(PcBuilder& pc, std::string const& profile) {
    std::string const documents = profile + R"(\Documents)";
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
    pc.File(downloads + R"(\SteamSetup.exe)", 2 * kMiB + 300 * kKiB, DaysAgo(400))
        .File(downloads + R"(\DiscordSetup.exe)", 98 * kMiB, DaysAgo(200))
        .File(downloads + R"(\552.22-desktop-win10-win11-64bit-international-dch-whql.exe)", 651 * kMiB,
              DaysAgo(75))
        .File(downloads + R"(\MSIAfterburnerSetup.zip)", 55 * kMiB, DaysAgo(75))
        .File(downloads + R"(\holiday photos.zip)", 180 * kMiB, DaysAgo(33));
}

// Temporary files and caches, where the cleanup pages find their work.
void AddTemporaryFiles(PcBuilder& pc, std::string const& profile) {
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
    for (char const* name : {"data_0", "data_1", "data_2", "data_3", "index", "f_000001", "f_000002"})
        pc.File(chrome + R"(\Cache\Cache_Data\)" + name, 3 * kMiB, DaysAgo(1));
    pc.File(chrome + R"(\Code Cache\js\index)", 512 * kKiB, DaysAgo(1))
        .File(chrome + R"(\History)", 12 * kMiB, DaysAgo(0))
        .File(chrome + R"(\Cookies)", 1 * kMiB, DaysAgo(0));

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
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    auto hex = [](std::uint32_t value) {
        constexpr char kDigits[] = "0123456789ABCDEF";
        std::string text(6, '0');
        for (int i = 5; i >= 0; --i, value >>= 4)
            text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        return text;
    };
    struct Area {
        std::string folder;
        int folders;
        int filesPerFolder;
        std::uint64_t maxBytes;
        char const* extension;
    };
    Area const areas[] = {
        {local + R"(\Temp)", 60, 25, 96 * kKiB, ".tmp"},
        {roaming + R"(\discord\Cache\Cache_Data)", 1, 600, 180 * kKiB, ""},
        {local + R"(\Spotify\Data)", 16, 30, 320 * kKiB, ".file"},
        {local + R"(\D3DSCache)", 12, 8, 2 * kMiB, ".val"},
        {local + R"(\Microsoft\Windows\Explorer)", 1, 12, 4 * kMiB, ".db"},
    };
    for (auto const& area : areas) {
        for (int f = 0; f < area.folders; ++f) {
            std::string const folder = area.folders == 1 ? area.folder : area.folder + "\\" + hex(next());
            for (int i = 0; i < area.filesPerFolder; ++i) {
                std::uint64_t const bytes = 512 + next() % area.maxBytes;
                pc.File(folder + "\\" + hex(next()) + area.extension, bytes,
                        DaysAgo(static_cast<int>(next() % 120)));
            }
        }
    }
    CleanupSeed seed(machine, pc);
    seed.RecycledFile(profile + R"(\Downloads\old_driver_installer.exe)", 48 * kMiB);
    seed.RecycledFile(profile + R"(\Videos\clip_2026-10-02.mp4)", 220 * kMiB);
    seed.RecycledFolder(profile + R"(\Documents\Old Mods)", 14, 2 * kMiB);
}

// Installed apps and games, with what they leave in AppData, their sign-in entries and their entries
// under Programs and Features.
void AddApps(PcBuilder& pc, std::string const& profile) {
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
    pc.Value(Hive::CurrentUser, userRun, "Steam", RegValue::String("\"" + steam + "\\steam.exe\" -silent"))
        .Value(Hive::CurrentUser, userRun, "Discord",
               RegValue::String(discord + R"(\Update.exe --processStart Discord.exe)"))
        .Value(Hive::LocalMachine, machineRun, "SecurityHealth",
               RegValue::ExpandString(R"(%windir%\system32\SecurityHealthSystray.exe)"))
        .Value(Hive::LocalMachine, machineRun, "MSI Afterburner",
               RegValue::String(R"("C:\Program Files\MSI Afterburner\MSIAfterburner.exe" /s)"));

    std::string const wowUninstall =
        R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Steam)";
    pc.Value(Hive::LocalMachine, wowUninstall, "DisplayName", RegValue::String("Steam"))
        .Value(Hive::LocalMachine, wowUninstall, "Publisher", RegValue::String("Valve Corporation"))
        .Value(Hive::LocalMachine, wowUninstall, "DisplayVersion", RegValue::String("2.10.91.91"))
        .Value(Hive::LocalMachine, wowUninstall, "UninstallString",
               RegValue::String(steam + R"(\uninstall.exe)"))
        .Value(Hive::LocalMachine, wowUninstall, "DisplayIcon", RegValue::String(steam + R"(\steam.exe)"));
    std::string const userUninstall = R"(Software\Microsoft\Windows\CurrentVersion\Uninstall\Discord)";
    pc.Value(Hive::CurrentUser, userUninstall, "DisplayName", RegValue::String("Discord"))
        .Value(Hive::CurrentUser, userUninstall, "Publisher", RegValue::String("Discord Inc."))
        .Value(Hive::CurrentUser, userUninstall, "DisplayVersion", RegValue::String("1.0.9173"))
        .Value(Hive::CurrentUser, userUninstall, "UninstallString",
               RegValue::String("\"" + discord + R"(\Update.exe" --uninstall)"))
        .Value(Hive::CurrentUser, userUninstall, "InstallLocation", RegValue::String(discord));

    // What runs after sign-in, children of Explorer as on a real PC.
    constexpr std::uint32_t kExplorerPid = 3120;
    auto started = [&](std::string image, std::uint64_t workingSetBytes) {
        SimProcess process;
        process.parentPid = kExplorerPid;
        process.imagePath = std::move(image);
        process.workingSetBytes = workingSetBytes;
        pc.Process(process);
    };
    started(steam + R"(\steam.exe)", 180 * kMiB);
    started(discord + R"(\app-1.0.9173\Discord.exe)", 310 * kMiB);
    started(R"(C:\Program Files\Google\Chrome\Application\chrome.exe)", 420 * kMiB);
    started(R"(C:\Program Files\MSI Afterburner\MSIAfterburner.exe)", 40 * kMiB);
}

// More sign-in programs (parked, switched off in Windows' startup settings, in the Startup folder), the
// curated services a gaming PC has (some absent, one delayed), and Microsoft's and vendors' tasks.
void AddStartupAndBackground(PcBuilder& pc, std::string const& profile) {
    std::string const userRun = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
    std::string const parked = R"(Software\Microsoft\Windows\CurrentVersion\RunDisabled)";
    std::string const approved = R"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";
    std::string const local = profile + R"(\AppData\Local)";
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
    auto const then = std::chrono::system_clock::now() - std::chrono::minutes(minutes);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(then.time_since_epoch()).count();
}

// A bad week of gaming in the event logs: driver resets and a game crash during play, a hang, a power loss
// and a corrected hardware error, among the ordinary service chatter the diagnostics must look past.
void AddEventLogs(PcBuilder& pc) {
    std::string const apex = R"(C:\Program Files (x86)\Steam\steamapps\common\Apex Legends\r5apex.exe)";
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
    for (SimEvent const& event : events)
        pc.Event(event);
}

} // namespace

bool HoldsPc(std::string const& hostFolder) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(hostFolder) / "pc.json", error);
}

core::Result<void> SeedDemoPc(std::string const& hostFolder) {
    auto pc = CreateStandardPc(hostFolder, PcOptions{});
    if (!pc)
        return std::move(pc).error();
    PcBuilder builder(**pc);
    std::string const profile = ProfileFolder((*pc)->State().userName);
    AddDocuments(builder, profile);
    AddDownloads(builder, profile);
    AddTemporaryFiles(builder, profile);
    AddAccumulatedJunk(**pc, builder, profile);
    AddApps(builder, profile);
    AddStartupAndBackground(builder, profile);
    AddEventLogs(builder);
    if (auto status = builder.Status(); !status)
        return core::Error::Wrap("seed the demo PC in " + hostFolder, status.error());
    return core::Ok();
}

} // namespace demo
