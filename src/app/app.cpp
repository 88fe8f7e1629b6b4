#include "app/app.h"

#include "core/winpath.h"
#include "localstore/data_folder.h"
#include "sysproc/cmd.h"

namespace app {
namespace {

constexpr char kLayersKey[] = R"(HKCU\Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers)";

} // namespace

App::App(platform::Platform& platform)
    : m_platform(platform) {}

App::~App() {
    // Background tasks hold references to this object; stop and join them before the members go.
    std::lock_guard lock(m_tasksMu);
    for (auto& task : m_tasks)
        task.request_stop();
    m_tasks.clear();
}

void App::SetCloseGuardCollaborators(ITimerRequests* timers, IGameSessionSwitch* gameSession) {
    m_timers = timers;
    m_gameSession = gameSession;
}

void App::After(std::chrono::milliseconds delay, std::function<void()> action) {
    std::lock_guard lock(m_tasksMu);
    m_tasks.emplace_back([this, delay, action = std::move(action)](std::stop_token stop) {
        // Waits on the stop token, so shutting down does not wait out the delay.
        std::mutex waitMu;
        std::condition_variable_any wake;
        std::unique_lock waitLock(waitMu);
        if (wake.wait_for(waitLock, stop, delay, [] { return false; }))
            return;
        if (!stop.stop_requested())
            action();
    });
}

void App::startup(shell::WindowHost& host) {
    m_host.store(&host);
}

void App::domReady() {
    // The window starts hidden and appears once the page has drawn, so the user never sees a blank frame.
    After(std::chrono::milliseconds(120), [this] {
        if (auto* host = Host())
            host->Show();
    });
}

bool App::beforeClose() {
    if (m_timers != nullptr) {
        if (auto released = m_timers->ReleaseTimerRequests(); !released) {
            if (auto* host = Host())
                host->MessageDialog(shell::DialogKind::Error, "Timer request needs attention",
                                    released.error().Message() +
                                        ". Retry Release timer request in Gaming centre before closing.");
            return true;
        }
    }
    if (m_gameSession != nullptr) {
        if (auto disabled = m_gameSession->Disable(); !disabled) {
            if (auto* host = Host())
                host->MessageDialog(
                    shell::DialogKind::Error, "CPU priority restoration needs attention",
                    disabled.error().Message() +
                        ". Return to Gaming centre and retry Disable, or close the game before "
                        "closing Kelmira.");
            return true;
        }
    }
    return false;
}

void App::shutdown() {
    if (m_timers != nullptr)
        (void)m_timers->ReleaseTimerRequests();
    if (m_gameSession != nullptr)
        (void)m_gameSession->Disable();
    {
        std::lock_guard lock(m_tasksMu);
        for (auto& task : m_tasks)
            task.request_stop();
    }
    m_host.store(nullptr);
}

core::Result<MaintenanceLease> App::beginMaintenance() {
    // Never waits: a second changing operation fails at once, there is no queue.
    std::unique_lock lock(m_maintenanceMu, std::try_to_lock);
    if (!lock.owns_lock())
        return core::Error("another maintenance operation is already running");
    // Returning here destroys the lock, which frees the gate again.
    if (m_recordingForTest.load())
        return core::Error("maintenance is paused while diagnostic evidence is recorded");
    return MaintenanceLease(std::move(lock));
}

std::optional<MaintenanceLease> App::HoldGateForTest() {
    std::unique_lock lock(m_maintenanceMu, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    return MaintenanceLease(std::move(lock));
}

core::Result<bool> App::IsProcessElevated() {
    return m_platform.processes.IsElevated();
}

core::Result<void> App::ConfigureStartAsAdmin(bool enabled) {
    auto exe = m_platform.environment.ExecutablePath();
    if (!exe)
        return platform::ToError("determine executable path", exe.error());
    std::string const reg = sysproc::SystemTool(m_platform.environment, "reg.exe");
    if (enabled) {
        auto run =
            sysproc::HiddenCmd(m_platform.runner, reg,
                               {"add", kLayersKey, "/v", *exe, "/t", "REG_SZ", "/d", "~ RUNASADMIN", "/f"})
                .Run();
        if (!run)
            return std::move(run).error();
        return core::Ok();
    }
    // The value may not exist; removing what is not there is success.
    (void)sysproc::HiddenCmd(m_platform.runner, reg, {"delete", kLayersKey, "/v", *exe, "/f"}).Run();
    return core::Ok();
}

core::Result<void> App::RestartAsAdmin() {
    auto exe = m_platform.environment.ExecutablePath();
    if (!exe)
        return core::Error("failed to determine executable path: " + exe.error().text);
    // The shell's "runas" verb takes the path as a path: no script text is built from it, so no quote in
    // a folder name can change what runs.
    if (auto started = m_platform.shell.RunElevated(*exe, {}); !started)
        return core::Error("administrator restart did not complete: " + started.error().text);
    After(std::chrono::milliseconds(300), [this] {
        if (auto* host = Host())
            host->Quit();
    });
    return core::Ok();
}

core::Result<void> App::OpenConfigFolder() {
    auto folder = localstore::DataFolder(m_platform.environment);
    if (!folder)
        return std::move(folder).error();
    (void)m_platform.files.CreateDirectories(*folder);
    return OpenPathInExplorer(*folder);
}

core::Result<void> App::OpenPathInExplorer(std::string path) {
    if (path.empty())
        return core::Error("target path cannot be empty");
    std::string const cleaned = core::winpath::Clean(path);
    if (!core::winpath::IsAbs(cleaned))
        return core::Error("open in Explorer: \"" + path + "\" is not an absolute path");
    auto info = m_platform.files.Lstat(cleaned);
    if (!info) {
        if (platform::IsMissing(info.error()))
            return core::Error("open in Explorer: " + cleaned + " does not exist");
        return platform::ToError("open in Explorer: " + cleaned, info.error());
    }
    // Explorer opens a file with its default handler, which would run a program or script; a file, and a
    // link that could lead anywhere, is shown selected in its folder instead.
    std::vector<std::string> arguments;
    if (info->isDir && !info->IsReparsePoint())
        arguments = {cleaned};
    else
        arguments = {"/select,", cleaned};
    std::string const explorer =
        core::winpath::Join(m_platform.environment.WindowsDirectory(), "explorer.exe");
    auto started =
        m_platform.runner.StartDetached(explorer, arguments, platform::Visibility::Shown, std::string());
    if (!started)
        return platform::ToError("start explorer.exe", started.error());
    return core::Ok();
}

core::Result<void> App::OpenExternalURL(std::string url) {
    if (!url.starts_with("http://") && !url.starts_with("https://"))
        return core::Error("invalid URL protocol: " + url);
    if (auto opened = m_platform.shell.OpenDefault(url); !opened)
        return platform::ToError("open " + url, opened.error());
    return core::Ok();
}

} // namespace app
