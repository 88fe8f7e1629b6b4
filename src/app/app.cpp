#include "app/app.h"

#include "app/elevation.h"
#include "bellmark/coordinator.h"
#include "settings/manager.h"

#include <condition_variable>

namespace app {

App::App(settings::Manager& settings, bellmark::Coordinator& bellmark, Elevation& elevation)
    : m_settings(settings)
    , m_bellmark(bellmark)
    , m_elevation(elevation) {}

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
    m_tasks.emplace_back([delay, action = std::move(action)](std::stop_token stop) {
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

void App::QuitAfter(std::chrono::milliseconds delay) {
    After(delay, [this] {
        if (auto* host = Host())
            host->Quit();
    });
}

void App::startup(WindowHost& host) {
    m_host.store(&host);
    // The compatibility entry is written again at every start, so moving the program keeps it working.
    if (!m_settings.LoadError() && m_settings.Get().startAsAdminByDefault)
        (void)m_elevation.ConfigureStartAsAdmin(true);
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
                host->MessageDialog(DialogKind::Error, "Timer request needs attention",
                                    released.error().Message() +
                                        ". Retry Release timer request in Gaming centre before closing.");
            return true;
        }
    }
    if (m_gameSession != nullptr) {
        if (auto disabled = m_gameSession->Disable(); !disabled) {
            if (auto* host = Host())
                host->MessageDialog(
                    DialogKind::Error, "CPU priority restoration needs attention",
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
    m_bellmark.Shutdown();
    m_host.store(nullptr);
}

core::Result<MaintenanceLease> App::beginMaintenance() {
    // While settings.json is unreadable, every gated operation fails with its load error; nothing is locked.
    if (auto loadError = m_settings.LoadError())
        return *loadError;
    // Never waits: a second changing operation fails at once, there is no queue.
    std::unique_lock lock(m_maintenanceMu, std::try_to_lock);
    if (!lock.owns_lock())
        return core::Error(std::string(operations::kGateBusy));
    // Returning here destroys the lock, which frees the gate again.
    if (IsRecordingActive())
        return core::Error(std::string(operations::kGatePaused));
    return MaintenanceLease(std::move(lock));
}

bool App::IsRecordingActive() const {
    return m_recordingForTest.load() || m_bellmark.IsRecordingActive();
}

std::optional<MaintenanceLease> App::HoldGateForTest() {
    std::unique_lock lock(m_maintenanceMu, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    return MaintenanceLease(std::move(lock));
}

} // namespace app
