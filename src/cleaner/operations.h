// The cleanup operations of the page: rules, previews, execution, the recycle bin and the recovery
// batches, bound straight to the engine with their gate and recording policies.
#pragma once

#include "cleaner/engine.h"
#include "operations/registry.h"

#include <string>
#include <vector>

namespace cleaner {

class CleanupOperations {
public:
    // `timer` (may be empty) gives the unified optimisation its timer reading.
    CleanupOperations(Engine& engine, Engine::TimerReading timer)
        : m_engine(engine)
        , m_timer(std::move(timer)) {}

    void Register(operations::Registry& registry);

    core::Result<models::UnifiedOptimizationResult> RunUnifiedOptimization(std::vector<std::string> ruleIds);

private:
    Engine& m_engine;
    Engine::TimerReading m_timer;
};

} // namespace cleaner
