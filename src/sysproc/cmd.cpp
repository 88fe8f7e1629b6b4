#include "sysproc/cmd.h"

#include "core/winpath.h"

namespace sysproc {
namespace {

std::string Seconds(std::chrono::milliseconds duration) {
    auto const whole = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    if (std::chrono::milliseconds(std::chrono::seconds(whole)) == duration)
        return std::to_string(whole) + (whole == 1 ? " second" : " seconds");
    return std::to_string(duration.count()) + " ms";
}

} // namespace

HiddenCommand::HiddenCommand(platform::IProcessRunner& runner, platform::Command command,
                             std::stop_token stop)
    : m_runner(runner)
    , m_command(std::move(command))
    , m_stop(std::move(stop)) {}

HiddenCommand& HiddenCommand::OnOutput(std::function<void(std::string_view chunk)> onOutput) {
    m_command.onOutput = std::move(onOutput);
    return *this;
}

HiddenCommand& HiddenCommand::StdoutOnly() {
    m_command.outputMode = platform::OutputMode::StdoutOnly;
    return *this;
}

HiddenCommand& HiddenCommand::WorkingDirectory(std::string directory) {
    m_command.workingDirectory = std::move(directory);
    return *this;
}

core::Result<platform::RunResult> HiddenCommand::RunAnyExit() const {
    std::string const tool = core::winpath::Base(m_command.program);
    auto run = m_runner.Run(m_command, m_stop);
    if (!run)
        return platform::ToError("start " + tool, run.error());
    if (run->timedOut)
        return core::Error::FromToolRun(
            run->output,
            core::Error(tool + " timed out after " + Seconds(m_command.timeout) + " and was stopped"));
    if (run->cancelled)
        return core::Error::FromToolRun(run->output, core::Error(tool + " was cancelled"));
    return std::move(*run);
}

core::Result<platform::RunResult> HiddenCommand::Run() const {
    auto run = RunAnyExit();
    if (!run)
        return run;
    if (run->exitCode != 0)
        return core::Error::FromToolRun(run->output,
                                        core::Error("exit status " + std::to_string(run->exitCode)));
    return run;
}

HiddenCommand HiddenCmd(platform::IProcessRunner& runner, std::string program,
                        std::vector<std::string> arguments) {
    platform::Command command;
    command.program = std::move(program);
    command.arguments = std::move(arguments);
    return HiddenCommand(runner, std::move(command), std::stop_token{});
}

HiddenCommand HiddenCmdContext(platform::IProcessRunner& runner, std::stop_token stop,
                               std::chrono::milliseconds timeout, std::string program,
                               std::vector<std::string> arguments) {
    platform::Command command;
    command.program = std::move(program);
    command.arguments = std::move(arguments);
    command.timeout = timeout;
    return HiddenCommand(runner, std::move(command), std::move(stop));
}

std::string SystemTool(platform::IEnvironment& environment, std::string_view fileName) {
    return core::winpath::Join(environment.SystemDirectory(), fileName);
}

std::string PowerShellPath(platform::IEnvironment& environment) {
    return core::winpath::Join(environment.SystemDirectory(), R"(WindowsPowerShell\v1.0\powershell.exe)");
}

} // namespace sysproc
