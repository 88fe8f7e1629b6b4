// The simulated PC's tool emulators, each answering with the real tool's output format and exit codes.
#pragma once

#include "platform/sim/runner.h"

namespace platform::sim {

// reg.exe: "add <key> /v <name> /t REG_SZ /d <data> /f" and "delete <key> /v <name> /f" (also /ve for the
// default value, and REG_EXPAND_SZ and REG_DWORD for add), on the PC's registry with the user's rights.
std::int64_t RegTool(ToolIo& io);
// kelmira-echo-args, the runner tests' helper: prints each argument it received on a line of its own, as
// "[<argument>]\n". The variable KEL_STDERR, when set, is first written to standard error with a line
// break; KEL_EXIT, when set, is the exit code.
std::int64_t EchoArgsTool(ToolIo& io);
// kelmira-sleep, the runner tests' helper: it and the child copy it starts appear in the process table
// until the run is killed, which removes both (only the first with StopScope::StartedProcessOnly); with
// "--pids" each prints "pid <n>\n" first.
std::int64_t SleepTool(ToolIo& io);

// Registers every emulator above, powershell (platform/sim/powershell.h), sc and schtasks
// (platform/sim/service_tools.h) and winget (platform/sim/winget.h).
void AddStandardTools(SimProcessRunner& runner);

} // namespace platform::sim
