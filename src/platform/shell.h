// The Windows shell's default handlers and elevation prompt.
#pragma once

#include "platform/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Every method may be called from any thread.
class IShell {
public:
    virtual ~IShell() = default;

    // Opens a web address or a settings page ("ms-settings:", "windowsdefender:") with the handler Windows
    // has registered for it (ShellExecuteExW, verb "open"). No handler for the scheme: 31.
    virtual Result<void> OpenDefault(std::string_view target) = 0;
    // Starts `program` elevated through the consent prompt (ShellExecuteExW, verb "runas") without waiting
    // for it. The user declining the prompt: 1223.
    virtual Result<void> RunElevated(WinPath const& program, std::vector<std::string> const& arguments) = 0;
};

} // namespace platform
