// The startup area's readers of tool output, on any bytes: schtasks' verbose CSV, the PowerShell service
// query's JSON, the saved service originals and sc.exe's answers. None may crash, hang or read out of
// bounds; a listing that parses yields only tasks whose path starts with a backslash.
#include "core/json.h"
#include "startup/services.h"
#include "startup/tasks.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    if (auto tasks = startup::ParseScheduledTasksCsv(text)) {
        for (auto const& task : *tasks) {
            if (task.taskPath.empty() || task.taskPath[0] != '\\')
                std::abort();
        }
    }
    (void)startup::ParseServiceQuery(text);
    if (auto json = core::ParseJson(text))
        (void)startup::ParseServiceOriginals(*json);
    (void)startup::ScAnswerCountsAsDone(text, true);
    (void)startup::ScAnswerCountsAsDone(text, false);
    (void)startup::CleanTaskPath(text);
    return 0;
}
