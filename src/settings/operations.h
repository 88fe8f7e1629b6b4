// The Settings page's operations, the pinned tools and the cleanup selection. Whole-record writers are
// serialised by one mutex of this area (never taken together with the maintenance gate), so a reset and a
// save cannot interleave their read-modify-write.
#pragma once

#include "core/result.h"
#include "models/settings.h"
#include "operations/registry.h"
#include "settings/manager.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace settings {

class SettingsOperations {
public:
    // Writes or removes the always-elevated start; called when a save changes that preference.
    using StartAsAdminSwitch = std::function<core::Result<void>(bool enabled)>;

    SettingsOperations(Manager& manager, StartAsAdminSwitch startAsAdmin)
        : m_manager(manager)
        , m_startAsAdmin(std::move(startAsAdmin)) {}

    void Register(operations::Registry& registry);

    core::Result<models::AppSettings> GetSettings();
    core::Result<void> SaveSettings(models::AppSettings settings);
    core::Result<models::AppSettings> ResetSettingsToDefault();
    core::Result<models::CleanupPreferences> GetCleanupPreferences();
    core::Result<void> SaveGameMemoryDefaults(std::int64_t gameMemoryThreshold, std::int64_t memoryTargetMB);

private:
    // SaveSettings with m_mutex already held.
    core::Result<void> SaveLocked(models::AppSettings settings);

    Manager& m_manager;
    StartAsAdminSwitch m_startAsAdmin;
    std::mutex m_mutex; // serialises this area's whole-record writers
};

} // namespace settings
