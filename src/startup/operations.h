// Startup and background: the sign-in programs, the curated services and the scheduled tasks, with a
// history entry for every change that succeeded. None takes the maintenance gate.
#pragma once

#include "core/result.h"
#include "models/history.h"
#include "models/startup.h"
#include "operations/registry.h"
#include "platform/clock.h"
#include "startup/entries.h"
#include "startup/services.h"
#include "startup/tasks.h"

#include <functional>
#include <string>
#include <vector>

namespace startup {

// Records a history entry; returns the write's outcome for the one operation that reports it.
using HistoryRecorder = std::function<core::Result<void>(models::ActionHistoryEntry entry)>;

class StartupOperations {
public:
    StartupOperations(StartupEntries& entries, Services& services, ScheduledTasks& tasks,
                      platform::IClock& clock, HistoryRecorder record)
        : m_entries(entries)
        , m_services(services)
        , m_tasks(tasks)
        , m_clock(clock)
        , m_record(std::move(record)) {}

    void Register(operations::Registry& registry);

    std::vector<models::StartupEntry> GetStartupEntries();
    core::Result<void> ToggleStartupEntry(models::StartupEntry entry, bool enable);
    core::Result<void> ToggleServiceStartType(std::string name, std::string startType);
    core::Result<void> RestoreServiceStartType(std::string name);
    core::Result<void> StartWindowsService(std::string name);
    core::Result<void> StopWindowsService(std::string name);
    core::Result<void> ToggleScheduledTask(std::string taskPath, bool enable);

private:
    core::Result<void> Record(models::ActionHistoryEntry entry);

    StartupEntries& m_entries;
    Services& m_services;
    ScheduledTasks& m_tasks;
    platform::IClock& m_clock;
    HistoryRecorder m_record;
};

} // namespace startup
