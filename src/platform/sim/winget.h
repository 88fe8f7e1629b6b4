// The simulated PC's Windows Package Manager (winget.exe), answering from and onto the PC's installed
// applications (their Uninstall entries) and its pins, in the real tool's formats: tables padded by
// display width with "---" rules and CR LF line ends, names and ids too wide for their column cut with
// "…", a spinner drawn with backspaces and progress bars redrawn after carriage returns with escape
// sequences, and the tool's exit codes.
#pragma once

#include "platform/sim/runner.h"

namespace platform::sim {

// The five command forms:
//   pin list
//   pin add|remove --id <id> --exact
//   upgrade [--source winget] [--include-pinned]      the update list (two tables and their footers)
//   upgrade --id <id> --exact [--source winget] [--silent]   one update, which rewrites DisplayVersion
//   list --id <id> --exact [--source winget]
// each with --disable-interactivity. Exit codes: 0x8A15002B no newer version, 0x8A150014 no installed
// package, 0x8A150002 an argument it does not know, else the package's own upgradeExitCode. Fail: the
// source cannot be read (0x8A15000F); Garbled: the answers of a German Windows.
std::int64_t WingetTool(ToolIo& io);

} // namespace platform::sim
