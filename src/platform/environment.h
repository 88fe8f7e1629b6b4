// Environment variables, known folders and facts about the running program.
#pragma once

#include "platform/types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class KnownFolder {
    Documents,
    Desktop,
    Downloads,
    SavedGames,
    Fonts,
    LocalAppData,
    RoamingAppData,
    ProgramData,
    Profile,
};

class IEnvironment {
public:
    virtual ~IEnvironment() = default;

    // The variable's value; nullopt when it is unset or empty, so callers apply their fallback either way.
    virtual std::optional<std::string> Get(std::string_view name) = 0;
    // Sets the variable for this process; nullopt removes it. Used by start-up code and tests.
    virtual Result<void> Set(std::string_view name, std::optional<std::string_view> value) = 0;
    // The folder's full path (SHGetKnownFolderPath). Missing: 2.
    virtual Result<WinPath> KnownFolderPath(KnownFolder folder) = 0;
    // Full path of the running executable.
    virtual Result<WinPath> ExecutablePath() = 0;
    // The Windows folder (C:\Windows) and its System32 folder.
    virtual WinPath WindowsDirectory() = 0;
    virtual WinPath SystemDirectory() = 0;
    // Replaces %NAME% references with the variables' values; unknown references stay as written, as
    // ExpandEnvironmentStringsW does.
    virtual std::string Expand(std::string_view text) = 0;
    // Splits a command line by the CommandLineToArgvW rules.
    virtual Result<std::vector<std::string>> SplitCommandLine(std::string_view commandLine) = 0;
    virtual std::uint32_t CurrentPid() = 0;
};

} // namespace platform
