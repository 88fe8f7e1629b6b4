/*
 * Exposes the startup, service and scheduled-task actions as named operations, and appends a
 * history entry built from the clock and the call's arguments after each change that succeeds.
 * Each handler first checks argument sizes where a limit applies, then delegates to
 * StartupEntries, Services or ScheduledTasks. A failure from those is returned unchanged and
 * nothing is recorded for it.
 */
#include "startup/operations.h"

#include "core/winpath.h"
#include "history/kinds.h"

namespace startup {
namespace {

using operations::Policy;

// A registry value name is at most 16,383 characters; a command line at most 32,767.
constexpr std::size_t kMaxValueName = 16383 * 3;
// Sizes are checked as std::string byte counts, so each limit is three times the character
// maximum, e.g. 16,383 × 3 = 49,149 bytes for a value name.
constexpr std::size_t kMaxCommand = 32767 * 3;
// Service names and start types longer than this are refused here, before Services looks them up;
// the error text quotes at most the first 256 bytes of the name.
constexpr std::size_t kMaxServiceArgument = 256;

} // namespace

// Every operation is bound with Policy::Free(); the two listing operations bind straight to
// Services and ScheduledTasks, so they get no size checks and record no history.
void StartupOperations::Register(operations::Registry& registry) {
    registry.Bind("GetStartupEntries", *this, &StartupOperations::GetStartupEntries, Policy::Free());
    registry.Bind("ToggleStartupEntry", *this, &StartupOperations::ToggleStartupEntry, Policy::Free());
    registry.Bind("GetServiceEntries", m_services, &Services::QueryWindowsServices, Policy::Free());
    registry.Bind("ToggleServiceStartType", *this, &StartupOperations::ToggleServiceStartType,
                  Policy::Free());
    registry.Bind("RestoreServiceStartType", *this, &StartupOperations::RestoreServiceStartType,
                  Policy::Free());
    registry.Bind("StartWindowsService", *this, &StartupOperations::StartWindowsService, Policy::Free());
    registry.Bind("StopWindowsService", *this, &StartupOperations::StopWindowsService, Policy::Free());
    registry.Bind("GetScheduledTasks", m_tasks, &ScheduledTasks::QueryScheduledTasks, Policy::Free());
    registry.Bind("ToggleScheduledTask", *this, &StartupOperations::ToggleScheduledTask, Policy::Free());
}

// With no recorder supplied, the history write is skipped and counts as success.
core::Result<void> StartupOperations::Record(models::ActionHistoryEntry entry) {
    if (!m_record)
        return core::Ok();
    return m_record(std::move(entry));
}

std::vector<models::StartupEntry> StartupOperations::GetStartupEntries() {
    return m_entries.ListStartupEntries();
}

core::Result<void> StartupOperations::ToggleStartupEntry(models::StartupEntry entry, bool enable) {
    // Oversized input is refused before any registry or file access.
    if (entry.name.size() > kMaxValueName || entry.command.size() > kMaxCommand)
        return core::Error("startup entry is too long to be a sign-in program");
    // Only a successful toggle is recorded; the history text uses the entry as passed in, e.g.
    // "Disabled startup item: Steam" with its command as the detail.
    if (auto toggled = m_entries.ToggleStartupEntry(enable, entry); !toggled)
        return toggled;
    (void)Record(history::NewEntry(
        history::kinds::StartupToggle, history::NewId(history::kinds::StartupToggle, m_clock),
        std::string(enable ? "Enabled" : "Disabled") + " startup item: " + entry.name,
        "Command: " + entry.command));
    return core::Ok();
}

core::Result<void> StartupOperations::ToggleServiceStartType(std::string name, std::string startType) {
    if (name.size() > kMaxServiceArgument || startType.size() > kMaxServiceArgument)
        return core::Error("service is not in the supported list: " + name.substr(0, kMaxServiceArgument));
    if (auto changed = m_services.SetServiceStartType(name, startType); !changed)
        return changed;
    (void)Record(history::NewEntry(
        history::kinds::ServiceConfig, history::NewId(history::kinds::ServiceConfig, m_clock),
        "Configured service '" + name + "' to " + startType, "Service start type set to " + startType));
    return core::Ok();
}

core::Result<void> StartupOperations::RestoreServiceStartType(std::string name) {
    if (name.size() > kMaxServiceArgument)
        return core::Error("unsupported service: " + name.substr(0, kMaxServiceArgument));
    if (auto restored = m_services.RestoreServiceStartType(name); !restored)
        return restored;
    // Unlike the other changes, a failed history write is returned here, so the caller sees an
    // error even though the service was already restored.
    return Record(history::NewEntry(history::kinds::ServiceRestore,
                                    history::NewId(history::kinds::ServiceRestore, m_clock),
                                    "Restored original startup type for " + name));
}

core::Result<void> StartupOperations::StartWindowsService(std::string name) {
    if (name.size() > kMaxServiceArgument)
        return core::Error("service is not in the supported list: " + name.substr(0, kMaxServiceArgument));
    // Services treats a service that is already running as started, so that case is recorded as a
    // start too.
    if (auto started = m_services.StartService(name); !started)
        return started;
    (void)Record(history::NewEntry(
        history::kinds::ServiceStart, history::NewId(history::kinds::ServiceStart, m_clock),
        "Started background service '" + name + "'", "Service process '" + name + "' started on demand"));
    return core::Ok();
}

core::Result<void> StartupOperations::StopWindowsService(std::string name) {
    if (name.size() > kMaxServiceArgument)
        return core::Error("service is not in the supported list: " + name.substr(0, kMaxServiceArgument));
    // Likewise, stopping a service that was not running is recorded as a stop.
    if (auto stopped = m_services.StopService(name); !stopped)
        return stopped;
    (void)Record(history::NewEntry(
        history::kinds::ServiceStop, history::NewId(history::kinds::ServiceStop, m_clock),
        "Stopped background service '" + name + "'", "Service process '" + name + "' stopped on demand"));
    return core::Ok();
}

core::Result<void> StartupOperations::ToggleScheduledTask(std::string taskPath, bool enable) {
    // The summary names the task by core::winpath::Base of its path, while the detail keeps the
    // full path and the new state.
    if (auto switched = m_tasks.SetScheduledTaskState(taskPath, enable); !switched)
        return switched;
    std::string const state = enable ? "Enabled" : "Disabled";
    (void)Record(history::NewEntry(history::kinds::TaskConfig,
                                   history::NewId(history::kinds::TaskConfig, m_clock),
                                   state + " scheduled task: " + core::winpath::Base(taskPath),
                                   "Task path: " + taskPath + ". State set to " + state + "."));
    return core::Ok();
}

} // namespace startup
