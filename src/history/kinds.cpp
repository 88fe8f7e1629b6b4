#include "history/kinds.h"

#include "core/ids.h"

namespace history {

std::string NewId(ActionKind const& kind, platform::IClock& clock) {
    return core::MakeTimeId(kind.idPrefix, clock.UniqueUnixNanos());
}

models::ActionHistoryEntry NewEntry(ActionKind const& kind, std::string id, std::string summary,
                                    std::string details, bool quarantined, std::string batchId) {
    models::ActionHistoryEntry entry;
    entry.id = std::move(id);
    entry.actionType = std::string(kind.actionType);
    entry.summary = std::move(summary);
    entry.details = std::move(details);
    entry.canRollback =
        kind.rollback == Rollback::Always || (kind.rollback == Rollback::WhenQuarantined && quarantined);
    entry.rolledBack = kind.rolledBack;
    entry.batchId = std::move(batchId);
    return entry;
}

} // namespace history
