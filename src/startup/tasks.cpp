/*
 * Sorts scheduled tasks into categories and reads schtasks.exe's verbose CSV listing into task
 * entries. The listing flows through ParseCsvRecords into records, then ParseScheduledTasksCsv
 * skips header and short rows, drops repeated paths, categorizes each task and sorts by category
 * group. SetScheduledTaskState runs a path through CleanTaskPath and the same categorizer before
 * the tool is called, so a path in the Microsoft folder is refused without running anything. Both
 * tool calls share the platform runner and the configured timeout.
 */
#include "startup/tasks.h"

#include "core/text.h"
#include "core/winpath.h"
#include "sysproc/cmd.h"

#include <algorithm>
#include <array>
#include <set>

namespace startup {
namespace {

// Keywords are matched as substrings of the lower-cased task path and action, so each entry must
// be written in lower case.
constexpr std::array<std::string_view, 12> kTelemetry = {
    "customer experience improvement",
    "application experience",
    "compatibility appraiser",
    "programdataupdater",
    "consolidator",
    "usbceip",
    "sqmapi",
    "feedback",
    "device information",
    "nettrace",
    "diskdiagnostic",
    R"(autochk\proxy)",
};
constexpr std::array<std::string_view, 16> kUpdaters = {
    "update",          "updater", "edgeupdate", "googleupdate", "gyazo", "nvcleanstall", "nvidia", "discord",
    "samsungmagician", "steam",   "epic",       "onedrive",     "adobe", "ccleaner",     "java",   "brave",
};
constexpr std::array<std::string_view, 6> kMaintenance = {
    "defrag", "diskcleanup", "cleanup", "memorydiagnostic", "silentcleaner", "maintenance",
};

// Printed instead of a listing when the user may see no task at all.
constexpr std::string_view kNoTasksInfo = "INFO: There are no scheduled tasks presently available";

// True when any keyword occurs in either text; callers pass already lower-cased path and action.
template <std::size_t N>
bool AnyKeyword(std::array<std::string_view, N> const& keywords, std::string const& path,
                std::string const& action) {
    return std::any_of(keywords.begin(), keywords.end(), [&](std::string_view keyword) {
        return path.find(keyword) != std::string::npos || action.find(keyword) != std::string::npos;
    });
}

// Takes a one-based column number. It does not check bounds: the caller skips records with fewer
// than 12 fields before asking for columns up to 12.
std::string Field(std::vector<std::string> const& record, std::size_t oneBased) {
    return std::string(core::Trim(record[oneBased - 1]));
}

// The listing repeats its header before each folder. A record counts as a header when its first
// field is "HostName" or its second is "TaskName", compared case-insensitively.
bool IsHeader(std::vector<std::string> const& record) {
    return (!record.empty() && core::winpath::EqualFold(core::Trim(record[0]), "HostName")) ||
           (record.size() > 1 && core::winpath::EqualFold(core::Trim(record[1]), "TaskName"));
}

// Everything before the last backslash, with it: "\Microsoft\Windows\Defrag\" for a task inside.
std::string FolderOf(std::string_view path) {
    // A path without any backslash yields an empty folder, which never matches the Microsoft
    // prefix test.
    std::size_t const slash = path.rfind('\\');
    return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

// Sort rank for the listing: telemetry, then updaters, then maintenance. "System", "Third-Party"
// and anything else all share rank 3.
int GroupOf(std::string_view category) {
    if (category == "Telemetry")
        return 0;
    if (category == "Third-Party Updater")
        return 1;
    if (category == "Maintenance")
        return 2;
    return 3;
}

} // namespace

TaskCategory CategorizeScheduledTask(std::string_view taskPath, std::string_view action,
                                     std::string_view folder) {
    std::string const path = core::AsciiLower(taskPath);
    std::string const lowerAction = core::AsciiLower(action);
    std::string const lowerFolder = core::AsciiLower(folder);
    // The Microsoft test runs before the keyword lists, so "\Microsoft\Windows\Application
    // Experience\X" is "System" and not toggleable, even though it contains a telemetry keyword.
    if (path.starts_with("\\microsoft\\") || lowerFolder.starts_with("\\microsoft\\"))
        return {"System", "Low", false};
    if (AnyKeyword(kTelemetry, path, lowerAction))
        return {"Telemetry", "Medium", true};
    if (AnyKeyword(kUpdaters, path, lowerAction))
        return {"Third-Party Updater", "High", true};
    if (AnyKeyword(kMaintenance, path, lowerAction))
        return {"Maintenance", "Low", true};
    return {"Third-Party", "Medium", true};
}

core::Result<std::vector<std::vector<std::string>>> ParseCsvRecords(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    // Example: the text a,"b""c" gives one record ["a", "b\"c"].
    bool quoted = false;       // inside a quoted field
    bool fieldStarted = false; // the record has content, so an end of line closes it
    std::size_t i = 0;
    auto endField = [&] {
        record.push_back(std::move(field));
        field.clear();
    };
    auto endRecord = [&] {
        endField();
        records.push_back(std::move(record));
        record.clear();
        fieldStarted = false;
    };
    while (i < text.size()) {
        char const c = text[i];
        if (quoted) {
            if (c == '"') {
                // At the end of the text a quote is treated as if a comma follows, so a field
                // quoted right up to the end still closes.
                char const next = i + 1 < text.size() ? text[i + 1] : ',';
                if (next == '"') {
                    field += '"';
                    i += 2;
                    continue;
                }
                // A quote that does not end the field is part of it, as a lenient reader takes it.
                if (next == ',' || next == '\r' || next == '\n')
                    quoted = false;
                else
                    field += c;
            } else {
                field += c;
            }
            ++i;
            continue;
        }
        // A quote opens a quoted field only when nothing has been collected for the field yet;
        // later quotes fall through and are kept as text.
        if (c == '"' && field.empty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            endField();
            fieldStarted = true;
        } else if (c == '\r' || c == '\n') {
            // A blank line ends no record, because nothing has started. A line holding only ""
            // does end one, with a single empty field, because the opening quote set fieldStarted.
            if (fieldStarted || !field.empty() || !record.empty())
                endRecord();
            // CR LF is consumed as one line end, so it does not also produce an empty record.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            field += c;
            fieldStarted = true;
        }
        ++i;
    }
    if (quoted)
        return core::Error("a quoted field does not end");
    // Closes a last record that has no line end after it.
    if (fieldStarted || !field.empty() || !record.empty())
        endRecord();
    return records;
}

core::Result<std::vector<models::ScheduledTaskEntry>> ParseScheduledTasksCsv(std::string_view output) {
    auto records = ParseCsvRecords(output);
    if (!records)
        return core::Error::Wrap("failed parsing schtasks CSV", records.error());
    std::vector<models::ScheduledTaskEntry> tasks;
    std::set<std::string> seen;
    bool header = false;
    for (std::vector<std::string> const& record : *records) {
        if (IsHeader(record)) {
            header = true;
            continue;
        }
        // The shortest record that has every column read below, up to column 12.
        if (record.size() < 12)
            continue;
        std::string path = Field(record, 2);
        if (!path.starts_with('\\') || path == "\\")
            continue;
        // Repeated lines for the same task, one per trigger, are dropped by case-insensitive path.
        // The first record seen fills the entry.
        if (!seen.insert(core::AsciiLower(path)).second)
            continue;
        models::ScheduledTaskEntry task;
        task.taskName = core::winpath::Base(path);
        task.status = Field(record, 4);
        task.author = Field(record, 8);
        task.action = Field(record, 9);
        task.description = Field(record, 11);
        std::string const state = Field(record, 12);
        // A task counts as disabled when either its status column or column 12 says "Disabled", in
        // any case.
        task.isEnabled = !core::winpath::EqualFold(task.status, "Disabled") &&
                         !core::winpath::EqualFold(state, "Disabled");
        // The folder is derived from the path itself, so the Microsoft test sees the task's parent
        // folder as well as its path.
        TaskCategory const category = CategorizeScheduledTask(path, task.action, FolderOf(path));
        task.category = std::string(category.category);
        task.impact = std::string(category.impact);
        task.isSafeToToggle = category.safeToToggle;
        task.taskPath = std::move(path);
        tasks.push_back(std::move(task));
    }
    // Without any header the output is accepted only when it carries the tool's "no tasks" INFO
    // line; any other output fails.
    if (!header) {
        if (output.find(kNoTasksInfo) != std::string_view::npos)
            return tasks;
        return core::Error("failed parsing schtasks CSV: the output holds no header line");
    }
    // The sort is stable, so tasks with the same rank and the same lower-cased name keep their
    // listing order.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](models::ScheduledTaskEntry const& a, models::ScheduledTaskEntry const& b) {
                         int const ga = GroupOf(a.category);
                         int const gb = GroupOf(b.category);
                         if (ga != gb)
                             return ga < gb;
                         return core::AsciiLower(a.taskName) < core::AsciiLower(b.taskName);
                     });
    return tasks;
}

core::Result<std::string> CleanTaskPath(std::string_view taskPath) {
    core::Error const invalid("invalid task path");
    // Quotes and control characters are rejected before cleaning, so they never reach the tool's
    // arguments; the 1024 limit bounds the work.
    if (taskPath.empty() || taskPath.size() > 1024)
        return invalid;
    for (char const c : taskPath) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '"')
            return invalid;
    }
    std::string const cleaned = core::winpath::Clean(taskPath);
    // After cleaning, the path must start with exactly one backslash and hold more than the bare
    // root. A second leading backslash or a drive such as "C:\x" is rejected.
    if (cleaned.size() < 2 || cleaned[0] != '\\' || cleaned[1] == '\\' ||
        !core::winpath::VolumeName(cleaned).empty())
        return invalid;
    return cleaned;
}

core::Result<std::vector<models::ScheduledTaskEntry>> ScheduledTasks::QueryScheduledTasks() {
    auto run = sysproc::HiddenCmdContext(m_platform.runner, {}, m_timeout,
                                         sysproc::SystemTool(m_platform.environment, "schtasks.exe"),
                                         {"/query", "/fo", "CSV", "/v"})
                   .StdoutOnly()
                   .Run();
    if (!run)
        return core::Error::Wrap("failed executing schtasks query", run.error());
    // Run failures are wrapped here. Parse errors, including a missing header, pass through
    // unchanged.
    return ParseScheduledTasksCsv(run->output);
}

core::Result<void> ScheduledTasks::SetScheduledTaskState(std::string const& taskPath, bool enable) {
    auto cleaned = CleanTaskPath(taskPath);
    if (!cleaned)
        return std::move(cleaned).error();
    // The action is passed empty, so only the Microsoft path or folder test can make a task
    // unsafe. Every other category is toggleable.
    if (!CategorizeScheduledTask(*cleaned, "", FolderOf(*cleaned)).safeToToggle)
        return core::Error("Microsoft system tasks are protected");
    std::string const flag = enable ? "/ENABLE" : "/DISABLE";
    auto run = sysproc::HiddenCmdContext(m_platform.runner, {}, m_timeout,
                                         sysproc::SystemTool(m_platform.environment, "schtasks.exe"),
                                         {"/Change", "/TN", *cleaned, flag})
                   .Run();
    // The message names the path as the caller sent it, while the tool was handed the cleaned one.
    if (!run)
        return core::Error("schtasks " + flag + " failed for " + taskPath + ": " + run.error().Message());
    return core::Ok();
}

} // namespace startup
