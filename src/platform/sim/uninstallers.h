// What the simulated PC's uninstallers do when they are started: Windows Installer (msiexec /x {code})
// and the vendors' own uninstall programs remove the application's Uninstall entry at once, as if the user
// had followed every prompt and accepted elevation, and leave its data folders behind, as real ones do.
#pragma once

#include "platform/sim/runner.h"

#include <string>
#include <vector>

namespace platform::sim {

// Called for every detached start. Acts when the start is msiexec removing a listed product, or a
// program that an Uninstall entry names as its uninstaller (with the same arguments as its normal or
// quiet uninstall command); returns true when an entry was removed.
bool RunUninstaller(ToolServices& services, WinPath const& program,
                    std::vector<std::string> const& arguments);

} // namespace platform::sim
