// Opening an application's own registered uninstaller, narrowly: the vendor's command line is parsed and
// checked, Windows Installer commands are rewritten to the system's msiexec.exe in remove mode (any other
// Windows Installer mode is refused, so the button can never repair, patch or install), shells and script
// hosts are refused by what the program really is, and only an absolute path to an existing .exe starts.
// Nothing waits for the uninstaller. Stateless; any thread.
#pragma once

#include "core/result.h"
#include "platform/platform.h"

#include <string>
#include <string_view>
#include <vector>

namespace baseline {

inline constexpr std::string_view kInvalidUninstaller = "invalid registered uninstaller";
inline constexpr std::string_view kUnsupportedUninstaller =
    "use Windows Installed apps for this unsupported uninstall command";
inline constexpr std::string_view kShellUninstaller =
    "shell-based uninstallers must be opened through Windows Installed apps";
inline constexpr std::string_view kUninstallerUnavailable =
    "registered uninstaller executable is unavailable";

struct VendorCommand {
    std::string program; // absolute; for a vendor program its canonical path (long names, links followed)
    std::vector<std::string> arguments;

    friend bool operator==(VendorCommand const&, VendorCommand const&) = default;
};

// The validated and rewritten command. Environment references are expanded and the line is split by the
// Windows rules. msiexec (by any path) becomes <system folder>\msiexec.exe and must carry exactly one
// uninstall of a product code ("/x" or "/i", with "/" or "-", any case, the code attached or as the next
// argument; "/i" becomes "/x"), beside nothing but quiet, restart and logging options and property
// assignments. Any other program must be an absolute local path to a .exe that is not a shell or script
// host, judged by its canonical form too, so a short name or a link cannot pass for something else.
core::Result<VendorCommand> ParseVendorCommand(platform::Platform& platform, std::string_view command);

// Parses, checks that the program exists as a file, and starts it with its own window without waiting.
core::Result<void> LaunchVendorUninstaller(platform::Platform& platform, std::string_view command);

} // namespace baseline
