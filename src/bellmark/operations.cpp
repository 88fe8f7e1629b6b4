#include "bellmark/operations.h"

namespace bellmark {

using operations::Policy;

void DiagnosticsOperations::Register(operations::Registry& registry) {
    // The gate is held only while the capture starts: once recording, every gated operation is refused by
    // the gate's recording check instead.
    registry.Bind("StartBellmarkCapture", m_coordinator, &Coordinator::StartBellmarkCapture, Policy::Gated());
    registry.Bind("IsBellmarkRecording", m_coordinator, &Coordinator::IsRecordingActive, Policy::Free());
    registry.Bind("GetLatestBellmarkCapture", m_coordinator, &Coordinator::LatestIncident, Policy::Free());
    registry.Bind("EvaluateGuidedChange", &EvaluateGuidedChange, Policy::Free());
    registry.Retire("RestoreGuidedChange", std::string(kRestoreRefused));
}

} // namespace bellmark
