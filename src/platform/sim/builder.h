// Builds simulated PCs: the standard layout every PC starts with, then files, links, registry values,
// processes, drives and tool modes on top. Tests build their small PCs with it and the demo seed its
// large one. Works on the host directly (a read-only file can be made, a sparse file costs no space) and
// keeps FileStore's caches right. A step that fails is reported on standard error and kept: Status()
// gives the first failure. Not thread-safe; build before other threads use the PC.
#pragma once

#include "core/result.h"
#include "platform/environment.h"
#include "platform/registry.h"
#include "platform/sim/file_system.h"
#include "platform/sim/pc.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::sim {

struct FileOptions {
    std::uint32_t attributes = 0;        // settable bits (hidden, system, read-only...) and a cloud
                                         // placeholder's recall bits; 0: the defaults
    std::int64_t lastWriteUnixNanos = 0; // 0: now
    std::int64_t creationUnixNanos = 0;  // 0: the host's birth time
    bool inUse = false;                  // held open by another process: cannot be deleted or moved
};

enum class LinkKind {
    Junction,     // a mount point, as mklink /J makes
    SymbolicLink, // as mklink /D (or mklink for a file) makes
};

// A Windows service: its registry key under HKLM\SYSTEM\CurrentControlSet\Services and whether it runs.
struct ServiceSpec {
    std::string name; // the key's name, in the case Windows reports it ("Spooler")
    std::string displayName;
    std::uint32_t start = 3; // 2 automatic, 3 manual, 4 disabled
    std::optional<std::uint32_t> delayedAutoStart;
    bool running = false;
    std::uint32_t type = 0x10; // SERVICE_WIN32_OWN_PROCESS; 0x20 for a shared svchost process
};

class PcBuilder {
public:
    explicit PcBuilder(Pc& pc)
        : m_pc(pc)
        , m_files(pc.Files()) {}

    // C:\Windows (System32 with the tools the program starts, Fonts, Temp), Program Files, ProgramData,
    // the user's profile (Desktop, Documents, Downloads, Music, Pictures, Videos, Saved Games, a hidden
    // AppData with Local, Local\Temp, LocalLow and Roaming), the executable, and the registry's usual keys.
    PcBuilder& StandardLayout();

    // Creates a folder and its missing parents.
    PcBuilder& Folder(std::string_view path, FileOptions const& options = {});
    // Creates (or replaces) a sparse file of the given size, with its parents.
    PcBuilder& File(std::string_view path, std::uint64_t sizeBytes, FileOptions const& options = {});
    PcBuilder& TextFile(std::string_view path, std::string_view content, FileOptions const& options = {});
    // A junction or symbolic link at `link` to `target` (which need not exist), with the link's parents.
    PcBuilder& Link(std::string_view link, std::string_view target, LinkKind kind = LinkKind::Junction);
    // A bare host symlink with no Windows metadata, as a Linux tree mapped as a drive holds them.
    PcBuilder& HostLink(std::string_view link, std::string const& hostTarget);
    PcBuilder& Attributes(std::string_view path, std::uint32_t attributes);
    // Another process holds the file open (or lets it go): deleting or moving it fails with 32 meanwhile.
    PcBuilder& InUse(std::string_view path, bool inUse);
    // The entry's access list refuses the user (or stops refusing): listing or reading it fails with 5.
    PcBuilder& Denied(std::string_view path, bool denied);

    PcBuilder& Key(Hive hive, std::string_view key);
    PcBuilder& Value(Hive hive, std::string_view key, std::string_view name, RegValue const& value);

    // Adds a process; pid 0 takes the next free id, creation time 0 means now, an empty SID the user's.
    // Returns its pid.
    std::uint32_t Process(SimProcess process);
    // Logs an event (time 0: now). Safe while other threads use the PC: a test may log events while a
    // capture records, as Windows would.
    PcBuilder& Event(SimEvent event);
    PcBuilder& Elevated(bool elevated);
    // Maps a drive letter to a host folder, such as a real Linux tree to explore as D:.
    PcBuilder& MapDrive(char letter, std::string const& hostFolder, std::uint32_t driveType = kDriveFixed);
    // A removable or optical drive without media: listed, typed, but not ready (21).
    PcBuilder& EmptyDrive(char letter, std::uint32_t driveType);
    // Sets or removes a variable of the PC's start-up environment.
    PcBuilder& Variable(std::string_view name, std::optional<std::string_view> value);
    // Moves a known folder, or removes it (then asking for it gives 2).
    PcBuilder& KnownFolderPath(KnownFolder folder, std::optional<WinPath> path);
    // Sets the running executable's path, creates the file and renames this process's image.
    PcBuilder& ExecutablePath(WinPath const& path);
    // The mode of a tool ("reg"), or of one of its scripts ("powershell.events"), which replaces the
    // tool's own whenever the tool runs its emulator (not when the tool hangs, is a stub or is missing).
    PcBuilder& Tool(std::string_view tool, ToolMode mode);
    // Installs a service (sc.exe and Get-Service see it) or registers a scheduled task (schtasks sees it).
    PcBuilder& Service(ServiceSpec const& service);
    PcBuilder& Task(SimTask task);
    // Installs the Windows Package Manager (its alias %LOCALAPPDATA%\Microsoft\WindowsApps\winget.exe),
    // then adds a package of its source, matched to an installed application's Uninstall entry, or a pin.
    PcBuilder& Winget();
    PcBuilder& WingetPackage(SimWingetPackage package);
    PcBuilder& WingetPin(std::string_view id);

    // The host path a Windows path names (existing folders found ignoring case).
    std::string HostPath(std::string_view path);
    core::Result<void> Status() const;

private:
    Result<Located> EnsureParent(std::string_view path);
    void Fail(std::string_view step, std::string_view path, std::string const& why);
    void Finish(Located const& located, FileOptions const& options);

    Pc& m_pc;
    FileStore& m_files;
    std::optional<core::Error> m_failure;
};

// Makes a new PC in `hostFolder` with the standard layout.
core::Result<std::unique_ptr<Pc>> CreateStandardPc(std::string const& hostFolder,
                                                   PcOptions const& options = {});

} // namespace platform::sim
