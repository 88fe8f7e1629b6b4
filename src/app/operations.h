// Binds every operation of App into the table the page calls. One registration file per area.
#pragma once

#include "app/app.h"
#include "app/operation_registry.h"

namespace app {

void RegisterAllOperations(OperationRegistry& registry, App& app);

// Per area, each in its own operations_<area>.cpp.
void RegisterAppOperations(OperationRegistry& registry, App& app);
void RegisterSettingsOperations(OperationRegistry& registry, App& app);
void RegisterCleanupOperations(OperationRegistry& registry, App& app);
void RegisterDiagnosticsOperations(OperationRegistry& registry, App& app);
void RegisterRetiredOperations(OperationRegistry& registry);

} // namespace app
