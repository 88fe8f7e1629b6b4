// The facade's own operations: elevation, Explorer and the default browser.
#include "app/operations.h"

namespace app {

void RegisterAppOperations(OperationRegistry& registry, App& app) {
    registry.Bind("IsProcessElevated", app, &App::IsProcessElevated);
    registry.Bind("ConfigureStartAsAdmin", app, &App::ConfigureStartAsAdmin);
    registry.Bind("RestartAsAdmin", app, &App::RestartAsAdmin);
    registry.Bind("OpenConfigFolder", app, &App::OpenConfigFolder);
    registry.Bind("OpenPathInExplorer", app, &App::OpenPathInExplorer);
    registry.Bind("OpenExternalURL", app, &App::OpenExternalURL);
}

} // namespace app
