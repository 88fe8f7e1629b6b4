// Cleanup: rules, previews, execution, quarantine and the recycle bin.
#include "app/operations.h"

namespace app {

void RegisterCleanupOperations(OperationRegistry& registry, App& app) {
    registry.Bind("GetCleanRules", app, &App::GetCleanRules);
    registry.Bind("ScanCleanupPreview", app, &App::ScanCleanupPreview);
    registry.Bind("ScanSelectedRulesPreview", app, &App::ScanSelectedRulesPreview);
    registry.Bind("ExecuteCleanup", app, &App::ExecuteCleanup);
    registry.Bind("ExecuteCleanupWithMode", app, &App::ExecuteCleanupWithMode);
    registry.Bind("QuickClean", app, &App::QuickClean);
    registry.Bind("RunUnifiedOptimization", app, &App::RunUnifiedOptimization);
    registry.Bind("ResetShaderCache", app, &App::ResetShaderCache);
    registry.Bind("GetRecycleBinInfo", app, &App::GetRecycleBinInfo);
    registry.Bind("EmptyRecycleBin", app, &App::EmptyRecycleBin);
    registry.Bind("GetQuarantineInfo", app, &App::GetQuarantineInfo);
    registry.Bind("RestoreQuarantineBatch", app, &App::RestoreQuarantineBatch);
    registry.Bind("PurgeQuarantineBatch", app, &App::PurgeQuarantineBatch);
}

} // namespace app
