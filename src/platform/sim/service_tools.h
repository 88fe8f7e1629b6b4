// The simulated PC's service and task tools: sc.exe and schtasks.exe, answering from and onto the PC's
// services (their registry keys and the running set) and scheduled tasks in the real tools' formats.
#pragma once

#include "platform/sim/powershell.h"
#include "platform/sim/runner.h"

namespace platform::sim {

// sc.exe "config <name> start= auto|demand|disabled|delayed-auto", "start <name>", "stop <name>". Exit codes
// are the Win32 error numbers sc.exe returns: 1060 unknown service, 5 without elevation, 1056 start of a
// running service, 1062 stop of a stopped one, 1058 start of a disabled one. Fail: the service control
// manager cannot be reached (1722); Garbled: the answers of a Chinese Windows, whose error codes stay.
std::int64_t ScTool(ToolIo& io);
// schtasks.exe "/query /fo CSV /v" (the header repeated per folder, one row per trigger, CR LF) and
// "/Change /TN <path> /ENABLE|/DISABLE" ("ERROR: Access is denied." for tasks under \Microsoft\ without
// elevation). Fail: the Task Scheduler service is unreachable; Garbled: the listing cut off halfway.
std::int64_t SchtasksTool(ToolIo& io);

// The curated service query (toolscripts/service_query.h): Get-Service's objects as ConvertTo-Json prints
// them, one object for one service, nothing for none, escaped to ASCII. Fail: the service control manager
// cannot be opened; Garbled: the output cut off halfway.
std::int64_t ServiceQueryScript(ToolIo& io, ScriptValues const& values, ToolMode mode);

} // namespace platform::sim
