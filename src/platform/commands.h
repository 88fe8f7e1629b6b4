// Starting Windows tools: hidden, without a console, arguments quoted by the Windows rules and never
// through a shell, and killed with their children when a time-out or a stop request fires.
#pragma once

#include "platform/types.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class OutputMode {
    Combined,   // standard output and standard error read as one buffer
    StdoutOnly, // standard error is discarded
};

// What a time-out or a stop request ends.
enum class StopScope {
    ProcessTree,        // the started program and every process it started, even after it exited
    StartedProcessOnly, // the started program alone: what it started (an installer, or the program an
                        // installer relaunched) lives on, and is never ended when the program exits
};

struct Command {
    WinPath program; // absolute path of the executable; a bare name is refused with 2
    std::vector<std::string> arguments;
    std::chrono::milliseconds timeout{0}; // 0: none
    OutputMode outputMode = OutputMode::Combined;
    // Called on the runner's reader thread with each chunk of output as it arrives.
    std::function<void(std::string_view chunk)> onOutput;
    WinPath workingDirectory; // empty: the runner's default (the system folder)
    StopScope stopScope = StopScope::ProcessTree;
};

struct RunResult {
    std::int64_t exitCode = -1; // -1 when the tool was killed before it exited
    std::string output;         // raw bytes as the tool wrote them
    bool timedOut = false;
    bool cancelled = false;
};

enum class Visibility {
    Hidden,
    Shown,
};

// Every method may be called from any thread; each run is independent.
class IProcessRunner {
public:
    virtual ~IProcessRunner() = default;

    // Starts the tool and waits for it. A program that cannot be found: 2 or 3. When the time-out passes
    // or `stop` is requested, the tool and every process it started (only the tool, with
    // StopScope::StartedProcessOnly) are killed and the result says so (timedOut or cancelled). A non-zero
    // exit code is not an error at this level.
    virtual Result<RunResult> Run(Command const& command, std::stop_token stop) = 0;
    // Starts a program and does not wait (Explorer, uninstallers, games). Returns its process id.
    virtual Result<std::uint32_t> StartDetached(WinPath const& program,
                                                std::vector<std::string> const& arguments,
                                                Visibility visibility, WinPath const& workingDirectory) = 0;
    // Looks a bare tool name up in the system folders and PATH, never in the working folder. Missing: 2.
    virtual Result<WinPath> FindOnPath(std::string_view name) = 0;
};

} // namespace platform
