// Builds the back end once, in start-up order: every manager, the App over them, and the operation table
// with each area's operations bound in. The program entry and the facade tests start from here; nothing is
// rebuilt while the program runs.
#pragma once

#include "app/app.h"
#include "app/elevation.h"
#include "app/facade_operations.h"
#include "baseline/changes.h"
#include "baseline/inventory.h"
#include "baseline/manager.h"
#include "baseline/operations.h"
#include "baseline/software.h"
#include "bellmark/coordinator.h"
#include "bellmark/operations.h"
#include "cleaner/engine.h"
#include "cleaner/operations.h"
#include "cleaner/quarantine.h"
#include "core/result.h"
#include "history/operations.h"
#include "operations/registry.h"
#include "platform/platform.h"
#include "privacy/cache_rules.h"
#include "registryreview/operations.h"
#include "settings/manager.h"
#include "settings/operations.h"
#include "startup/entries.h"
#include "startup/operations.h"
#include "startup/services.h"
#include "startup/tasks.h"
#include "storage/operations.h"
#include "updates/manager.h"
#include "updates/operations.h"

#include <memory>
#include <optional>

namespace app {

class Composition {
public:
    // `platform` must outlive the composition.
    explicit Composition(platform::Platform& platform);
    Composition(Composition const&) = delete;
    Composition& operator=(Composition const&) = delete;

    App& Facade() { return m_app; }
    operations::Registry const& Operations() const { return m_registry; }
    settings::Manager& Settings() { return m_settings; }
    bellmark::Coordinator& Bellmark() { return m_bellmark; }
    history::HistoryOperations& History() { return m_history; }
    storage::StorageOperations& Storage() { return m_storageOperations; }
    // The sign-in programs, for the areas that snapshot or park them.
    startup::StartupEntries& StartupEntries() { return m_startupEntries; }
    // The package-manager updates, for tests that shorten its time-outs.
    updates::Manager& Updates() { return m_updates; }
    // Why the quarantine store could not be opened; the program entry warns once. Cleanups then leave
    // what they would have quarantined in place and say so per file.
    std::optional<core::Error> const& QuarantineError() const { return m_quarantineError; }

private:
    static std::unique_ptr<cleaner::QuarantineManager> OpenQuarantine(platform::Platform& platform,
                                                                      std::optional<core::Error>& error);
    // The readings a baseline holds and a comparison reads afresh.
    static baseline::AppsReader CurrentApps(platform::Platform& platform);
    baseline::StartupReader CurrentStartupEntries();

    // The managers, in start-up order. The engine asks the settings and the browser scanner through
    // providers only when it works, so it may be made before them.
    std::optional<core::Error> m_quarantineError;
    std::unique_ptr<cleaner::QuarantineManager> m_quarantine; // null when its folder could not be made
    cleaner::Engine m_engine;
    history::HistoryOperations m_history;
    bellmark::Coordinator m_bellmark;
    settings::Manager m_settings;
    privacy::BrowserScanner m_browserScanner;
    Elevation m_elevation;
    baseline::Software m_software;
    startup::StartupEntries m_startupEntries;
    startup::Services m_services;
    startup::ScheduledTasks m_scheduledTasks;
    baseline::Manager m_baselines;
    updates::Manager m_updates;
    App m_app;

    // The operation areas, and the table they bind into.
    FacadeOperations m_facadeOperations;
    settings::SettingsOperations m_settingsOperations;
    cleaner::CleanupOperations m_cleanupOperations;
    storage::StorageOperations m_storageOperations;
    bellmark::DiagnosticsOperations m_diagnosticsOperations;
    baseline::AppsOperations m_appsOperations;
    startup::StartupOperations m_startupOperations;
    baseline::ChangesOperations m_changesOperations;
    updates::UpdatesOperations m_updatesOperations;
    registryreview::RegistryOperations m_registryOperations;
    operations::Registry m_registry;
};

} // namespace app
