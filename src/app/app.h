// The facade's core: the lifecycle hooks the window calls, the maintenance gate and the close guard. The
// operations themselves belong to their areas, which bind them into the operation table (composition.h
// builds both). Hooks are called by the window; the gate from transport worker threads, several at a time.
#pragma once

#include "app/window_host.h"
#include "core/result.h"
#include "operations/policy.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace bellmark {
class Coordinator;
}
namespace settings {
class Manager;
}

namespace app {

class Elevation;

// What the close guard must be able to undo before the window may close: this program's high-resolution
// timer requests, and the priorities the game session raised. The owning managers implement these; until
// they exist there is nothing to undo.
class ITimerRequests {
public:
    virtual ~ITimerRequests() = default;
    virtual core::Result<void> ReleaseTimerRequests() = 0;
};

class IGameSessionSwitch {
public:
    virtual ~IGameSessionSwitch() = default;
    virtual core::Result<void> Disable() = 0;
};

using MaintenanceLease = operations::Lease;

class App final : public operations::IGate {
public:
    // Every collaborator must outlive the App.
    App(settings::Manager& settings, bellmark::Coordinator& bellmark, Elevation& elevation);
    ~App() override;
    App(App const&) = delete;
    App& operator=(App const&) = delete;

    // Lifecycle, called by the window in this order. `startup` keeps the host for dialogs, events, showing
    // and quitting; the host must outlive the App or be detached by `shutdown`.
    void startup(WindowHost& host);
    // The page has loaded: shows the window 120 ms later, without blocking the caller.
    void domReady();
    // The close guard: true keeps the window open.
    bool beforeClose();
    void shutdown();

    // The gate every changing operation takes first. Never waits.
    core::Result<MaintenanceLease> beginMaintenance();
    core::Result<operations::Lease> BeginMaintenance() override { return beginMaintenance(); }
    // True while evidence is recorded: the gate and the scans refuse meanwhile.
    bool IsRecordingActive() const override;

    // The window, once started and until shut down; null otherwise.
    WindowHost* Host() const { return m_host.load(); }
    // Asks the window to quit after `delay` (the close guard still decides), unless shutting down first.
    void QuitAfter(std::chrono::milliseconds delay);

    // Wires the close guard's collaborators; called by the program entry before the window opens.
    void SetCloseGuardCollaborators(ITimerRequests* timers, IGameSessionSwitch* gameSession);

    // Narrow test hooks: hold the gate, or pretend evidence is being recorded.
    std::optional<MaintenanceLease> HoldGateForTest();
    void SetRecordingForTest(bool recording) { m_recordingForTest = recording; }

private:
    // Starts a task that runs `action` after `delay` unless the App is shutting down first.
    void After(std::chrono::milliseconds delay, std::function<void()> action);

    settings::Manager& m_settings;
    bellmark::Coordinator& m_bellmark;
    Elevation& m_elevation;
    std::atomic<WindowHost*> m_host{nullptr};
    std::mutex m_maintenanceMu; // the maintenance gate; only ever tried, never waited on
    std::atomic<bool> m_recordingForTest{false};
    ITimerRequests* m_timers = nullptr;
    IGameSessionSwitch* m_gameSession = nullptr;

    std::mutex m_tasksMu; // guards m_tasks
    std::vector<std::jthread> m_tasks;
};

} // namespace app
