#include "platform/sim/pc.h"

#include "platform/sim/host.h"

#include <sys/stat.h>

namespace platform::sim {
namespace {

constexpr std::string_view kStateFile = "pc.json";

std::vector<std::pair<std::string, std::string>> DefaultEnvironment(PcState const& state) {
    WinPath const profile = ProfileFolder(state.userName);
    return {
        {"ALLUSERSPROFILE", R"(C:\ProgramData)"},
        {"APPDATA", profile + R"(\AppData\Roaming)"},
        {"CommonProgramFiles", R"(C:\Program Files\Common Files)"},
        {"COMPUTERNAME", state.computerName},
        {"ComSpec", R"(C:\Windows\system32\cmd.exe)"},
        {"HOMEDRIVE", "C:"},
        {"HOMEPATH", profile.substr(2)},
        {"LOCALAPPDATA", profile + R"(\AppData\Local)"},
        {"NUMBER_OF_PROCESSORS", "8"},
        {"OS", "Windows_NT"},
        {"Path", R"(C:\Windows\system32;C:\Windows;C:\Windows\System32\Wbem;)"
                 R"(C:\Windows\System32\WindowsPowerShell\v1.0\;)" +
                     profile + R"(\AppData\Local\Microsoft\WindowsApps)"},
        {"PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"},
        {"PROCESSOR_ARCHITECTURE", "AMD64"},
        {"ProgramData", R"(C:\ProgramData)"},
        {"ProgramFiles", R"(C:\Program Files)"},
        {"ProgramFiles(x86)", R"(C:\Program Files (x86))"},
        {"ProgramW6432", R"(C:\Program Files)"},
        {"PUBLIC", R"(C:\Users\Public)"},
        {"SystemDrive", "C:"},
        {"SystemRoot", R"(C:\Windows)"},
        {"TEMP", profile + R"(\AppData\Local\Temp)"},
        {"TMP", profile + R"(\AppData\Local\Temp)"},
        {"USERDOMAIN", state.computerName},
        {"USERNAME", state.userName},
        {"USERPROFILE", profile},
        {"windir", R"(C:\Windows)"},
    };
}

std::map<std::string, WinPath> DefaultKnownFolders(PcState const& state) {
    WinPath const profile = ProfileFolder(state.userName);
    return {
        {"Desktop", profile + R"(\Desktop)"},
        {"Documents", profile + R"(\Documents)"},
        {"Downloads", profile + R"(\Downloads)"},
        {"Fonts", R"(C:\Windows\Fonts)"},
        {"LocalAppData", profile + R"(\AppData\Local)"},
        {"Profile", profile},
        {"ProgramData", R"(C:\ProgramData)"},
        {"RoamingAppData", profile + R"(\AppData\Roaming)"},
        {"SavedGames", profile + R"(\Saved Games)"},
    };
}

std::vector<SimProcess> DefaultProcesses(PcState const& state) {
    std::uint64_t const boot = FileTimeFromUnixNanos(HostNowUnixNanos());
    auto system = [&](std::uint32_t pid, std::uint32_t parent, WinPath image, std::uint32_t session) {
        SimProcess process;
        process.pid = pid;
        process.parentPid = parent;
        process.imagePath = std::move(image);
        process.sessionId = session;
        process.userSid = std::string(kSystemSid);
        process.creationTime = boot;
        process.isProtected = true;
        return process;
    };
    std::vector<SimProcess> processes = {
        system(0, 0, "[System Process]", 0),
        system(4, 0, "System", 0),
        system(612, 4, R"(C:\Windows\System32\smss.exe)", 0),
        system(788, 612, R"(C:\Windows\System32\csrss.exe)", 1),
        system(904, 612, R"(C:\Windows\System32\wininit.exe)", 0),
        system(1020, 904, R"(C:\Windows\System32\services.exe)", 0),
        system(1188, 1020, R"(C:\Windows\System32\svchost.exe)", 0),
    };
    SimProcess explorer;
    explorer.pid = 3120;
    explorer.parentPid = 3060; // userinit has exited, as on a real PC
    explorer.imagePath = R"(C:\Windows\explorer.exe)";
    explorer.sessionId = state.sessionId;
    explorer.userSid = state.userSid;
    explorer.creationTime = boot;
    explorer.workingSetBytes = 96 * 1024 * 1024;
    processes.push_back(explorer);
    SimProcess own;
    own.pid = state.ownPid;
    own.parentPid = explorer.pid;
    own.imagePath = state.executablePath;
    own.sessionId = state.sessionId;
    own.userSid = state.userSid;
    own.creationTime = boot;
    own.workingSetBytes = 48 * 1024 * 1024;
    own.foreground = true;
    processes.push_back(own);
    return processes;
}

bool SameDrives(std::vector<MappedDrive> const& a, std::vector<MappedDrive> const& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].letter != b[i].letter || a[i].hostFolder != b[i].hostFolder ||
            a[i].driveType != b[i].driveType)
            return false;
    }
    return true;
}

} // namespace

WinPath ProfileFolder(std::string_view userName) {
    return R"(C:\Users\)" + std::string(userName);
}

Pc::Pc(std::string folder, PcState state)
    : m_folder(std::move(folder))
    , m_state(std::move(state))
    , m_registry(m_folder + "/registry", SimRegistry::User{[this] { return UserSid(); },
                                                           [this] {
                                                               return IsElevated();
                                                           }}) {
    ApplyDrives(m_state);
}

core::Result<std::unique_ptr<Pc>> Pc::Create(std::string const& hostFolder, PcOptions const& options) {
    std::string const context = "create a simulated PC in " + hostFolder;
    struct stat existing {};
    if (::stat((hostFolder + "/" + std::string(kStateFile)).c_str(), &existing) == 0)
        return core::Error(context + ": it already holds one");
    for (char const* sub : {"/drives/C", "/registry"}) {
        if (auto made = MakeHostFolders(hostFolder + sub); !made)
            return core::Error::Wrap(context, made.error());
    }
    auto const canonical = CanonicalHostPath(hostFolder);
    if (!canonical)
        return core::Error(context + ": the folder cannot be resolved");
    PcState state;
    state.userName = options.userName;
    state.computerName = options.computerName;
    state.executablePath = options.executablePath;
    state.elevated = options.elevated;
    state.environment = DefaultEnvironment(state);
    state.knownFolders = DefaultKnownFolders(state);
    state.processes = DefaultProcesses(state);
    std::unique_ptr<Pc> pc(new Pc(*canonical, state));
    if (auto saved = pc->Save(state); !saved)
        return core::Error::Wrap(context, saved.error());
    return pc;
}

core::Result<std::unique_ptr<Pc>> Pc::Open(std::string const& hostFolder) {
    std::string const context = "open the simulated PC in " + hostFolder;
    auto const canonical = CanonicalHostPath(hostFolder);
    if (!canonical)
        return core::Error(context + ": the folder does not exist");
    auto text = ReadHostFile(*canonical + "/" + std::string(kStateFile));
    if (!text)
        return core::Error(context + ": pc.json: " + text.error().text);
    auto json = core::ParseJson(*text);
    if (!json)
        return core::Error::Wrap(context + ": pc.json", json.error());
    auto state = StateFromJson(*json);
    if (!state)
        return core::Error::Wrap(context, state.error());
    std::unique_ptr<Pc> pc(new Pc(*canonical, std::move(*state)));
    if (auto loaded = pc->m_registry.Load(); !loaded)
        return core::Error::Wrap(context, loaded.error());
    return pc;
}

PcState Pc::State() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

core::Result<void> Pc::Update(std::function<void(PcState&)> const& change) {
    std::lock_guard lock(m_mutex);
    PcState next = m_state;
    change(next);
    if (auto saved = Save(next); !saved)
        return saved;
    bool const drivesChanged = !SameDrives(next.drives, m_state.drives);
    m_state = std::move(next);
    if (drivesChanged)
        ApplyDrives(m_state);
    return core::Ok();
}

bool Pc::IsElevated() const {
    std::lock_guard lock(m_mutex);
    return m_state.elevated || m_processElevated;
}

void Pc::ElevateThisProcess() {
    std::lock_guard lock(m_mutex);
    m_processElevated = true;
}

std::string Pc::UserSid() const {
    std::lock_guard lock(m_mutex);
    return m_state.userSid;
}

core::Result<void> Pc::Save(PcState const& state) {
    auto written = WriteHostFileAtomic(m_folder + "/" + std::string(kStateFile),
                                       core::DumpJson(StateToJson(state), 2), false);
    if (!written)
        return core::Error("write pc.json: " + written.error().text);
    return core::Ok();
}

void Pc::ApplyDrives(PcState const& state) {
    std::vector<DriveSpec> drives;
    drives.push_back(DriveSpec{'C', m_folder + "/drives/C", kDriveFixed});
    for (MappedDrive const& drive : state.drives) {
        if (drive.letter == 'C' || drive.letter == 'c')
            continue;
        drives.push_back(DriveSpec{drive.letter, drive.hostFolder, drive.driveType});
    }
    m_files.SetDrives(std::move(drives));
}

} // namespace platform::sim
