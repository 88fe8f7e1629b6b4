#include "settings/operations.h"

namespace settings {

using operations::Policy;

void SettingsOperations::Register(operations::Registry& registry) {
    registry.Bind("GetSettings", *this, &SettingsOperations::GetSettings, Policy::Free());
    registry.Bind("SaveSettings", *this, &SettingsOperations::SaveSettings, Policy::Free());
    registry.Bind("ResetSettingsToDefault", *this, &SettingsOperations::ResetSettingsToDefault,
                  Policy::Free());
    registry.Bind("GetCleanupPreferences", *this, &SettingsOperations::GetCleanupPreferences, Policy::Free());
    registry.Bind("SaveCleanupPreferences", m_manager, &Manager::SaveCleanupSelection, Policy::Free());
    registry.Bind("SaveFavoriteTools", m_manager, &Manager::SaveFavoriteTools, Policy::Free());
    registry.Bind("SaveGameMemoryDefaults", *this, &SettingsOperations::SaveGameMemoryDefaults,
                  Policy::Free());
}

core::Result<models::AppSettings> SettingsOperations::GetSettings() {
    if (auto loadError = m_manager.LoadError())
        return *loadError;
    return m_manager.Get();
}

core::Result<void> SettingsOperations::SaveSettings(models::AppSettings settings) {
    std::lock_guard lock(m_mutex);
    return SaveLocked(std::move(settings));
}

core::Result<void> SettingsOperations::SaveLocked(models::AppSettings settings) {
    if (auto loadError = m_manager.LoadError())
        return *loadError;
    bool const wasAdmin = m_manager.Get().startAsAdminByDefault;
    bool const changesAdmin = settings.startAsAdminByDefault != wasAdmin;
    if (changesAdmin) {
        if (auto configured = m_startAsAdmin(settings.startAsAdminByDefault); !configured)
            return core::Error::Wrap("could not update administrator launch preference", configured.error());
    }
    auto saved = m_manager.Save(std::move(settings));
    if (!saved && changesAdmin)
        (void)m_startAsAdmin(wasAdmin); // Registration and settings stay consistent.
    return saved;
}

core::Result<models::AppSettings> SettingsOperations::ResetSettingsToDefault() {
    std::lock_guard lock(m_mutex);
    models::AppSettings defaults = m_manager.Defaults();
    // A reset keeps the user's protected folders.
    defaults.protectedFolders = m_manager.Get().protectedFolders;
    if (auto saved = SaveLocked(defaults); !saved)
        return std::move(saved).error();
    return m_manager.Get();
}

core::Result<models::CleanupPreferences> SettingsOperations::GetCleanupPreferences() {
    if (auto loadError = m_manager.LoadError())
        return *loadError;
    auto const current = m_manager.Get();
    return models::CleanupPreferences{current.cleanupRuleIDs, current.cleanupSelectionSaved};
}

core::Result<void> SettingsOperations::SaveGameMemoryDefaults(std::int64_t gameMemoryThreshold,
                                                              std::int64_t memoryTargetMB) {
    std::lock_guard lock(m_mutex);
    if (auto loadError = m_manager.LoadError())
        return *loadError;
    models::AppSettings settings = m_manager.Get();
    settings.gameMemoryThreshold = gameMemoryThreshold;
    settings.memoryTargetMB = memoryTargetMB;
    return m_manager.Save(std::move(settings));
}

} // namespace settings
