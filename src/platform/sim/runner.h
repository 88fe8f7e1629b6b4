// IProcessRunner of the simulated PC: every start is answered in-process by a tool emulator that reads and
// writes the PC's state, so a change made through a tool shows in the next query. Emulators are chosen by
// the program's base name in lower case without ".exe" ("C:\Windows\System32\REG.EXE" -> "reg") and see
// the argument vector exactly as the started program would: the runner joins it into one command line by
// the Windows quoting rules and splits it again by CommandLineToArgvW's. Every start is logged for tests.
// Thread-safe; each run is independent.
#pragma once

#include "platform/clock.h"
#include "platform/commands.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/sim/pc.h"

#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace platform::sim {

// One start, as the program asked for it.
struct ToolCall {
    WinPath program;
    std::string tool; // the emulator key
    std::vector<std::string> arguments;
    bool detached = false;

    friend bool operator==(ToolCall const&, ToolCall const&) = default;
};

// The simulated PC as an emulator sees it.
struct ToolServices {
    Pc& pc;
    IClock& clock;
    IEnvironment& environment;
    IFileSystem& files;
    IRegistry& registry;
    IProcessApi& processes;
};

// One run of an emulator: its arguments, its output streams and its stop signal. Used on the thread that
// called Run.
class ToolIo {
public:
    ToolIo(ToolServices& services, WinPath program, std::vector<std::string> arguments, ToolMode mode,
           OutputMode outputMode, std::function<void(std::string_view)> const& onOutput, std::stop_token stop,
           StopScope stopScope = StopScope::ProcessTree);

    // The program as the caller named it.
    WinPath const& Program() const { return m_program; }

    // The arguments after the program name, as the program's CommandLineToArgvW split them.
    std::vector<std::string> const& Arguments() const { return m_arguments; }
    // Ok for a normal run; Fail and Garbled ask the emulator for its failure or its mangled output.
    ToolMode Mode() const { return m_mode; }
    ToolServices& Services() { return m_services; }
    // Fires when the run's time-out passes or the caller asks it to stop; a long emulator must honour it.
    std::stop_token StopToken() const { return m_stop; }
    // What the stop ends: an emulator that starts processes of its own removes them too only for
    // ProcessTree, and leaves them running otherwise.
    StopScope Scope() const { return m_stopScope; }

    // Standard output and standard error (dropped when the caller reads standard output only).
    void Out(std::string_view text);
    void Err(std::string_view text);
    // Blocks until the run is stopped, like a tool that hangs until it is killed.
    void WaitUntilStopped();

    std::string TakeOutput() { return std::move(m_output); }

private:
    void Emit(std::string_view text);

    ToolServices& m_services;
    WinPath m_program;
    std::vector<std::string> m_arguments;
    ToolMode m_mode;
    OutputMode m_outputMode;
    std::function<void(std::string_view)> const& m_onOutput;
    std::stop_token m_stop;
    StopScope m_stopScope;
    std::string m_output;
};

// Returns the tool's exit code.
using ToolEmulator = std::function<std::int64_t(ToolIo& io)>;

class SimProcessRunner final : public IProcessRunner {
public:
    explicit SimProcessRunner(ToolServices services)
        : m_services(services) {}

    // Adds or replaces the emulator for a tool key such as "reg". Tests register their own tools here.
    void AddTool(std::string_view tool, ToolEmulator emulator);
    // Every start so far, in order, failed ones included.
    std::vector<ToolCall> Calls() const;
    void ClearCalls();

    // "reg" for "C:\Windows\System32\REG.EXE" or "reg.exe".
    static std::string ToolKey(std::string_view program);

    // A program without an emulator that exists as a file runs, prints nothing and exits 0; one that
    // does not exist gives 2 or 3, as does a tool whose mode is Missing. The working folder must exist
    // (267 otherwise).
    Result<RunResult> Run(Command const& command, std::stop_token stop) override;
    // Logs the start and adds the program to the process table, as a child of this process. An uninstaller
    // (platform/sim/uninstallers.h) removes its application's Uninstall entry and exits at once.
    Result<std::uint32_t> StartDetached(WinPath const& program, std::vector<std::string> const& arguments,
                                        Visibility visibility, WinPath const& workingDirectory) override;
    // Searches the system folder, the Windows folder and each absolute PATH entry; adds ".exe" to a name
    // without an extension.
    Result<WinPath> FindOnPath(std::string_view name) override;

private:
    ToolMode ModeOf(std::string const& tool) const;
    ToolEmulator EmulatorOf(std::string const& tool) const;
    // Checks that the program can start: 2 or 3 when it is missing, 5 for a folder.
    Result<ToolEmulator> Resolve(WinPath const& program, std::string const& tool);

    ToolServices m_services;
    mutable std::mutex m_mutex; // guards m_tools and m_calls
    std::map<std::string, ToolEmulator> m_tools;
    std::vector<ToolCall> m_calls;
};

} // namespace platform::sim
