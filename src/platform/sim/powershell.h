// powershell.exe of the simulated PC: "-NoProfile -NonInteractive -Command <script>", where the script must
// be one the program runs. Each known script is a template shared with the production code; the emulator
// matches a started script against it, takes out the values the program filled in, and answers from the
// PC's state in the output format of Windows PowerShell 5.1. New scripts are new rows of one table.
#pragma once

#include "core/json.h"
#include "platform/sim/runner.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sim {

// The values a template's placeholders stood for, by name ("START").
using ScriptValues = std::map<std::string, std::string, std::less<>>;

// Matches `script` against `scriptTemplate`, where %NAME% (capital letters and underscores) stands for a
// non-empty run of letters, digits and ":.+-," and everything else must be equal. Nothing when the script
// is not an instance of the template.
std::optional<ScriptValues> MatchScript(std::string_view scriptTemplate, std::string_view script);

enum class PsJsonLayout {
    Compressed, // ConvertTo-Json -Compress
    Indented,   // ConvertTo-Json: four spaces per level, two after each colon, nested values aligned after
                // their key, CR LF line ends
};

// What Windows PowerShell 5.1's ConvertTo-Json prints for `value`, without the line break that follows it:
// keys in order; ' < > & and control characters as \u00xx escapes; other text unescaped. A text that is
// exactly "/Date(<ms>)/" stands for a DateTime and prints as "\/Date(<ms>)\/".
std::string PsConvertToJson(core::Json const& value, PsJsonLayout layout);
// What a pipeline hands ConvertTo-Json: null for no object, the object itself for one, an array for more.
core::Json PsPipeline(std::vector<core::Json> objects);
// A DateTime for PsConvertToJson: "/Date(<milliseconds since 1970>)/".
std::string PsDateTime(std::int64_t unixNanos);
// Every character beyond ASCII as a \uXXXX escape of its UTF-16 units, as the program's scripts do
// before printing, so the output survives the console code page.
std::string PsAsciiEscape(std::string_view json);
// A terminating error as powershell.exe prints it on standard error.
std::string PsErrorRecord(std::string_view message, std::string_view categoryInfo,
                          std::string_view fullyQualifiedErrorId);

struct PowerShellScript {
    // Its own mode is Tool("powershell.<name>", mode). It replaces the tool's mode whenever the emulator
    // runs at all, that is unless the tool itself hangs, is a stub or is missing.
    std::string_view name;
    std::string_view scriptTemplate;
    // Runs a matched script in `mode` (Ok, Fail or Garbled; Hang and Stub are handled before) and returns
    // the exit code.
    std::int64_t (*run)(ToolIo& io, ScriptValues const& values, ToolMode mode);
};

// The scripts the emulator knows.
std::span<PowerShellScript const> PowerShellScripts();

// The emulator. An unknown script, or arguments other than the switches the program passes, fail with
// exit 1 and a PowerShell error on standard error.
std::int64_t PowerShellTool(ToolIo& io);

// The event evidence script: from the PC's event logs, System ids 4101 and 41, Application ids 1002 and
// 1000, and System events of Microsoft-Windows-WHEA-Logger, each inside the window and capped by its own
// limit (newest first), then all newest first as one compressed array ([] when none). Fail: the event log
// service is unreachable (exit 1); Garbled: the output cut off halfway.
std::int64_t EventWindowScript(ToolIo& io, ScriptValues const& values, ToolMode mode);

} // namespace platform::sim
