// Cleanup: rules, previews, execution, quarantine and the recycle bin.
#include "app/operations.h"

namespace app {

void RegisterCleanupOperations(OperationRegistry& registry, App& app) {
    registry.Bind("GetCleanRules", app, &App::GetCleanRules);
}

} // namespace app
