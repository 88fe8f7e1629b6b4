/*
 * Answers the simulated PC's process starts in-process. Run and StartDetached first log the call
 * under the mutex, so even a rejected start shows in Calls. They then ask Resolve whether the
 * program can start, and then check the working folder. Run drives the emulator on the calling
 * thread through a ToolIo. The ToolIo's stop token fires on the caller's stop or on an optional
 * time-out timer. StartDetached only adds a row to the PC's process table, or lets an uninstaller
 * run. FindOnPath resolves a name the way a search of the system folder, the Windows folder and
 * PATH would.
 */
#include "platform/sim/runner.h"

#include "core/quote.h"
#include "core/text.h"
#include "core/winpath.h"
#include "platform/sim/host.h"
#include "platform/sim/uninstallers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace platform::sim {
namespace {

// Both must hold: the path is absolute, and its volume name, such as "C:", has at least two
// characters.
bool IsDrivePath(std::string_view path) {
    return core::winpath::IsAbs(path) && core::winpath::VolumeName(path).size() >= 2;
}

} // namespace

// m_onOutput binds to the caller's callback by reference, so that callback must outlive this
// object; Run's command parameter stays alive for the whole run.
ToolIo::ToolIo(ToolServices& services, WinPath program, std::vector<std::string> arguments, ToolMode mode,
               OutputMode outputMode, std::function<void(std::string_view)> const& onOutput,
               std::stop_token stop, StopScope stopScope)
    : m_services(services)
    , m_program(std::move(program))
    , m_arguments(std::move(arguments))
    , m_mode(mode)
    , m_outputMode(outputMode)
    , m_onOutput(onOutput)
    , m_stop(std::move(stop))
    , m_stopScope(stopScope) {}

// Empty text is dropped before both the buffer and the callback, so onOutput never sees an empty
// chunk. Each chunk is appended to m_output, which TakeOutput later moves out, and is also passed
// live to onOutput.
void ToolIo::Emit(std::string_view text) {
    if (text.empty())
        return;
    m_output.append(text);
    if (m_onOutput)
        m_onOutput(text);
}

void ToolIo::Out(std::string_view text) {
    Emit(text);
}

// Standard error is kept only in Combined mode; otherwise it is neither buffered nor passed to
// onOutput.
void ToolIo::Err(std::string_view text) {
    if (m_outputMode == OutputMode::Combined)
        Emit(text);
}

// The predicate is always false, so the wait ends only when m_stop is requested. The mutex and
// condition variable are local because nothing else ever notifies them.
void ToolIo::WaitUntilStopped() {
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    wakeUp.wait(lock, m_stop, [] { return false; });
}

// Only a trailing ".exe" is removed after lowering: "tools\Sc.Exe" gives "sc", while "setup.msi"
// stays "setup.msi".
std::string SimProcessRunner::ToolKey(std::string_view program) {
    std::string name = core::AsciiLower(core::winpath::Base(program));
    if (name.ends_with(".exe"))
        name.resize(name.size() - 4);
    return name;
}

void SimProcessRunner::AddTool(std::string_view tool, ToolEmulator emulator) {
    std::lock_guard lock(m_mutex);
    // Keys are lowered so they match ToolKey's output; adding a key a second time replaces the
    // earlier emulator.
    m_tools[core::AsciiLower(tool)] = std::move(emulator);
}

std::vector<ToolCall> SimProcessRunner::Calls() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock, so the caller can read it while other runs keep
    // logging.
    return m_calls;
}

void SimProcessRunner::ClearCalls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

// A tool with no entry in the PC's toolModes runs as Ok; the key must already be in ToolKey's
// lower-case form.
ToolMode SimProcessRunner::ModeOf(std::string const& tool) const {
    return m_services.pc.Read([&](PcState const& state) {
        auto const found = state.toolModes.find(tool);
        return found == state.toolModes.end() ? ToolMode::Ok : found->second;
    });
}

// Returns a copy, so the emulator later runs without m_mutex held; an empty function means no
// emulator is registered.
ToolEmulator SimProcessRunner::EmulatorOf(std::string const& tool) const {
    std::lock_guard lock(m_mutex);
    auto const found = m_tools.find(tool);
    return found == m_tools.end() ? ToolEmulator{} : found->second;
}

// The checks run in a fixed order: absolute path, then Missing mode, then a registered emulator,
// then the file itself. A registered tool therefore needs no file on disk, but a relative
// "reg.exe" still fails with file-not-found even when "reg" is registered. An Lstat error is
// passed on unchanged.
Result<ToolEmulator> SimProcessRunner::Resolve(WinPath const& program, std::string const& tool) {
    // CreateProcessW is handed an absolute path; a bare name would be searched for in the working folder.
    if (!IsDrivePath(program))
        return MakeSysError(kErrorFileNotFound);
    if (ModeOf(tool) == ToolMode::Missing)
        return MakeSysError(kErrorFileNotFound);
    if (ToolEmulator emulator = EmulatorOf(tool))
        return emulator;
    auto info = m_services.files.Lstat(program);
    if (!info)
        return std::move(info).error();
    if (info->isDir)
        return MakeSysError(kErrorAccessDenied);
    // A program the sim knows nothing about does nothing and exits 0.
    return ToolEmulator([](ToolIo&) -> std::int64_t { return 0; });
}

Result<RunResult> SimProcessRunner::Run(Command const& command, std::stop_token stop) {
    std::string const tool = ToolKey(command.program);
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(ToolCall{command.program, tool, command.arguments, false});
    }
    auto emulator = Resolve(command.program, tool);
    if (!emulator)
        return std::move(emulator).error();
    if (!command.workingDirectory.empty()) {
        auto folder = m_services.files.Lstat(command.workingDirectory);
        if (!folder || !folder->isDir)
            return MakeSysError(kErrorDirectory);
    }
    // A stop requested before the start returns cancelled, with exit code 0 and no output, without
    // calling the emulator.
    RunResult result;
    if (stop.stop_requested()) {
        result.cancelled = true;
        return result;
    }

    // The tool's stop signal fires on the caller's stop request or when the time-out passes.
    std::stop_source runStop;
    // These flags are atomic because the stop callback and the timer thread write them from other
    // threads.
    std::atomic<bool> timedOut{false};
    std::atomic<bool> cancelled{false};
    // The callback stays registered until Run returns, so a caller's stop during the emulator run
    // reaches runStop.
    std::stop_callback const onCallerStop(stop, [&] {
        cancelled = true;
        runStop.request_stop();
    });
    std::jthread timer;
    // A zero or negative timeout means no time limit and no timer thread.
    if (command.timeout.count() > 0) {
        auto const deadline = std::chrono::steady_clock::now() + command.timeout;
        // The timer captures runStop and timedOut by reference; it is joined below, before either
        // goes out of scope.
        timer = std::jthread([&runStop, &timedOut, deadline](std::stop_token timerStop) {
            std::mutex mutex;
            std::condition_variable_any wakeUp;
            std::unique_lock lock(mutex);
            wakeUp.wait_until(lock, timerStop, deadline, [] { return false; });
            // If timerStop was requested, the run finished before the deadline, and that must not
            // count as a time-out.
            if (!timerStop.stop_requested()) {
                timedOut = true;
                runStop.request_stop();
            }
        });
    }

    // What the started program's CommandLineToArgvW gives it, minus its own name.
    std::vector<std::string> arguments =
        core::SplitCommandLine(core::BuildCommandLine(command.program, command.arguments));
    // The first split element is the program's own name.
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    // Hang waits for runStop without calling the emulator, and Stub skips the emulator and exits
    // 0. Every other mode calls the emulator, which reads the mode through io.Mode().
    ToolMode const mode = ModeOf(tool);
    ToolIo io(m_services, command.program, std::move(arguments), mode, command.outputMode, command.onOutput,
              runStop.get_token(), command.stopScope);
    std::int64_t exitCode = 0;
    if (mode == ToolMode::Hang)
        io.WaitUntilStopped();
    else if (mode != ToolMode::Stub)
        exitCode = (*emulator)(io);

    // Stopping and joining the timer before reading the flags makes timedOut final.
    if (timer.joinable()) {
        timer.request_stop();
        timer.join();
    }
    result.output = io.TakeOutput();
    if (runStop.stop_requested()) {
        // Killed: the exit code is the runner's, not the tool's.
        result.exitCode = -1;
        result.timedOut = timedOut;
        // A time-out takes priority: if the deadline passed and the caller also stopped, only
        // timedOut is set.
        result.cancelled = !timedOut && cancelled;
    } else {
        result.exitCode = exitCode;
    }
    return result;
}

Result<std::uint32_t> SimProcessRunner::StartDetached(WinPath const& program,
                                                      std::vector<std::string> const& arguments,
                                                      Visibility /*visibility*/,
                                                      WinPath const& workingDirectory) {
    std::string const tool = ToolKey(program);
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(ToolCall{program, tool, arguments, true});
    }
    auto emulator = Resolve(program, tool);
    if (!emulator)
        return std::move(emulator).error();
    if (!workingDirectory.empty()) {
        auto folder = m_services.files.Lstat(workingDirectory);
        if (!folder || !folder->isDir)
            return MakeSysError(kErrorDirectory);
    }
    // The creation time is the clock's Unix nanoseconds converted to a FILETIME value.
    std::uint64_t const created = FileTimeFromUnixNanos(m_services.clock.NowUnixNanos());
    std::uint32_t pid = 0;
    // The pid is taken and advanced inside one Update, so two concurrent starts never receive the
    // same pid.
    auto added = m_services.pc.Update([&](PcState& state) {
        pid = state.nextPid;
        state.nextPid += 4; // Windows hands out multiples of four.
        SimProcess process;
        process.pid = pid;
        process.parentPid = state.ownPid;
        process.imagePath = program;
        process.sessionId = state.sessionId;
        process.creationTime = created;
        process.workingSetBytes = 8 * 1024 * 1024;
        state.processes.push_back(std::move(process));
    });
    // If the process table cannot be updated, the start fails with an I/O device error and no
    // uninstaller runs.
    if (!added)
        return MakeSysError(kErrorIoDevice);
    // An uninstaller does its work and exits: its entry goes, and so does its process.
    if (RunUninstaller(m_services, program, arguments)) {
        (void)m_services.pc.Update([&](PcState& state) {
            std::erase_if(state.processes, [&](SimProcess const& process) { return process.pid == pid; });
        });
    }
    return pid;
}

Result<WinPath> SimProcessRunner::FindOnPath(std::string_view name) {
    // An empty name is never resolved.
    if (name.empty())
        return MakeSysError(kErrorFileNotFound);
    if (name.find_first_of("\\/") != std::string_view::npos) {
        // A path is taken as it is, and only when absolute: never relative to the working folder.
        if (!IsDrivePath(name))
            return MakeSysError(kErrorFileNotFound);
        auto info = m_services.files.Lstat(name);
        if (!info || info->isDir)
            return MakeSysError(kErrorFileNotFound);
        // The result is the full path of the file as given, not a search result.
        return m_services.files.FullPath(name);
    }
    // ".exe" is added only to a name without an extension: "sc" looks for "sc.exe", while "sc.com"
    // is looked up as it is.
    std::string const file =
        core::winpath::Ext(name).empty() ? std::string(name) + ".exe" : std::string(name);
    // Folders are tried in this order and the first hit wins, so the system folder is checked
    // before any PATH entry.
    std::vector<std::string> folders = {m_services.environment.SystemDirectory(),
                                        m_services.environment.WindowsDirectory()};
    std::string const path = m_services.environment.Get("PATH").value_or("");
    std::size_t start = 0;
    // The loop runs up to i == size so that the last entry is flushed. "C:\A;;%X%" yields "C:\A",
    // an empty entry and the expansion of %X%; entries are trimmed and expanded before their
    // quotes are stripped.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != ';')
            continue;
        std::string entry = m_services.environment.Expand(core::Trim(path.substr(start, i - start)));
        start = i + 1;
        if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
            entry = entry.substr(1, entry.size() - 2);
        // Relative and empty entries are skipped, never resolved against the working folder.
        if (IsDrivePath(entry))
            folders.push_back(std::move(entry));
    }
    for (std::string const& folder : folders) {
        std::string const candidate = core::winpath::Join(folder, file);
        auto info = m_services.files.Lstat(candidate);
        if (info && !info->isDir)
            return core::winpath::Join(core::winpath::Parent(candidate), info->name);
    }
    return MakeSysError(kErrorFileNotFound);
}

} // namespace platform::sim
