#include "app/app.h"

#include "cleaner/rules.h"
#include "core/winpath.h"
#include "localstore/data_folder.h"
#include "sysproc/cmd.h"

#include <algorithm>
#include <iostream>

namespace app {
namespace {

constexpr char kLayersKey[] = R"(HKCU\Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers)";

} // namespace

App::App(platform::Platform& platform)
    : m_platform(platform)
    , m_settings(platform.files, platform.crypto, platform.environment)
    , m_browserScanner(platform.files, platform.environment, platform.crypto) {
    auto ledger =
        history::Ledger::Open(platform.files, platform.crypto, platform.clock, platform.environment);
    if (ledger)
        m_history = std::move(*ledger);
    else
        m_historyError = std::move(ledger).error();
    m_bellmark = std::make_unique<bellmark::Coordinator>(platform, m_history.get());

    // Without a quarantine store the program still runs; cleanups then leave files they would have
    // quarantined in place and say so per file.
    auto quarantine = cleaner::QuarantineManager::Create(platform);
    if (quarantine)
        m_quarantine = std::move(*quarantine);
    else
        std::cout << "Warning: failed to init quarantine manager: " << quarantine.error().Message()
                  << std::endl;
    m_cleaner = std::make_unique<cleaner::Engine>(
        platform, [this] { return m_settings.Get().protectedFolders; },
        [this] { return m_browserScanner.CacheRules(); }, m_quarantine.get(),
        [this](models::ActionHistoryEntry const& entry) { (void)RecordHistory(entry); });
}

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
    // The compatibility entry is written again at every start, so moving the program keeps it working.
    if (!m_settings.LoadError() && m_settings.Get().startAsAdminByDefault)
        (void)ConfigureStartAsAdmin(true);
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
    m_bellmark->Shutdown();
    m_host.store(nullptr);
}

core::Result<MaintenanceLease> App::beginMaintenance() {
    // While settings.json is unreadable, every gated operation fails with its load error; nothing is locked.
    if (auto loadError = m_settings.LoadError())
        return *loadError;
    // Never waits: a second changing operation fails at once, there is no queue.
    std::unique_lock lock(m_maintenanceMu, std::try_to_lock);
    if (!lock.owns_lock())
        return core::Error("another maintenance operation is already running");
    // Returning here destroys the lock, which frees the gate again.
    if (IsRecordingActive())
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

namespace app {

core::Result<models::AppSettings> App::GetSettings() {
    if (auto loadError = m_settings.LoadError())
        return *loadError;
    return m_settings.Get();
}

core::Result<void> App::SaveSettings(models::AppSettings settings) {
    std::lock_guard lock(m_settingsMu);
    return SaveSettingsLocked(std::move(settings));
}

core::Result<void> App::SaveSettingsLocked(models::AppSettings settings) {
    if (auto loadError = m_settings.LoadError())
        return *loadError;
    bool const wasAdmin = m_settings.Get().startAsAdminByDefault;
    bool const changesAdmin = settings.startAsAdminByDefault != wasAdmin;
    if (changesAdmin) {
        if (auto configured = ConfigureStartAsAdmin(settings.startAsAdminByDefault); !configured)
            return core::Error::Wrap("could not update administrator launch preference", configured.error());
    }
    auto saved = m_settings.Save(std::move(settings));
    if (!saved && changesAdmin)
        (void)ConfigureStartAsAdmin(wasAdmin); // Registration and settings stay consistent.
    return saved;
}

core::Result<models::AppSettings> App::ResetSettingsToDefault() {
    std::lock_guard lock(m_settingsMu);
    models::AppSettings defaults = m_settings.Defaults();
    // A reset keeps the user's protected folders.
    defaults.protectedFolders = m_settings.Get().protectedFolders;
    if (auto saved = SaveSettingsLocked(defaults); !saved)
        return std::move(saved).error();
    return m_settings.Get();
}

core::Result<models::CleanupPreferences> App::GetCleanupPreferences() {
    if (auto loadError = m_settings.LoadError())
        return *loadError;
    auto const current = m_settings.Get();
    return models::CleanupPreferences{current.cleanupRuleIDs, current.cleanupSelectionSaved};
}

core::Result<void> App::SaveCleanupPreferences(std::vector<std::string> ruleIds) {
    return m_settings.SaveCleanupSelection(ruleIds);
}

core::Result<void> App::SaveFavoriteTools(std::vector<std::string> toolIds) {
    return m_settings.SaveFavoriteTools(toolIds);
}

core::Result<void> App::SaveGameMemoryDefaults(std::int64_t gameMemoryThreshold,
                                               std::int64_t memoryTargetMB) {
    std::lock_guard lock(m_settingsMu);
    if (auto loadError = m_settings.LoadError())
        return *loadError;
    models::AppSettings settings = m_settings.Get();
    settings.gameMemoryThreshold = gameMemoryThreshold;
    settings.memoryTargetMB = memoryTargetMB;
    return m_settings.Save(std::move(settings));
}

core::Result<std::optional<std::vector<models::ActionHistoryEntry>>> App::GetActionHistory() {
    if (!m_history)
        return core::Error::Wrap("action history is unavailable", *m_historyError);
    return m_history->List();
}

core::Result<void> App::RecordHistory(models::ActionHistoryEntry entry) {
    if (!m_history)
        return core::Error::Wrap("action history is unavailable", *m_historyError);
    return m_history->Record(std::move(entry));
}

} // namespace app

namespace app {

core::Result<std::vector<models::CleanRule>> App::GetCleanRules() {
    // The per-profile browser rules replace the two single-profile ones.
    std::vector<models::CleanRule> rules;
    for (auto& rule : cleaner::GetStandardCleanRules(m_platform.environment)) {
        if (rule.id != "chrome_cache" && rule.id != "edge_cache")
            rules.push_back(std::move(rule));
    }
    for (auto& rule : m_browserScanner.CacheRules())
        rules.push_back(std::move(rule));
    return rules;
}

std::vector<models::CleanRule> App::AllCleanupRules() {
    std::vector<models::CleanRule> rules = cleaner::GetStandardCleanRules(m_platform.environment);
    for (auto& rule : m_browserScanner.CacheRules()) {
        auto const same =
            std::find_if(rules.begin(), rules.end(), [&](auto const& r) { return r.id == rule.id; });
        if (same != rules.end())
            *same = std::move(rule);
        else
            rules.push_back(std::move(rule));
    }
    return rules;
}

} // namespace app

namespace app {

bool App::IsRecordingActive() const {
    return m_recordingForTest.load() || m_bellmark->IsRecordingActive();
}

core::Result<models::BellmarkIncident> App::StartBellmarkCapture(std::int64_t seconds,
                                                                 std::string description) {
    // The gate is held only while the capture starts: once recording, every gated operation is refused by
    // the recording check instead.
    auto gate = beginMaintenance();
    if (!gate)
        return std::move(gate).error();
    return m_bellmark->StartBellmarkCapture(seconds, description);
}

core::Result<bool> App::IsBellmarkRecording() {
    return m_bellmark->IsRecordingActive();
}

core::Result<std::optional<models::BellmarkIncident>> App::GetLatestBellmarkCapture() {
    return m_bellmark->LatestIncident();
}

core::Result<models::GuidedVerificationResult> App::EvaluateGuidedChange(std::string change) {
    return bellmark::EvaluateGuidedChange(std::move(change));
}

} // namespace app

namespace app {
namespace {

constexpr char kScanPaused[] = "cleanup scan is paused while a Bellmark diagnostic session is active";
constexpr char kExecutionBlocked[] =
    "cleanup execution is blocked while a Bellmark diagnostic session is active";

} // namespace

core::Result<models::CleanScanResult> App::ScanCleanupPreview() {
    if (IsRecordingActive())
        return core::Error(kScanPaused);
    return m_cleaner->ScanCleanupPreview();
}

core::Result<models::CleanScanResult> App::ScanSelectedRulesPreview(std::vector<std::string> ruleIds) {
    if (IsRecordingActive())
        return core::Error(kScanPaused);
    return m_cleaner->ScanSelectedRulesPreview(ruleIds);
}

core::Result<models::CleanExecutionResult> App::ExecuteCleanup(std::vector<models::CleanScanItem> items) {
    return ExecuteCleanupWithMode(std::move(items), std::string(cleaner::kModeQuarantine));
}

core::Result<models::CleanExecutionResult>
App::ExecuteCleanupWithMode(std::vector<models::CleanScanItem> items, std::string mode) {
    if (!cleaner::Engine::IsKnownMode(mode))
        return core::Error("unknown cleanup mode: " + mode);
    auto gate = beginMaintenance();
    if (!gate)
        return std::move(gate).error();
    if (IsRecordingActive())
        return core::Error(kExecutionBlocked);
    return m_cleaner->ExecuteCleanupWithMode(items, mode);
}

core::Result<models::CleanExecutionResult> App::QuickClean(std::vector<std::string> ruleIds) {
    auto gate = beginMaintenance();
    if (!gate)
        return std::move(gate).error();
    if (IsRecordingActive())
        return core::Error(kExecutionBlocked);
    return m_cleaner->QuickClean(ruleIds);
}

core::Result<models::UnifiedOptimizationResult>
App::RunUnifiedOptimization(std::vector<std::string> ruleIds) {
    if (IsRecordingActive())
        return core::Error("optimization paused: Bellmark diagnostic recording is active");
    auto gate = beginMaintenance();
    if (!gate)
        return std::move(gate).error();
    if (IsRecordingActive())
        return core::Error(kExecutionBlocked);
    // The timer reading arrives with the timer tools; until then the interval is unknown.
    return m_cleaner->RunUnifiedOptimization(ruleIds, {});
}

core::Result<models::CleanExecutionResult> App::ResetShaderCache(std::string vendor) {
    auto gate = beginMaintenance();
    if (!gate)
        return std::move(gate).error();
    return m_cleaner->ResetShaderCache(vendor);
}

core::Result<models::RecycleBinInfo> App::GetRecycleBinInfo() {
    return m_cleaner->GetRecycleBinInfo();
}

core::Result<models::RecycleBinInfo> App::EmptyRecycleBin() {
    auto gate = beginMaintenance();
    if (!gate)
        return std::move(gate).error();
    return m_cleaner->EmptyRecycleBin();
}

core::Result<models::QuarantineInfo> App::GetQuarantineInfo() {
    return m_cleaner->GetQuarantineInfo();
}

core::Result<models::RestoreResult> App::RestoreQuarantineBatch(std::string batchId) {
    auto gate = beginMaintenance();
    if (!gate)
        return std::move(gate).error();
    return m_cleaner->RestoreQuarantineBatch(batchId);
}

core::Result<std::int64_t> App::PurgeQuarantineBatch(std::string batchId) {
    auto gate = beginMaintenance();
    if (!gate)
        return std::move(gate).error();
    return m_cleaner->PurgeQuarantineBatch(batchId);
}

} // namespace app
