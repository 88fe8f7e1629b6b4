// Diagnostics: the incident capture and its guided verification note.
#include "app/operations.h"

namespace app {

void RegisterDiagnosticsOperations(OperationRegistry& registry, App& app) {
    registry.Bind("StartBellmarkCapture", app, &App::StartBellmarkCapture);
    registry.Bind("IsBellmarkRecording", app, &App::IsBellmarkRecording);
    registry.Bind("GetLatestBellmarkCapture", app, &App::GetLatestBellmarkCapture);
    registry.Bind("EvaluateGuidedChange", app, &App::EvaluateGuidedChange);
}

} // namespace app
