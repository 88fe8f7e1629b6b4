#include "app/operations.h"

namespace app {

void RegisterAllOperations(OperationRegistry& registry, App& app) {
    RegisterAppOperations(registry, app);
    RegisterRetiredOperations(registry);
}

} // namespace app
