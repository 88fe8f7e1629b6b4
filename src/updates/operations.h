// The software-update operations of the page: the update list, one update at a time with its output sent
// to the page as "update:progress" and its result recorded in the history, pins, and the refusal to close
// another application. None takes the maintenance gate: the manager's update mutex serialises updates and
// pin changes instead.
#pragma once

#include "core/json.h"
#include "core/result.h"
#include "models/history.h"
#include "models/updates.h"
#include "operations/registry.h"
#include "platform/clock.h"
#include "updates/manager.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace updates {

// Sends one event to the page; does nothing while no window is attached.
using EventEmitter = std::function<void(std::string_view event, core::Json const& data)>;
using HistoryRecorder = std::function<core::Result<void>(models::ActionHistoryEntry entry)>;

class UpdatesOperations {
public:
    UpdatesOperations(Manager& manager, platform::IClock& clock, EventEmitter emit, HistoryRecorder record)
        : m_manager(manager)
        , m_clock(clock)
        , m_emit(std::move(emit))
        , m_record(std::move(record)) {}

    void Register(operations::Registry& registry);

    // The version text plays no part: the installed version is always read afresh.
    core::Result<models::SoftwareUpdateResult> UpgradeSoftwarePackageWithVersion(std::string id,
                                                                                 std::string version);
    core::Result<models::SoftwareUpdateResult> UpgradeSoftwarePackage(std::string id);
    core::Result<void> ToggleSoftwarePin(std::string id, bool pin);
    // Always refuses: the program never ends another application, which could lose the user's work.
    core::Result<void> CloseAppProcess(std::string name);

private:
    Manager& m_manager;
    platform::IClock& m_clock;
    EventEmitter m_emit;
    HistoryRecorder m_record;
};

} // namespace updates
