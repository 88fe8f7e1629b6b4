// The Win32 environment: process variables, known folders through the shell, the executable's own path and
// the Windows folders.
#pragma once

#include "platform/environment.h"

namespace platform::win32 {

// Stateless; every method may be called from any thread (the variable block has its own lock).
class Win32Environment final : public IEnvironment {
public:
    std::optional<std::string> Get(std::string_view name) override;
    Result<void> Set(std::string_view name, std::optional<std::string_view> value) override;
    Result<WinPath> KnownFolderPath(KnownFolder folder) override;
    Result<WinPath> ExecutablePath() override;
    WinPath WindowsDirectory() override;
    WinPath SystemDirectory() override;
    std::string Expand(std::string_view text) override;
    Result<std::vector<std::string>> SplitCommandLine(std::string_view commandLine) override;
    std::uint32_t CurrentPid() override;
};

} // namespace platform::win32
