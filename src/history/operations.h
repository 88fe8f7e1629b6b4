// The action history as the rest of the program meets it: the ledger when it could be opened, or the cause
// when it could not (then reading fails with a sentence naming the history, recording fails quietly for the
// callers that ignore it, and everything else works).
#pragma once

#include "core/result.h"
#include "history/ledger.h"
#include "models/history.h"
#include "operations/registry.h"
#include "platform/platform.h"

#include <memory>
#include <optional>
#include <vector>

namespace history {

class HistoryOperations {
public:
    explicit HistoryOperations(platform::Platform& platform);

    void Register(operations::Registry& registry);

    // Newest first; fails with "action history is unavailable: <cause>" without a ledger.
    core::Result<std::optional<std::vector<models::ActionHistoryEntry>>> GetActionHistory();
    // Records one entry after a change succeeded. A missing ledger or a failed write is returned for the
    // callers that report it; most ignore it, because their change has been made.
    core::Result<void> Record(models::ActionHistoryEntry entry);
    // Null when the ledger could not be opened.
    history::Ledger* Ledger() { return m_ledger.get(); }

private:
    std::unique_ptr<history::Ledger> m_ledger;
    std::optional<core::Error> m_openError;
};

} // namespace history
