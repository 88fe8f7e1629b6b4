#include "app/operations.h"

namespace app {

void RegisterAllOperations(OperationRegistry& registry, App& app) {
    RegisterAppOperations(registry, app);
    RegisterSettingsOperations(registry, app);
    RegisterCleanupOperations(registry, app);
    RegisterDiagnosticsOperations(registry, app);
    RegisterRetiredOperations(registry);
}

} // namespace app
