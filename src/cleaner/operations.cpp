/*
 * Binds each cleanup operation name the page calls to an engine method, together with the policy
 * the registry applies around the call: free, gated, paused while recording, or gated and paused.
 * Only the unified optimisation is routed through this class, because its engine method also needs
 * the timer reading held here.
 */
#include "cleaner/operations.h"

namespace cleaner {

using operations::Policy;

void CleanupOperations::Register(operations::Registry& registry) {
    // Both previews share one paused policy and the three removing operations share one gated
    // policy, each with its own refusal sentence.
    auto const scanPaused = Policy::PausedWhileRecording(operations::kCleanupScanPaused);
    auto const execution = Policy::GatedAndPausedWhileRecording(operations::kCleanupExecutionBlocked);

    registry.Bind("GetCleanRules", m_engine, &Engine::OfferedRules, Policy::Free());
    registry.Bind("ScanCleanupPreview", m_engine, &Engine::ScanCleanupPreview, scanPaused);
    registry.Bind("ScanSelectedRulesPreview", m_engine, &Engine::ScanSelectedRulesPreview, scanPaused);
    registry.Bind("ExecuteCleanup", m_engine, &Engine::ExecuteCleanup, execution);
    registry.Bind("ExecuteCleanupWithMode", m_engine, &Engine::ExecuteCleanupWithMode, execution);
    registry.Bind("QuickClean", m_engine, &Engine::QuickClean, execution);
    registry.Bind("RunUnifiedOptimization", *this, &CleanupOperations::RunUnifiedOptimization,
                  Policy::GatedAndPausedWhileRecording(operations::kOptimizationPaused));
    registry.Bind("ResetShaderCache", m_engine, &Engine::ResetShaderCache, Policy::Gated());
    registry.Bind("GetRecycleBinInfo", m_engine, &Engine::GetRecycleBinInfo, Policy::Free());
    registry.Bind("EmptyRecycleBin", m_engine, &Engine::EmptyRecycleBin, Policy::Gated());
    registry.Bind("GetQuarantineInfo", m_engine, &Engine::GetQuarantineInfo, Policy::Free());
    registry.Bind("RestoreQuarantineBatch", m_engine, &Engine::RestoreQuarantineBatch, Policy::Gated());
    registry.Bind("PurgeQuarantineBatch", m_engine, &Engine::PurgeQuarantineBatch, Policy::Gated());
}

// The rule IDs are passed on unchanged; m_timer may be empty, which the engine accepts.
core::Result<models::UnifiedOptimizationResult>
CleanupOperations::RunUnifiedOptimization(std::vector<std::string> ruleIds) {
    return m_engine.RunUnifiedOptimization(ruleIds, m_timer);
}

} // namespace cleaner
