// What the simulated PC keeps in its pc.json besides files and registry: the user, the process table, the
// environment a new process starts with, known folders, extra drives, the Windows event logs, the running
// services, the scheduled tasks and the scripted tool modes.
#pragma once

#include "core/json.h"
#include "core/result.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/types.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform::sim {

inline constexpr std::string_view kSystemSid = "S-1-5-18";

// How a tool emulator answers: as the real tool does; failing with the tool's message; running until it
// is killed; with localised or truncated output; exiting 0 with no output (what Wine's stubs do); or not
// installed at all (starting it gives 2).
enum class ToolMode {
    Ok,
    Fail,
    Hang,
    Garbled,
    Stub,
    Missing,
};

std::string_view ToolModeName(ToolMode mode);
std::optional<ToolMode> ParseToolMode(std::string_view name);

struct SimProcess {
    std::uint32_t pid = 0;
    std::uint32_t parentPid = 0;
    WinPath imagePath; // full path; a bare name (such as "System") for kernel processes
    std::uint32_t sessionId = 1;
    std::string userSid;            // empty: the PC's user
    std::uint64_t creationTime = 0; // FILETIME; 0: when added
    std::uint32_t priorityClass = kPriorityNormal;
    std::uint64_t workingSetBytes = 16 * 1024 * 1024;
    bool foreground = false;
    bool isProtected = false;
};

struct MappedDrive {
    char letter = 'D';
    std::string hostFolder; // empty: a removable or optical drive without media
    std::uint32_t driveType = kDriveFixed;
};

// One record of a Windows event log, as Get-WinEvent shows it.
struct SimEvent {
    std::string logName;  // "System", "Application"
    std::string provider; // "Microsoft-Windows-Kernel-Power", "Application Error"
    std::int64_t eventId = 0;
    std::string level;              // as Windows displays it: "Critical", "Error", "Warning", "Information"
    std::int64_t timeUnixNanos = 0; // when it was logged; 0 when added means now
    std::string message;

    friend bool operator==(SimEvent const&, SimEvent const&) = default;
};

// One Task Scheduler task. The verbose listing prints it once per trigger.
struct SimTask {
    std::string path;             // "\Microsoft\Windows\Defrag\ScheduledDefrag"; "\Name" in the root folder
    std::string status = "Ready"; // the Status column: "Ready", "Running", "Disabled", "Queued"
    bool enabled = true;          // the Scheduled Task State column
    std::string author;
    std::string action; // Task To Run, exactly as the tool prints it
    std::string comment;
    std::vector<std::string> triggers; // each trigger's Schedule Type ("Daily", "At logon time")

    friend bool operator==(SimTask const&, SimTask const&) = default;
};

// A package the Windows Package Manager's source knows, matched to an installed application: its name and
// installed version are that application's Uninstall entry (DisplayName, DisplayVersion), which an upgrade
// rewrites.
struct SimWingetPackage {
    std::string id;                    // "Notepad++.Notepad++"
    std::string uninstallKey;          // "HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Notepad++"
    std::string available;             // the source's newest version; empty: nothing newer
    std::string versionRange;          // printed instead of the installed version ("< 3.0") when set
    bool explicitTargeting = false;    // listed in the second table: only `upgrade --id` updates it
    std::uint32_t upgradeExitCode = 0; // what `upgrade --id` exits with; non-zero: the installer failed
    bool keepsVersion = false;         // the installer reports success but the installed version stays
    bool installerHangs = false;       // the installer never finishes (a run is stopped at its time-out)
    bool restartRequired = false;      // the installer asks for a restart
    std::uint32_t downloadMs = 0;      // how long the installer's download takes

    friend bool operator==(SimWingetPackage const&, SimWingetPackage const&) = default;
};

struct PcState {
    std::string userName = "Ann";
    std::string userSid = "S-1-5-21-1004336348-1177238915-682003330-1001";
    std::string computerName = "KELMIRA-PC";
    bool elevated = false;
    std::uint32_t sessionId = 1;
    std::uint32_t ownPid = 4242;
    std::uint32_t nextPid = 5000;
    WinPath executablePath = R"(C:\Program Files\Kelmira\kelmira.exe)";
    std::vector<std::pair<std::string, std::string>> environment; // in the order Windows lists them
    std::map<std::string, WinPath> knownFolders;                  // by KnownFolder name ("Documents")
    std::vector<MappedDrive> drives;                              // besides C:
    std::vector<SimProcess> processes;
    std::vector<SimEvent> events;              // every log, in the order they were logged
    std::map<std::string, ToolMode> toolModes; // by tool key ("reg"), or "<tool>.<script>" for one script
    // Services that run, by lower-case name; their configuration lives in the registry under
    // HKLM\SYSTEM\CurrentControlSet\Services\<name> (Type, Start, DelayedAutoStart, DisplayName).
    std::vector<std::string> runningServices;
    std::vector<SimTask> tasks;                   // in the order they were registered
    std::vector<SimWingetPackage> wingetPackages; // in the order the tool lists them
    std::vector<std::string> wingetPins;          // package ids, as pinned
    bool wingetOlderWording = false; // "No applicable upgrade found." as builds before 1.8 printed it
};

core::Json StateToJson(PcState const& state);
core::Result<PcState> StateFromJson(core::Json const& json);

} // namespace platform::sim
