// The facade: every operation the page can call, the lifecycle hooks the window calls, the maintenance
// gate and the close guard. Built once by the program entry; operations are called from transport worker
// threads, several at a time.
#pragma once

#include "bellmark/coordinator.h"
#include "cleaner/engine.h"
#include "cleaner/quarantine.h"
#include "core/result.h"
#include "history/kinds.h"
#include "history/ledger.h"
#include "models/cleanup.h"
#include "models/history.h"
#include "models/settings.h"
#include "platform/platform.h"
#include "privacy/cache_rules.h"
#include "settings/manager.h"
#include "shell/window_host.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace app {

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

// Holds the maintenance gate; released when destroyed, on every path out of an operation.
class MaintenanceLease {
public:
    explicit MaintenanceLease(std::unique_lock<std::mutex> lock)
        : m_lock(std::move(lock)) {}

private:
    std::unique_lock<std::mutex> m_lock;
};

class App {
public:
    explicit App(platform::Platform& platform);
    ~App();
    App(App const&) = delete;
    App& operator=(App const&) = delete;

    // Lifecycle, called by the window in this order. `startup` keeps the host for dialogs, events, showing
    // and quitting; the host must outlive the App or be detached by `shutdown`.
    void startup(shell::WindowHost& host);
    // The page has loaded: shows the window 120 ms later, without blocking the caller.
    void domReady();
    // The close guard: true keeps the window open.
    bool beforeClose();
    void shutdown();

    // The gate every changing operation takes first. Never waits.
    core::Result<MaintenanceLease> beginMaintenance();

    // The facade's own operations.
    core::Result<bool> IsProcessElevated();
    core::Result<void> ConfigureStartAsAdmin(bool enabled);
    core::Result<void> RestartAsAdmin();
    core::Result<void> OpenConfigFolder();
    core::Result<void> OpenPathInExplorer(std::string path);
    core::Result<void> OpenExternalURL(std::string url);

    // Settings and the cleanup and Home page choices.
    core::Result<models::AppSettings> GetSettings();
    core::Result<void> SaveSettings(models::AppSettings settings);
    core::Result<models::AppSettings> ResetSettingsToDefault();
    core::Result<models::CleanupPreferences> GetCleanupPreferences();
    core::Result<void> SaveCleanupPreferences(std::vector<std::string> ruleIds);
    core::Result<void> SaveFavoriteTools(std::vector<std::string> toolIds);
    core::Result<void> SaveGameMemoryDefaults(std::int64_t gameMemoryThreshold, std::int64_t memoryTargetMB);

    // Cleanup: the rules offered to the user (built-in, then one per browser profile).
    core::Result<std::vector<models::CleanRule>> GetCleanRules();
    core::Result<models::CleanScanResult> ScanCleanupPreview();
    core::Result<models::CleanScanResult> ScanSelectedRulesPreview(std::vector<std::string> ruleIds);
    core::Result<models::CleanExecutionResult> ExecuteCleanup(std::vector<models::CleanScanItem> items);
    core::Result<models::CleanExecutionResult>
    ExecuteCleanupWithMode(std::vector<models::CleanScanItem> items, std::string mode);
    core::Result<models::CleanExecutionResult> QuickClean(std::vector<std::string> ruleIds);
    core::Result<models::UnifiedOptimizationResult> RunUnifiedOptimization(std::vector<std::string> ruleIds);
    core::Result<models::CleanExecutionResult> ResetShaderCache(std::string vendor);
    core::Result<models::RecycleBinInfo> GetRecycleBinInfo();
    core::Result<models::RecycleBinInfo> EmptyRecycleBin();
    core::Result<models::QuarantineInfo> GetQuarantineInfo();
    core::Result<models::RestoreResult> RestoreQuarantineBatch(std::string batchId);
    core::Result<std::int64_t> PurgeQuarantineBatch(std::string batchId);
    // Every rule a cleanup run accepts, by id: the built-in ones, then the additional ones (browser
    // profiles), a later rule replacing an earlier one with the same id.
    std::vector<models::CleanRule> AllCleanupRules();

    // Diagnostics: the incident capture.
    core::Result<models::BellmarkIncident> StartBellmarkCapture(std::int64_t seconds,
                                                                std::string description);
    core::Result<bool> IsBellmarkRecording();
    core::Result<std::optional<models::BellmarkIncident>> GetLatestBellmarkCapture();
    core::Result<models::GuidedVerificationResult> EvaluateGuidedChange(std::string change);
    // True while evidence is recorded: the gate and the scans refuse meanwhile.
    bool IsRecordingActive() const;
    bellmark::Coordinator& Bellmark() { return *m_bellmark; }

    // The action history, newest first.
    core::Result<std::optional<std::vector<models::ActionHistoryEntry>>> GetActionHistory();
    // Records one entry after a change succeeded. A missing store or a failed write is returned for the
    // callers that report it; most ignore it, because their change has been made.
    core::Result<void> RecordHistory(models::ActionHistoryEntry entry);

    settings::Manager& Settings() { return m_settings; }

    platform::Platform& Platform() { return m_platform; }
    // Wires the close guard's collaborators; called by the program entry before the window opens.
    void SetCloseGuardCollaborators(ITimerRequests* timers, IGameSessionSwitch* gameSession);

    // Narrow test hooks: hold the gate, or pretend evidence is being recorded.
    std::optional<MaintenanceLease> HoldGateForTest();
    void SetRecordingForTest(bool recording) { m_recordingForTest = recording; }

private:
    shell::WindowHost* Host() const { return m_host.load(); }
    // Starts a task that runs `action` after `delay` unless the App is shutting down first.
    void After(std::chrono::milliseconds delay, std::function<void()> action);

    // SaveSettings without taking m_settingsMu, for callers that hold it.
    core::Result<void> SaveSettingsLocked(models::AppSettings settings);

    platform::Platform& m_platform;
    // The managers, in start-up order. A store whose folder could not be made is missing; its operations
    // fail with a sentence naming it, and everything else works.
    settings::Manager m_settings;
    std::unique_ptr<history::Ledger> m_history;
    std::optional<core::Error> m_historyError;
    std::mutex m_settingsMu; // serialises the facade's settings writers; never taken with the gate
    privacy::BrowserScanner m_browserScanner;
    std::unique_ptr<bellmark::Coordinator> m_bellmark;        // made after the ledger, which it records into
    std::unique_ptr<cleaner::QuarantineManager> m_quarantine; // null when its folder could not be made
    std::unique_ptr<cleaner::Engine> m_cleaner;
    std::atomic<shell::WindowHost*> m_host{nullptr};
    std::mutex m_maintenanceMu; // the maintenance gate; only ever tried, never waited on
    std::atomic<bool> m_recordingForTest{false};
    ITimerRequests* m_timers = nullptr;
    IGameSessionSwitch* m_gameSession = nullptr;

    std::mutex m_tasksMu; // guards m_tasks
    std::vector<std::jthread> m_tasks;
};

} // namespace app
