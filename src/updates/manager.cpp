#include "updates/manager.h"

#include "core/text.h"
#include "core/winpath.h"
#include "updates/collector.h"
#include "updates/winget_output.h"

#include <array>
#include <cstdio>
#include <map>

namespace updates {
namespace {

constexpr std::size_t kMaxErrorOutputBytes = 1800;
constexpr std::uint32_t kNoApplicableUpgrade = 0x8A15002B;
constexpr std::uint32_t kNoInstalledPackage = 0x8A150014;

// Package identifier in lower case, then the executables that show the application is running.
std::map<std::string, std::vector<std::string>, std::less<>> const& ProcessTable() {
    static std::map<std::string, std::vector<std::string>, std::less<>> const table = {
        {"spotify.spotify", {"spotify.exe"}},
        {"notepad++.notepad++", {"notepad++.exe"}},
        {"epicgames.epicgameslauncher", {"epicgameslauncher.exe"}},
        {"logitech.ghub", {"lghub.exe", "lghub_agent.exe", "lghub_updater.exe"}},
        {"unity.unity.6000", {"unity.exe"}},
        {"microsoft.edge", {"msedge.exe"}},
        {"discord.discord", {"discord.exe"}},
        {"valve.steam", {"steam.exe"}},
        {"google.chrome", {"chrome.exe"}},
        {"mozilla.firefox", {"firefox.exe"}},
        {"microsoft.teams", {"teams.exe", "ms-teams.exe"}},
        {"obsidian.obsidian", {"obsidian.exe"}},
        {"slacktechnologies.slack", {"slack.exe"}},
        {"videolan.vlc", {"vlc.exe"}},
        {"telegram.telegramdesktop", {"telegram.exe"}},
        {"obsproject.obsstudio", {"obs64.exe", "obs32.exe"}},
        {"voidtools.everything", {"everything.exe"}},
    };
    return table;
}

std::string Hex32(std::int64_t code) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", static_cast<unsigned>(static_cast<std::uint32_t>(code)));
    return text;
}

// A duration as the tool's own messages write it: "30s", "1m0s", "250ms".
std::string DurationText(std::chrono::milliseconds duration) {
    auto const ms = duration.count();
    if (ms < 1000)
        return std::to_string(ms) + "ms";
    auto const hours = ms / 3600000;
    auto const minutes = (ms / 60000) % 60;
    auto const seconds = (ms % 60000) / 1000;
    auto const rest = ms % 1000;
    std::string text;
    if (hours > 0)
        text += std::to_string(hours) + "h";
    if (hours > 0 || minutes > 0)
        text += std::to_string(minutes) + "m";
    text += std::to_string(seconds);
    if (rest != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof(fraction), ".%03lld", static_cast<long long>(rest));
        std::string digits(fraction);
        while (digits.back() == '0')
            digits.pop_back();
        text += digits;
    }
    return text + "s";
}

// The last `maxBytes` bytes of `text`, starting on a code point.
std::string Tail(std::string const& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t start = text.size() - maxBytes;
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        ++start;
    return text.substr(start);
}

core::Error CommandError(std::string_view label, WinGetRun const& run) {
    return core::Error(std::string(label) + " failed (0x" + Hex32(run.exitCode) + "): " + run.error + "\n" +
                       Tail(CleanOutput(run.output), kMaxErrorOutputBytes));
}

bool IsAppInstaller(std::string_view id) {
    return core::AsciiLower(id) == "microsoft.appinstaller";
}

std::string FailureMessage(WinGetRun const& run) {
    switch (static_cast<std::uint32_t>(run.exitCode)) {
    case 0x80070005:
    case 0x8A150019:
        return "Administrator access is required. Restart Kelmira as administrator and retry this app.";
    case 0x800704C7:
        return "Installation was cancelled. No forced retry was attempted.";
    case 0x8A150041:
    case 0x8A150046:
        return "A package or source agreement needs review. Complete this update directly in WinGet or the "
               "app, "
               "then refresh Kelmira.";
    default:
        return "Installer did not complete successfully (0x" + Hex32(run.exitCode) + "): " + run.error +
               ". Review its output before retrying.";
    }
}

bool AsksForRestart(std::string const& output) {
    std::string const lower = core::AsciiLower(output);
    for (std::string_view phrase : {"restart required", "reboot required", "restart your computer"}) {
        if (lower.find(phrase) != std::string::npos)
            return true;
    }
    return false;
}

std::string UpgradeTimeoutText(std::chrono::milliseconds timeout) {
    auto const minutes = std::chrono::duration_cast<std::chrono::minutes>(timeout);
    std::string const span =
        std::chrono::milliseconds(minutes) == timeout
            ? std::to_string(minutes.count()) + (minutes.count() == 1 ? " minute" : " minutes")
            : DurationText(timeout);
    return "update timed out after " + span + "; an installer may still be running. Check before retrying";
}

} // namespace

std::string ResolveWinGetPath(platform::IProcessRunner& runner, platform::IEnvironment& environment,
                              platform::IFileSystem& files) {
    if (auto onPath = runner.FindOnPath("winget"))
        return *onPath;
    auto isFile = [&](std::string const& path) {
        auto info = files.Lstat(path);
        return info && !info->isDir;
    };
    if (auto const local = environment.Get("LOCALAPPDATA"); local && core::winpath::IsAbs(*local)) {
        std::string const alias = core::winpath::Join(*local, R"(Microsoft\WindowsApps\winget.exe)");
        if (isFile(alias))
            return alias;
    }
    // App Installer's own folder: Microsoft.DesktopAppInstaller_<version>_x64__8wekyb3d8bbwe.
    std::string const apps = R"(C:\Program Files\WindowsApps)";
    std::string found;
    (void)files.ListDir(apps, [&](platform::FileInfo const& entry) {
        std::string const name = core::AsciiLower(entry.name);
        constexpr std::string_view prefix = "microsoft.desktopappinstaller_";
        constexpr std::string_view suffix = "_x64__8wekyb3d8bbwe";
        if (!entry.isDir || name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(suffix))
            return true;
        std::string const candidate =
            core::winpath::Join(core::winpath::Join(apps, entry.name), "winget.exe");
        if (!isFile(candidate))
            return true;
        found = candidate;
        return false;
    });
    if (!found.empty())
        return found;
    return "winget";
}

std::string RunningProcessFor(std::string_view id, std::set<std::string> const& running) {
    std::string const lower = core::AsciiLower(id);
    auto const known = ProcessTable().find(lower);
    if (known != ProcessTable().end()) {
        for (std::string const& exe : known->second) {
            if (running.contains(exe))
                return exe;
        }
    }
    std::size_t const dot = lower.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string const exe = lower.substr(dot + 1) + ".exe";
    return running.contains(exe) ? exe : std::string();
}

Manager::Manager(platform::Platform& platform, Timeouts timeouts)
    : m_platform(platform)
    , m_timeouts(timeouts) {}

void Manager::SetTimeoutsForTest(Timeouts timeouts) {
    std::lock_guard lock(m_timeoutsMutex);
    m_timeouts = timeouts;
}

WinGetRun Manager::Run(std::vector<std::string> arguments, std::chrono::milliseconds timeout,
                       std::function<void(std::string_view)> onOutput) {
    platform::Command command;
    command.program = ResolveWinGetPath(m_platform.runner, m_platform.environment, m_platform.files);
    command.arguments = std::move(arguments);
    command.timeout = timeout;
    command.outputMode = platform::OutputMode::Combined;
    command.onOutput = std::move(onOutput);
    // An installer the package manager started, or the application it relaunched, is never ended with it.
    command.stopScope = platform::StopScope::StartedProcessOnly;
    WinGetRun out;
    auto run = m_platform.runner.Run(command, {});
    if (!run) {
        out.exitCode = -1;
        // The runner refuses the bare name that is left when the tool was found nowhere.
        out.error =
            platform::IsMissing(run.error()) ? "Windows Package Manager is not installed" : run.error().text;
        return out;
    }
    out.output = std::move(run->output);
    if (run->timedOut || run->cancelled) {
        out.exitCode = -1;
        out.error = "Windows Package Manager did not respond within " + DurationText(timeout);
        out.timedOut = true;
    } else if (run->exitCode != 0) {
        out.exitCode = run->exitCode;
        out.error = "exit status " + std::to_string(static_cast<std::uint32_t>(run->exitCode));
    }
    return out;
}

std::set<std::string> Manager::RunningProcesses() {
    std::set<std::string> running;
    auto snapshot = m_platform.processes.Snapshot();
    if (!snapshot)
        return running;
    for (platform::ProcessEntry const& process : *snapshot)
        running.insert(core::AsciiLower(process.exeName));
    return running;
}

core::Result<std::set<std::string>> Manager::GetPinnedIDs() {
    Timeouts const timeouts = [&] {
        std::lock_guard lock(m_timeoutsMutex);
        return m_timeouts;
    }();
    WinGetRun const run = Run({"pin", "list", "--disable-interactivity"}, timeouts.pins);
    if (!run.error.empty())
        return CommandError("Read package pins", run);
    return ParsePins(run.output);
}

core::Result<std::vector<models::SoftwareUpdate>> Manager::CheckAvailableUpgrades() {
    auto pins = GetPinnedIDs();
    if (!pins)
        return std::move(pins).error();
    Timeouts const timeouts = [&] {
        std::lock_guard lock(m_timeoutsMutex);
        return m_timeouts;
    }();
    WinGetRun const run =
        Run({"upgrade", "--source", "winget", "--include-pinned", "--disable-interactivity"}, timeouts.check);
    if (!run.error.empty()) {
        auto const code = static_cast<std::uint32_t>(run.exitCode);
        if (!run.timedOut && (code == kNoApplicableUpgrade || code == kNoInstalledPackage))
            return std::vector<models::SoftwareUpdate>{};
        return CommandError("Update scan", run);
    }
    auto listed = ParseUpgradeTable(run.output);
    if (!listed)
        return listed;
    std::set<std::string> const running = RunningProcesses();
    for (models::SoftwareUpdate& update : *listed) {
        update.isPinned = pins->contains(core::AsciiLower(update.id));
        update.runningProcess = RunningProcessFor(update.id, running);
        update.isRunning = !update.runningProcess.empty();
        if (IsAppInstaller(update.id)) {
            update.isBlocked = true;
            update.blockReason = std::string(kAppInstallerReason);
        }
    }
    return listed;
}

core::Result<Manager::Verified> Manager::VerifyPackageUpgrade(std::string const& id,
                                                              std::string const& previousVersion) {
    if (!ValidPackageId(id))
        return core::Error("invalid package ID");
    Timeouts const timeouts = [&] {
        std::lock_guard lock(m_timeoutsMutex);
        return m_timeouts;
    }();
    WinGetRun const run = Run(
        {"list", "--id", id, "--exact", "--source", "winget", "--disable-interactivity"}, timeouts.version);
    if (!run.error.empty())
        return CommandError("Version check", run);
    auto version = ParseInstalledVersion(run.output, id);
    if (!version)
        return std::move(version).error();
    Verified verified;
    verified.version = *version;
    verified.changed = !previousVersion.empty() && verified.version != previousVersion;
    return verified;
}

core::Result<models::SoftwareUpdateResult>
Manager::UpgradePackageWithProgress(std::string const& id, std::string const& /*version*/,
                                    ProgressCallback const& onProgress) {
    if (!ValidPackageId(id))
        return core::Error("invalid package ID");
    std::unique_lock lock(m_updateMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return core::Error("another software update or pin change is running");
    auto pins = GetPinnedIDs();
    if (!pins)
        return std::move(pins).error();
    if (pins->contains(core::AsciiLower(id)))
        return core::Error("package is pinned; unpin it before updating");
    if (IsAppInstaller(id))
        return core::Error(std::string(kAppInstallerReason));

    models::SoftwareUpdateResult result;
    result.packageId = id;
    if (std::string const running = RunningProcessFor(id, RunningProcesses()); !running.empty()) {
        result.isRunning = true;
        result.message = "Close " + running + " normally to save your work, then scan again.";
        return result;
    }
    auto before = VerifyPackageUpgrade(id, "");
    if (!before)
        return core::Error::Wrap("cannot establish the installed version before updating", before.error());
    result.previousVersion = before->version;

    auto emit = [&](std::string line, std::string stage) {
        if (onProgress)
            onProgress({id, std::move(line), std::move(stage)});
    };
    emit("Checking the exact installed package; no forced retries or automatic restarts.", "preparing");

    Timeouts const timeouts = [&] {
        std::lock_guard timeoutsLock(m_timeoutsMutex);
        return m_timeouts;
    }();
    OutputCollector collector(id, onProgress);
    WinGetRun run =
        Run({"upgrade", "--id", id, "--exact", "--source", "winget", "--silent", "--disable-interactivity"},
            timeouts.upgrade, [&collector](std::string_view chunk) { collector.Feed(chunk); });
    if (run.timedOut)
        run.error = UpgradeTimeoutText(timeouts.upgrade);
    result.logOutput = collector.Finish();
    result.needsReboot = AsksForRestart(result.logOutput);
    if (!run.error.empty()) {
        result.success = false;
        result.message = FailureMessage(run);
        return result;
    }

    emit("Checking the installed version after the installer finished.", "verifying");
    result.success = true;
    auto after = VerifyPackageUpgrade(id, result.previousVersion);
    if (after) {
        result.newVersion = after->version;
        result.verified = after->changed;
    }
    if (result.verified) {
        result.message =
            "Installed version changed from " + result.previousVersion + " to " + result.newVersion + ".";
    } else {
        result.message = "Installer returned success, but a changed installed version could not be verified. "
                         "Refresh after the app or Windows finishes updating.";
        if (!after)
            result.message += " Version check: " + after.error().Message();
    }
    return result;
}

core::Result<void> Manager::TogglePin(std::string const& id, bool pin) {
    if (!ValidPackageId(id))
        return core::Error("invalid package ID");
    std::unique_lock lock(m_updateMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return core::Error("an update or pin change is already running");
    Timeouts const timeouts = [&] {
        std::lock_guard timeoutsLock(m_timeoutsMutex);
        return m_timeouts;
    }();
    WinGetRun const run =
        Run({"pin", pin ? "add" : "remove", "--id", id, "--exact", "--disable-interactivity"},
            timeouts.pinChange);
    if (!run.error.empty())
        return CommandError("Change package pin", run);
    return core::Ok();
}

} // namespace updates
