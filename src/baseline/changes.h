// The "what changed" operations of the page: saving a baseline (with its history entry), listing them and
// comparing one with the machine as it is now. Bound straight to this area; none takes the maintenance
// gate, as none changes the machine.
#pragma once

#include "baseline/manager.h"
#include "core/result.h"
#include "models/baseline.h"
#include "models/history.h"
#include "operations/registry.h"
#include "platform/clock.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace baseline {

// The longest name a baseline may be given, in characters, as the page's field allows.
inline constexpr std::size_t kMaxLabelCharacters = 100;

class ChangesOperations {
public:
    // Records one history entry and says whether it could.
    using HistoryRecorder = std::function<core::Result<void>(models::ActionHistoryEntry const&)>;

    // `apps` and `startup` read the machine as it is now for a comparison; they are the readers the
    // manager saves from. `manager` and `clock` must outlive this object.
    ChangesOperations(Manager& manager, platform::IClock& clock, AppsReader apps, StartupReader startup,
                      HistoryRecorder recorder);

    void Register(operations::Registry& registry);

    // An empty label becomes "Baseline Mar 07 09:15" in local time.
    core::Result<models::BaselineSnapshot> CreateBaseline(std::string label);
    core::Result<std::vector<models::BaselineSnapshot>> ListBaselines();
    // Fails rather than comparing with a reading that could not be made: an unreadable inventory is not
    // an empty one, and would report every application as removed.
    core::Result<models::BaselineDelta> CompareWithBaseline(std::string id);

private:
    Manager& m_manager;
    platform::IClock& m_clock;
    AppsReader m_apps;
    StartupReader m_startup;
    HistoryRecorder m_recorder;
};

// "Baseline Mar 07 09:15": the three-letter English month, two-digit day and 24-hour time of the local
// time at `unixNanos` shifted by `offsetSeconds`.
std::string DefaultBaselineLabel(std::int64_t unixNanos, int offsetSeconds);

} // namespace baseline
