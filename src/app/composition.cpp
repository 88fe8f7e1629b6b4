#include "app/composition.h"

namespace app {

std::unique_ptr<cleaner::QuarantineManager> Composition::OpenQuarantine(platform::Platform& platform,
                                                                        std::optional<core::Error>& error) {
    auto quarantine = cleaner::QuarantineManager::Create(platform);
    if (quarantine)
        return std::move(*quarantine);
    error = std::move(quarantine).error();
    return nullptr;
}

baseline::AppsReader Composition::CurrentApps(platform::Platform& platform) {
    return [&platform] {
        return baseline::GetInstalledApps(platform.registry);
    };
}

baseline::StartupReader Composition::CurrentStartupEntries() {
    return [this] {
        return core::Result<std::vector<models::StartupEntry>>(m_startupEntries.ListStartupEntries());
    };
}

Composition::Composition(platform::Platform& platform)
    : m_quarantine(OpenQuarantine(platform, m_quarantineError))
    , m_engine(
          platform, [this] { return m_settings.Get().protectedFolders; },
          [this] { return m_browserScanner.CacheRules(); }, m_quarantine.get(),
          [this](models::ActionHistoryEntry const& entry) { (void)m_history.Record(entry); })
    , m_history(platform)
    , m_bellmark(platform, m_history.Ledger())
    , m_settings(platform.files, platform.crypto, platform.environment)
    , m_browserScanner(platform.files, platform.environment, platform.crypto)
    , m_elevation(platform)
    , m_software(
          platform, m_quarantine.get(), [this] { return m_settings.Get().protectedFolders; },
          [this](models::ActionHistoryEntry const& entry) { return m_history.Record(entry); })
    , m_startupEntries(platform.registry, platform.files, platform.environment)
    , m_services(platform)
    , m_scheduledTasks(platform)
    , m_baselines(platform.files, platform.crypto, platform.clock, platform.environment,
                  CurrentApps(platform), CurrentStartupEntries())
    , m_updates(platform)
    , m_app(m_settings, m_bellmark, m_elevation)
    , m_facadeOperations(platform, m_app, m_elevation)
    , m_settingsOperations(m_settings,
                           [this](bool enabled) { return m_elevation.ConfigureStartAsAdmin(enabled); })
    // The timer reading arrives with the timer tools; until then the interval is unknown.
    , m_cleanupOperations(m_engine, {})
    , m_storageOperations(
          platform,
          [this] {
              auto const settings = m_settings.Get();
              return storage::StoragePreferences{settings.showHiddenFolders, settings.showSystemFolders,
                                                 settings.protectedFolders};
          },
          [this] { return m_bellmark.IsRecordingActive(); },
          [this](models::ActionHistoryEntry const& entry) { (void)m_history.Record(entry); })
    , m_diagnosticsOperations(m_bellmark)
    , m_appsOperations(m_software)
    , m_startupOperations(
          m_startupEntries, m_services, m_scheduledTasks, platform.clock,
          [this](models::ActionHistoryEntry entry) { return m_history.Record(std::move(entry)); })
    , m_changesOperations(m_baselines, platform.clock, CurrentApps(platform), CurrentStartupEntries(),
                          [this](models::ActionHistoryEntry const& entry) { return m_history.Record(entry); })
    // Installer output goes to the page of the window that is attached, if any.
    , m_updatesOperations(
          m_updates, platform.clock,
          [this](std::string_view event, core::Json const& data) {
              if (auto* host = m_app.Host())
                  host->Emit(event, data);
          },
          [this](models::ActionHistoryEntry entry) { return m_history.Record(std::move(entry)); })
    , m_registryOperations(
          platform, m_startupEntries,
          [this](models::ActionHistoryEntry entry) { return m_history.Record(std::move(entry)); },
          [this](std::string const& title, std::string const& defaultName, std::string const& filterName,
                 std::string const& pattern) -> core::Result<std::string> {
              WindowHost* host = m_app.Host();
              if (host == nullptr)
                  return core::Error("dialogs need the desktop window");
              return host->SaveFileDialog(title, defaultName, FileFilter{filterName, pattern});
          })
    , m_registry(&m_app) {
    if (m_quarantineError)
        m_engine.SetQuarantineUnavailableCause(*m_quarantineError);
    // A selection saved under the browser rules' earlier ids keeps its meaning; nothing to do for most.
    if (auto renamed = m_browserScanner.RenamedIds(); !renamed.empty())
        (void)m_settings.RenameCleanupRuleIds(renamed);
    m_facadeOperations.Register(m_registry);
    m_settingsOperations.Register(m_registry);
    m_history.Register(m_registry);
    m_cleanupOperations.Register(m_registry);
    m_storageOperations.Register(m_registry);
    m_diagnosticsOperations.Register(m_registry);
    m_appsOperations.Register(m_registry);
    m_startupOperations.Register(m_registry);
    m_changesOperations.Register(m_registry);
    m_updatesOperations.Register(m_registry);
    m_registryOperations.Register(m_registry);
    RegisterRetiredOperations(m_registry);
}

} // namespace app
