// The Win32 process runner: starts tools hidden, with their output on a pipe, inside a job object that
// kills them and everything they started on time-out, on a stop request, and when the run ends.
#pragma once

#include "platform/commands.h"

#include <atomic>
#include <cstdint>

namespace platform::win32 {

// Every method may be called from any thread; runs share nothing but a counter for pipe names.
class Win32ProcessRunner final : public IProcessRunner {
public:
    // Waits for the tool. Everything the tool started ends with it: processes it leaves running are
    // killed when it exits (they could otherwise hold its output open forever). onOutput is called on a
    // reader thread of this run, never after Run returns.
    Result<RunResult> Run(Command const& command, std::stop_token stop) override;
    // No job and no pipes: the program outlives this one. An empty working folder means the program's
    // own folder, where games and uninstallers expect to start.
    Result<std::uint32_t> StartDetached(WinPath const& program, std::vector<std::string> const& arguments,
                                        Visibility visibility, WinPath const& workingDirectory) override;
    // Looks in System32, the Windows folder and the absolute PATH entries, in that order, for `name` and
    // then `name.exe`. Never the working folder, never relative PATH entries.
    Result<WinPath> FindOnPath(std::string_view name) override;

private:
    std::atomic<std::uint64_t> m_pipeSerial{0}; // tells apart the pipes of concurrent runs
};

} // namespace platform::win32
