// Settings, the pinned tools, the cleanup selection and the action history.
#include "app/operations.h"

namespace app {

void RegisterSettingsOperations(OperationRegistry& registry, App& app) {
    registry.Bind("GetSettings", app, &App::GetSettings);
    registry.Bind("SaveSettings", app, &App::SaveSettings);
    registry.Bind("ResetSettingsToDefault", app, &App::ResetSettingsToDefault);
    registry.Bind("GetCleanupPreferences", app, &App::GetCleanupPreferences);
    registry.Bind("SaveCleanupPreferences", app, &App::SaveCleanupPreferences);
    registry.Bind("SaveFavoriteTools", app, &App::SaveFavoriteTools);
    registry.Bind("SaveGameMemoryDefaults", app, &App::SaveGameMemoryDefaults);
    registry.Bind("GetActionHistory", app, &App::GetActionHistory);
}

} // namespace app
