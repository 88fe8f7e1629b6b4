// HiddenCmd and HiddenCmdContext: every Windows tool starts with its window hidden, without a console of its
// own, by absolute path, with arguments quoted by the Windows rules and never through a command shell.
#pragma once

#include "core/result.h"
#include "platform/commands.h"
#include "platform/environment.h"

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace sysproc {

// A prepared command; the caller runs it as it needs. Not thread-safe; each run is independent.
class HiddenCommand {
public:
    HiddenCommand(platform::IProcessRunner& runner, platform::Command command, std::stop_token stop);

    // Called on the runner's reader thread with each chunk of output as it arrives.
    HiddenCommand& OnOutput(std::function<void(std::string_view chunk)> onOutput);
    HiddenCommand& StdoutOnly();
    HiddenCommand& WorkingDirectory(std::string directory);

    // Runs the tool and waits for it. A tool that could not start, was killed at its time-out or on a stop
    // request, or exited with a non-zero code is an error: its trimmed output first, then the run error in
    // parentheses ("ERROR: Access is denied. (exit status 1)").
    core::Result<platform::RunResult> Run() const;
    // Runs the tool and returns the run as it ended, whatever the exit code; only a start failure, a
    // time-out or a stop request is an error. For tools whose exit code the caller reads itself.
    core::Result<platform::RunResult> RunAnyExit() const;

    platform::Command const& Command() const { return m_command; }

private:
    platform::IProcessRunner& m_runner;
    platform::Command m_command;
    std::stop_token m_stop;
};

// A command with no time-out that nothing can cancel.
HiddenCommand HiddenCmd(platform::IProcessRunner& runner, std::string program,
                        std::vector<std::string> arguments);

// A command bound to a stop request and a time-out (0: none): when either fires while the tool runs, the
// tool and every process it started are killed.
HiddenCommand HiddenCmdContext(platform::IProcessRunner& runner, std::stop_token stop,
                               std::chrono::milliseconds timeout, std::string program,
                               std::vector<std::string> arguments);

// The absolute path of a tool in the system folder, such as SystemTool(env, "reg.exe") ->
// C:\Windows\System32\reg.exe. Tools are never started by bare name: Windows would look in the program's
// own folder and the working folder first.
std::string SystemTool(platform::IEnvironment& environment, std::string_view fileName);
// C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe
std::string PowerShellPath(platform::IEnvironment& environment);

} // namespace sysproc
