// Diagnostics: the incident capture and the guided verification note.
#pragma once

#include "bellmark/coordinator.h"
#include "operations/registry.h"

namespace bellmark {

class DiagnosticsOperations {
public:
    explicit DiagnosticsOperations(Coordinator& coordinator)
        : m_coordinator(coordinator) {}

    void Register(operations::Registry& registry);

private:
    Coordinator& m_coordinator;
};

} // namespace bellmark
