#include "platform/sim/builder.h"

#include "core/winpath.h"
#include "platform/sim/environment.h"
#include "platform/sim/host.h"
#include "platform/sim/runner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sim {
namespace {

// Sizes of the tool images in System32; the content is never read.
constexpr std::uint64_t kToolImageBytes = 96 * 1024;

timespec ToTimespec(std::int64_t unixNanos) {
    timespec time{};
    time.tv_sec = static_cast<time_t>(unixNanos / 1'000'000'000);
    time.tv_nsec = static_cast<long>(unixNanos % 1'000'000'000);
    if (time.tv_nsec < 0) {
        time.tv_nsec += 1'000'000'000;
        --time.tv_sec;
    }
    return time;
}

} // namespace

void PcBuilder::Fail(std::string_view step, std::string_view path, std::string const& why) {
    std::string const message = std::string(step) + " " + std::string(path) + ": " + why;
    std::fprintf(stderr, "PcBuilder: %s\n", message.c_str());
    if (!m_failure)
        m_failure = core::Error(message);
}

core::Result<void> PcBuilder::Status() const {
    if (m_failure)
        return *m_failure;
    return core::Ok();
}

Result<Located> PcBuilder::EnsureParent(std::string_view path) {
    std::string const parent = core::winpath::Parent(path);
    SimFileSystem files(m_files);
    if (auto made = files.CreateDirectories(parent); !made)
        return std::move(made).error();
    return m_files.Locate(path);
}

void PcBuilder::Finish(Located const& located, FileOptions const& options) {
    if (options.lastWriteUnixNanos != 0) {
        timespec const times[2] = {ToTimespec(options.lastWriteUnixNanos),
                                   ToTimespec(options.lastWriteUnixNanos)};
        ::utimensat(AT_FDCWD, located.hostPath.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    if (options.attributes != 0 || options.creationUnixNanos != 0 || options.inUse) {
        auto updated = m_files.UpdateMeta(located.hostParent, located.name, [&](EntryMeta& entry) {
            if (options.attributes != 0)
                entry.attributes = options.attributes & kStoredAttributes;
            if (options.creationUnixNanos != 0)
                entry.creationUnixNanos = options.creationUnixNanos;
            entry.inUse = options.inUse;
        });
        if (!updated)
            Fail("set attributes of", located.hostPath, updated.error().text);
    }
    m_files.Changed(located.hostParent);
}

PcBuilder& PcBuilder::StandardLayout() {
    PcState const state = m_pc.State();
    WinPath const profile = ProfileFolder(state.userName);
    for (char const* folder : {
             R"(C:\Windows\System32\Wbem)",
             R"(C:\Windows\System32\WindowsPowerShell\v1.0)",
             R"(C:\Windows\Fonts)",
             R"(C:\Windows\Temp)",
             R"(C:\Program Files\Common Files)",
             R"(C:\Program Files (x86))",
             R"(C:\ProgramData)",
             R"(C:\Users\Public\Documents)",
         })
        Folder(folder);
    for (char const* folder :
         {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos", "Saved Games",
          R"(AppData\Local\Temp)", R"(AppData\Local\Microsoft\WindowsApps)", R"(AppData\LocalLow)",
          R"(AppData\Roaming)"})
        Folder(profile + "\\" + folder);
    Attributes(profile + R"(\AppData)", kAttrHidden);
    Attributes(R"(C:\ProgramData)", kAttrHidden);
    for (char const* tool : {"reg.exe", "sc.exe", "schtasks.exe", "taskkill.exe", "ipconfig.exe", "ping.exe",
                             "netsh.exe", "powercfg.exe", "cmd.exe", "wevtutil.exe", "msiexec.exe"})
        File(R"(C:\Windows\System32\)" + std::string(tool), kToolImageBytes);
    File(R"(C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe)", kToolImageBytes);
    File(R"(C:\Windows\explorer.exe)", kToolImageBytes);
    File(state.executablePath, 4 * 1024 * 1024);

    for (char const* key :
         {R"(Software\Microsoft\Windows\CurrentVersion\Run)", R"(Software\Classes)", "Environment"})
        Key(Hive::CurrentUser, key);
    for (char const* key :
         {R"(SOFTWARE\Classes)", R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)",
          R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)",
          R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall)",
          R"(SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths)",
          R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\App Paths)", R"(SOFTWARE\Classes\CLSID)",
          R"(SOFTWARE\Classes\WOW6432Node\CLSID)", R"(SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDLLs)",
          R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\SharedDLLs)",
          R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts)", R"(SYSTEM\CurrentControlSet\Services)"})
        Key(Hive::LocalMachine, key);
    Key(Hive::Users, ".DEFAULT");
    return *this;
}

PcBuilder& PcBuilder::Folder(std::string_view path, FileOptions const& options) {
    SimFileSystem files(m_files);
    if (auto made = files.CreateDirectories(path); !made) {
        Fail("create folder", path, made.error().text);
        return *this;
    }
    auto located = m_files.Locate(path);
    if (!located || !located->exists) {
        Fail("create folder", path, located ? "it vanished" : located.error().text);
        return *this;
    }
    if (!located->isRoot)
        Finish(*located, options);
    return *this;
}

PcBuilder& PcBuilder::File(std::string_view path, std::uint64_t sizeBytes, FileOptions const& options) {
    auto located = EnsureParent(path);
    if (!located) {
        Fail("create file", path, located.error().text);
        return *this;
    }
    int const fd = ::open(located->hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        Fail("create file", path, ErrnoError(errno).text);
        return *this;
    }
    // Truncating up leaves a hole: large test trees cost no disk space.
    bool const sized = ::ftruncate(fd, static_cast<off_t>(sizeBytes)) == 0;
    int const error = errno;
    ::close(fd);
    if (!sized) {
        Fail("size file", path, ErrnoError(error).text);
        return *this;
    }
    Finish(*located, options);
    return *this;
}

PcBuilder& PcBuilder::TextFile(std::string_view path, std::string_view content, FileOptions const& options) {
    auto located = EnsureParent(path);
    if (!located) {
        Fail("create file", path, located.error().text);
        return *this;
    }
    if (auto written = WriteHostFileAtomic(located->hostPath, content, false); !written) {
        Fail("write file", path, written.error().text);
        return *this;
    }
    Finish(*located, options);
    return *this;
}

PcBuilder& PcBuilder::Link(std::string_view link, std::string_view target, LinkKind kind) {
    auto located = EnsureParent(link);
    if (!located) {
        Fail("create link", link, located.error().text);
        return *this;
    }
    if (located->exists) {
        Fail("create link", link, "it exists");
        return *this;
    }
    auto const full = FullPathText(target);
    auto const aimed = full ? m_files.Locate(*full) : Result<Located>(full.error());
    if (!aimed) {
        Fail("create link", link, "target " + std::string(target) + ": " + aimed.error().text);
        return *this;
    }
    // Relative on the same drive, so the PC folder can move; absolute to another drive's host folder.
    std::string hostTarget = aimed->hostPath;
    if (aimed->drive == located->drive)
        hostTarget = std::filesystem::path(aimed->hostPath).lexically_relative(located->hostParent).string();
    if (::symlink(hostTarget.c_str(), located->hostPath.c_str()) != 0) {
        Fail("create link", link, ErrnoError(errno).text);
        return *this;
    }
    m_files.Changed(located->hostParent);
    auto updated = m_files.UpdateMeta(located->hostParent, located->name, [&](EntryMeta& entry) {
        entry.reparseTag = kind == LinkKind::Junction ? kReparseTagMountPoint : kReparseTagSymlink;
        entry.linkTarget = *full;
    });
    if (!updated)
        Fail("create link", link, updated.error().text);
    return *this;
}

PcBuilder& PcBuilder::HostLink(std::string_view link, std::string const& hostTarget) {
    auto located = EnsureParent(link);
    if (!located) {
        Fail("create host link", link, located.error().text);
        return *this;
    }
    if (::symlink(hostTarget.c_str(), located->hostPath.c_str()) != 0)
        Fail("create host link", link, ErrnoError(errno).text);
    m_files.Changed(located->hostParent);
    return *this;
}

PcBuilder& PcBuilder::Attributes(std::string_view path, std::uint32_t attributes) {
    auto located = m_files.Locate(path);
    if (!located || !located->exists || located->isRoot) {
        Fail("set attributes of", path, located ? "it does not exist" : located.error().text);
        return *this;
    }
    auto updated = m_files.UpdateMeta(located->hostParent, located->name, [&](EntryMeta& entry) {
        entry.attributes = attributes & kStoredAttributes;
    });
    if (!updated)
        Fail("set attributes of", path, updated.error().text);
    return *this;
}

PcBuilder& PcBuilder::Denied(std::string_view path, bool denied) {
    auto located = m_files.Locate(path);
    if (!located || !located->exists || located->isRoot) {
        Fail("deny access to", path, located ? "it does not exist" : located.error().text);
        return *this;
    }
    auto updated = m_files.UpdateMeta(located->hostParent, located->name,
                                      [&](EntryMeta& entry) { entry.denied = denied; });
    if (!updated)
        Fail("deny access to", path, updated.error().text);
    return *this;
}

PcBuilder& PcBuilder::InUse(std::string_view path, bool inUse) {
    auto located = m_files.Locate(path);
    if (!located || !located->exists || located->isRoot) {
        Fail("mark in use", path, located ? "it does not exist" : located.error().text);
        return *this;
    }
    auto updated = m_files.UpdateMeta(located->hostParent, located->name,
                                      [&](EntryMeta& entry) { entry.inUse = inUse; });
    if (!updated)
        Fail("mark in use", path, updated.error().text);
    return *this;
}

PcBuilder& PcBuilder::Key(Hive hive, std::string_view key) {
    if (auto made = m_pc.Registry().CreateKeyUnchecked(hive, key); !made)
        Fail("create key", key, made.error().text);
    return *this;
}

PcBuilder& PcBuilder::Value(Hive hive, std::string_view key, std::string_view name, RegValue const& value) {
    if (auto set = m_pc.Registry().SetUnchecked(hive, key, name, value); !set)
        Fail("set value in", key, set.error().text);
    return *this;
}

std::uint32_t PcBuilder::Process(SimProcess process) {
    if (process.creationTime == 0)
        process.creationTime = FileTimeFromUnixNanos(HostNowUnixNanos());
    auto added = m_pc.Update([&](PcState& state) {
        if (process.pid == 0) {
            process.pid = state.nextPid;
            state.nextPid += 4;
        }
        if (process.foreground) {
            for (SimProcess& other : state.processes)
                other.foreground = false;
        }
        state.processes.push_back(process);
    });
    if (!added)
        Fail("add process", process.imagePath, added.error().Message());
    return process.pid;
}

PcBuilder& PcBuilder::Event(SimEvent event) {
    if (event.timeUnixNanos == 0)
        event.timeUnixNanos = HostNowUnixNanos();
    if (auto added = m_pc.Update([&](PcState& state) { state.events.push_back(event); }); !added)
        Fail("log event", event.provider, added.error().Message());
    return *this;
}

PcBuilder& PcBuilder::Service(ServiceSpec const& service) {
    std::string const key = R"(SYSTEM\CurrentControlSet\Services\)" + service.name;
    Value(Hive::LocalMachine, key, "Type", RegValue::Dword(service.type));
    Value(Hive::LocalMachine, key, "Start", RegValue::Dword(service.start));
    Value(Hive::LocalMachine, key, "ErrorControl", RegValue::Dword(1));
    Value(Hive::LocalMachine, key, "DisplayName", RegValue::String(service.displayName));
    if (service.delayedAutoStart)
        Value(Hive::LocalMachine, key, "DelayedAutoStart", RegValue::Dword(*service.delayedAutoStart));
    std::string lower;
    for (char const c : service.name)
        lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    auto set = m_pc.Update([&](PcState& state) {
        std::erase(state.runningServices, lower);
        if (service.running)
            state.runningServices.push_back(lower);
    });
    if (!set)
        Fail("install service", service.name, set.error().Message());
    return *this;
}

PcBuilder& PcBuilder::Task(SimTask task) {
    if (auto added = m_pc.Update([&](PcState& state) { state.tasks.push_back(task); }); !added)
        Fail("register task", task.path, added.error().Message());
    return *this;
}

PcBuilder& PcBuilder::Winget() {
    // The app execution alias App Installer puts in the user's WindowsApps folder is an empty file.
    return File(ProfileFolder(m_pc.State().userName) + R"(\AppData\Local\Microsoft\WindowsApps\winget.exe)",
                0);
}

PcBuilder& PcBuilder::WingetPackage(SimWingetPackage package) {
    Winget();
    if (auto added = m_pc.Update([&](PcState& state) { state.wingetPackages.push_back(package); }); !added)
        Fail("add package", package.id, added.error().Message());
    return *this;
}

PcBuilder& PcBuilder::WingetPin(std::string_view id) {
    if (auto added = m_pc.Update([&](PcState& state) { state.wingetPins.emplace_back(id); }); !added)
        Fail("pin package", id, added.error().Message());
    return *this;
}

PcBuilder& PcBuilder::Elevated(bool elevated) {
    if (auto set = m_pc.Update([&](PcState& state) { state.elevated = elevated; }); !set)
        Fail("set", "elevation", set.error().Message());
    return *this;
}

PcBuilder& PcBuilder::MapDrive(char letter, std::string const& hostFolder, std::uint32_t driveType) {
    auto mapped = m_pc.Update([&](PcState& state) {
        std::erase_if(state.drives, [&](MappedDrive const& drive) { return drive.letter == letter; });
        state.drives.push_back(MappedDrive{letter, hostFolder, driveType});
    });
    if (!mapped)
        Fail("map drive", std::string(1, letter), mapped.error().Message());
    return *this;
}

PcBuilder& PcBuilder::EmptyDrive(char letter, std::uint32_t driveType) {
    return MapDrive(letter, std::string(), driveType);
}

PcBuilder& PcBuilder::Variable(std::string_view name, std::optional<std::string_view> value) {
    auto set = m_pc.Update([&](PcState& state) {
        auto const found =
            std::find_if(state.environment.begin(), state.environment.end(),
                         [&](auto const& item) { return core::winpath::EqualFold(item.first, name); });
        if (!value) {
            if (found != state.environment.end())
                state.environment.erase(found);
        } else if (found != state.environment.end()) {
            found->second = std::string(*value);
        } else {
            state.environment.emplace_back(std::string(name), std::string(*value));
        }
    });
    if (!set)
        Fail("set variable", name, set.error().Message());
    return *this;
}

PcBuilder& PcBuilder::KnownFolderPath(KnownFolder folder, std::optional<WinPath> path) {
    std::string const name(KnownFolderName(folder));
    auto set = m_pc.Update([&](PcState& state) {
        if (path)
            state.knownFolders[name] = *path;
        else
            state.knownFolders.erase(name);
    });
    if (!set)
        Fail("set known folder", name, set.error().Message());
    return *this;
}

PcBuilder& PcBuilder::ExecutablePath(WinPath const& path) {
    auto set = m_pc.Update([&](PcState& state) {
        for (SimProcess& process : state.processes) {
            if (process.pid == state.ownPid)
                process.imagePath = path;
        }
        state.executablePath = path;
    });
    if (!set)
        Fail("set executable path", path, set.error().Message());
    return File(path, 4 * 1024 * 1024);
}

PcBuilder& PcBuilder::Tool(std::string_view tool, ToolMode mode) {
    std::string const key = SimProcessRunner::ToolKey(tool);
    auto set = m_pc.Update([&](PcState& state) {
        if (mode == ToolMode::Ok)
            state.toolModes.erase(key);
        else
            state.toolModes[key] = mode;
    });
    if (!set)
        Fail("set tool mode of", key, set.error().Message());
    return *this;
}

std::string PcBuilder::HostPath(std::string_view path) {
    auto located = m_files.Locate(path);
    return located ? located->hostPath : std::string();
}

core::Result<std::unique_ptr<Pc>> CreateStandardPc(std::string const& hostFolder, PcOptions const& options) {
    auto pc = Pc::Create(hostFolder, options);
    if (!pc)
        return pc;
    PcBuilder builder(**pc);
    builder.StandardLayout();
    if (auto status = builder.Status(); !status)
        return core::Error::Wrap("create a simulated PC in " + hostFolder, status.error());
    return pc;
}

} // namespace platform::sim
