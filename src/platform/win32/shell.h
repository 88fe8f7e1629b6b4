// The Windows shell's default handlers and the elevation prompt, through ShellExecuteExW.
#pragma once

#include "platform/shell.h"

namespace platform::win32 {

class Win32Shell : public IShell {
public:
    Result<void> OpenDefault(std::string_view target) override;
    Result<void> RunElevated(WinPath const& program, std::vector<std::string> const& arguments) override;
};

} // namespace platform::win32
