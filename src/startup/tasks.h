// The Task Scheduler's tasks, read from schtasks.exe's verbose CSV listing, sorted so that telemetry and
// updater tasks come first. Tasks outside the Microsoft folder can be switched on and off; Microsoft's own
// are shown but protected.
#pragma once

#include "core/result.h"
#include "models/startup.h"
#include "platform/platform.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace startup {

inline constexpr std::chrono::milliseconds kTaskToolTimeout = std::chrono::seconds(30);

struct TaskCategory {
    std::string_view category;
    std::string_view impact;
    bool safeToToggle;
};

// First match wins: the Microsoft folder, telemetry, third-party updaters, maintenance, anything else.
TaskCategory CategorizeScheduledTask(std::string_view taskPath, std::string_view action,
                                     std::string_view folder);

// Comma-separated records with lenient quotes ("" inside quotes is one quote; a quote inside a quoted field
// that is not followed by a comma or a line end is kept, as is one inside an unquoted field) and any number
// of fields; CR LF or LF end a record outside quotes. Fails only on a
// quoted field that never ends.
core::Result<std::vector<std::vector<std::string>>> ParseCsvRecords(std::string_view text);

// The tool's verbose listing as entries: header records (repeated per folder) and short records skipped,
// one entry per task (the listing repeats a task per trigger; the first record wins), rows whose path does
// not start with a backslash skipped. Output without any header record is an error, not an empty list:
// a broken or stubbed tool prints nothing, while a PC without tasks says so in an INFO line.
core::Result<std::vector<models::ScheduledTaskEntry>> ParseScheduledTasksCsv(std::string_view output);

// The task path to hand the tool: cleaned (".", ".." resolved, '/' and repeated separators collapsed),
// starting with one backslash, not the bare root, without quotes or control characters.
core::Result<std::string> CleanTaskPath(std::string_view taskPath);

class ScheduledTasks {
public:
    explicit ScheduledTasks(platform::Platform& platform,
                            std::chrono::milliseconds toolTimeout = kTaskToolTimeout)
        : m_platform(platform)
        , m_timeout(toolTimeout) {}

    core::Result<std::vector<models::ScheduledTaskEntry>> QueryScheduledTasks();
    core::Result<void> SetScheduledTaskState(std::string const& taskPath, bool enable);

private:
    platform::Platform& m_platform;
    std::chrono::milliseconds m_timeout;
};

} // namespace startup
