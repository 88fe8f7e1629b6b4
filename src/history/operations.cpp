#include "history/operations.h"

namespace history {

using operations::Policy;

HistoryOperations::HistoryOperations(platform::Platform& platform) {
    auto ledger = Ledger::Open(platform.files, platform.crypto, platform.clock, platform.environment);
    if (ledger)
        m_ledger = std::move(*ledger);
    else
        m_openError = std::move(ledger).error();
}

void HistoryOperations::Register(operations::Registry& registry) {
    registry.Bind("GetActionHistory", *this, &HistoryOperations::GetActionHistory, Policy::Free());
}

core::Result<std::optional<std::vector<models::ActionHistoryEntry>>> HistoryOperations::GetActionHistory() {
    if (!m_ledger)
        return core::Error::Wrap("action history is unavailable", *m_openError);
    return m_ledger->List();
}

core::Result<void> HistoryOperations::Record(models::ActionHistoryEntry entry) {
    if (!m_ledger)
        return core::Error::Wrap("action history is unavailable", *m_openError);
    return m_ledger->Record(std::move(entry));
}

} // namespace history
