// Operations that stay callable for older pages but only point to the reviewed workflow that replaced them.
// Each moves to its area's file when that area arrives.
#include "app/facade_operations.h"

namespace app {

void RegisterRetiredOperations(operations::Registry& registry) {
    registry.Retire("ApplyGamingProfile",
                    "blanket gaming profiles have been retired; use Gaming centre to review "
                    "individual settings with original-value recovery");
    registry.Retire(
        "TrimWorkingSetMemory",
        "select background processes in Gaming centre; blanket RAM trimming is no longer supported");
    registry.Retire("UpgradeAllSoftwarePackages", "select and review the updates you want in Apps & updates");
}

} // namespace app
