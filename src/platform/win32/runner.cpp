#include "platform/win32/runner.h"

#include "core/quote.h"
#include "core/winpath.h"
#include "platform/win32/support.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace platform::win32 {
namespace {

// How long a run waits, once the tool has ended or been killed, for the rest of its processes to go and
// for its output pipe to close. Only a process outside the job (which Windows does not allow to be made)
// could keep it waiting that long; what the pipe holds by then is still read.
constexpr DWORD kGraceMs = 2000;
constexpr UINT kKilledExitCode = 1;
constexpr DWORD kPipeBufferBytes = 64 * 1024;

std::wstring SystemFolder() {
    std::wstring path;
    if (!ReadGrowing(path,
                     [](wchar_t* buffer, DWORD capacity) { return GetSystemDirectoryW(buffer, capacity); }))
        return LR"(C:\Windows\System32)";
    return path;
}

std::wstring WindowsFolder() {
    std::wstring path;
    if (!ReadGrowing(path, [](wchar_t* buffer, DWORD capacity) {
            return GetSystemWindowsDirectoryW(buffer, capacity);
        }))
        return LR"(C:\Windows)";
    return path;
}

SECURITY_ATTRIBUTES Inheritable() {
    return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
}

struct OutputPipe {
    UniqueHandle readEnd;  // ours: overlapped, not inheritable
    UniqueHandle writeEnd; // the tool's: synchronous, inheritable
};

// An anonymous pipe cannot be read with overlapped I/O, and only overlapped reads can be abandoned safely
// when a stray process keeps the pipe open. So: a named pipe of one instance that this process creates
// (FILE_FLAG_FIRST_PIPE_INSTANCE fails if the name was taken first) and connects to at once; a stranger who
// connected in between would make our own connect fail, and the run with it.
// https://learn.microsoft.com/windows/win32/api/namedpipeapi/nf-namedpipeapi-createnamedpipew
Result<OutputPipe> CreateOutputPipe(std::uint64_t serial) {
    std::wstring const name = LR"(\\.\pipe\kelmira-run-)" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(serial) + L"-" + std::to_wstring(GetTickCount64());
    // Byte mode, inbound only, one instance, and no clients from other machines.
    DWORD const openMode = PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
    DWORD const pipeMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
    OutputPipe pipe;
    pipe.readEnd.Reset(
        CreateNamedPipeW(name.c_str(), openMode, pipeMode, 1, 0, kPipeBufferBytes, 0, nullptr));
    if (!pipe.readEnd)
        return LastError();
    SECURITY_ATTRIBUTES inherit = Inheritable();
    // The tool's end is an ordinary synchronous handle: programs misbehave with overlapped standard handles.
    pipe.writeEnd.Reset(
        CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!pipe.writeEnd)
        return LastError();
    return pipe;
}

Result<UniqueHandle> OpenNul(DWORD access) {
    SECURITY_ATTRIBUTES inherit = Inheritable();
    UniqueHandle nul(
        CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
    if (!nul)
        return LastError();
    return nul;
}

// Collects the tool's output on its own thread, so a slow onOutput never delays a kill. Ends at the end of
// the pipe (109), or when told to stop, after taking what the pipe still holds.
class OutputReader {
public:
    OutputReader(HANDLE pipe, std::function<void(std::string_view)> const& onOutput)
        : m_pipe(pipe)
        , m_onOutput(onOutput) {}
    OutputReader(OutputReader const&) = delete;
    OutputReader& operator=(OutputReader const&) = delete;
    ~OutputReader() {
        Stop();
        Join();
    }

    Result<void> Start() {
        for (UniqueHandle* event : {&m_ioEvent, &m_quit, &m_done}) {
            event->Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            if (!*event)
                return LastError();
        }
        m_thread = std::thread([this] { Loop(); });
        return {};
    }
    HANDLE Done() const { return m_done.Get(); }
    void Stop() {
        if (m_quit)
            SetEvent(m_quit.Get());
    }
    void Join() {
        if (m_thread.joinable())
            m_thread.join();
    }
    // After Join.
    std::string TakeOutput() { return std::move(m_output); }
    DWORD Error() const { return m_error; }

private:
    void Deliver(DWORD count) {
        if (count == 0)
            return;
        std::string_view const chunk(m_buffer.data(), count);
        m_output.append(chunk);
        if (m_onOutput)
            m_onOutput(chunk);
    }

    // One overlapped read: true with `count` when it completed, false at the end or on a stop request.
    bool ReadOnce(DWORD& count, bool& stopRequested) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = m_ioEvent.Get(); // ReadFile resets it when the read starts.
        count = 0;
        // https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-readfile
        if (!ReadFile(m_pipe, m_buffer.data(), static_cast<DWORD>(m_buffer.size()), nullptr, &overlapped)) {
            DWORD const code = GetLastError();
            if (code != ERROR_IO_PENDING) {
                Finish(code);
                return false;
            }
            HANDLE const waits[] = {m_ioEvent.Get(), m_quit.Get()};
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
                stopRequested = true;
                // The read may complete before the cancel lands; then its bytes count.
                // https://learn.microsoft.com/windows/win32/fileio/cancelioex-func
                CancelIoEx(m_pipe, &overlapped);
                if (GetOverlappedResult(m_pipe, &overlapped, &count, TRUE))
                    return true;
                count = 0;
                return false;
            }
        }
        if (!GetOverlappedResult(m_pipe, &overlapped, &count, FALSE)) {
            Finish(GetLastError());
            return false;
        }
        return true;
    }

    void Finish(DWORD code) {
        // 109 is the normal end: every process holding the write end has closed it.
        if (code != ERROR_BROKEN_PIPE && code != ERROR_OPERATION_ABORTED)
            m_error = code;
    }

    // Takes what the pipe already holds without waiting for more.
    void Drain() {
        for (;;) {
            DWORD available = 0;
            if (!PeekNamedPipe(m_pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0)
                return;
            OVERLAPPED overlapped{};
            overlapped.hEvent = m_ioEvent.Get();
            DWORD const wanted = std::min<DWORD>(available, static_cast<DWORD>(m_buffer.size()));
            DWORD count = 0;
            if (!ReadFile(m_pipe, m_buffer.data(), wanted, nullptr, &overlapped) &&
                GetLastError() != ERROR_IO_PENDING)
                return;
            if (!GetOverlappedResult(m_pipe, &overlapped, &count, TRUE) || count == 0)
                return;
            Deliver(count);
        }
    }

    void Loop() {
        for (;;) {
            DWORD count = 0;
            bool stopRequested = false;
            bool const got = ReadOnce(count, stopRequested);
            if (got)
                Deliver(count);
            if (stopRequested) {
                Drain();
                break;
            }
            if (!got)
                break;
        }
        SetEvent(m_done.Get());
    }

    HANDLE m_pipe;
    std::function<void(std::string_view)> const& m_onOutput;
    UniqueHandle m_ioEvent;
    UniqueHandle m_quit;
    UniqueHandle m_done;
    std::vector<char> m_buffer = std::vector<char>(kPipeBufferBytes);
    std::string m_output; // written by the reader thread only, read after Join
    DWORD m_error = 0;    // likewise
    std::thread m_thread;
};

// Owns an attribute list built by InitializeProcThreadAttributeList.
class AttributeList {
public:
    AttributeList() = default;
    AttributeList(AttributeList const&) = delete;
    AttributeList& operator=(AttributeList const&) = delete;
    ~AttributeList() {
        if (m_initialised)
            DeleteProcThreadAttributeList(Get());
    }

    // Only the handles listed are inherited, even while another thread starts a process that inherits
    // handles: otherwise that process could hold our pipe's write end and keep the output open.
    // https://learn.microsoft.com/windows/win32/api/processthreadsapi/nf-processthreadsapi-updateprocthreadattribute
    Result<void> InheritOnly(std::vector<HANDLE> handles) {
        m_handles = std::move(handles);
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size); // Fails by design: reports the size.
        m_storage.assign(size, 0);
        if (!InitializeProcThreadAttributeList(Get(), 1, 0, &size))
            return LastError();
        m_initialised = true;
        if (!UpdateProcThreadAttribute(Get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, m_handles.data(),
                                       m_handles.size() * sizeof(HANDLE), nullptr, nullptr))
            return LastError();
        return {};
    }
    LPPROC_THREAD_ATTRIBUTE_LIST Get() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_storage.data());
    }

private:
    std::vector<unsigned char> m_storage;
    std::vector<HANDLE> m_handles; // must outlive the list
    bool m_initialised = false;
};

// A job that kills its processes when its last handle closes, and lets an unhandled exception end a
// process instead of showing an error dialog nobody can see.
// https://learn.microsoft.com/windows/win32/api/winnt/ns-winnt-jobobject_basic_limit_information
Result<UniqueHandle> CreateKillJob() {
    UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job)
        return LastError();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (!SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits)))
        return LastError();
    return job;
}

// Kills what is left in the job and waits, briefly, until the job is empty, so that the caller sees no
// process of the run alive once Run returns.
void EmptyJob(HANDLE job) {
    // https://learn.microsoft.com/windows/win32/api/jobapi2/nf-jobapi2-terminatejobobject
    TerminateJobObject(job, kKilledExitCode);
    ULONGLONG const deadline = GetTickCount64() + kGraceMs;
    for (;;) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                       sizeof(accounting), nullptr) ||
            accounting.ActiveProcesses == 0 || GetTickCount64() >= deadline)
            return;
        Sleep(1);
    }
}

// Ends the started process alone (if it still runs) and waits for it briefly.
void EndStartedProcess(HANDLE process) {
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0)
        TerminateProcess(process, kKilledExitCode);
    WaitForSingleObject(process, kGraceMs);
}

Result<void> RequireWorkingDirectory(WinPath const& folder) {
    if (!folder.empty() && !core::winpath::IsAbs(folder))
        return MakeError(ERROR_INVALID_NAME);
    return {};
}

// A bare name ("reg") would make CreateProcessW search the application's folder and the working folder.
Result<void> RequireAbsoluteProgram(WinPath const& program) {
    if (!core::winpath::IsAbs(program))
        return MakeError(ERROR_FILE_NOT_FOUND);
    return {};
}

bool IsFile(std::wstring const& path) {
    DWORD const attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

Result<RunResult> Win32ProcessRunner::Run(Command const& command, std::stop_token stop) {
    if (auto program = RequireAbsoluteProgram(command.program); !program)
        return std::move(program).error();
    // CreateProcessW quietly hands a batch file to cmd.exe, which parses the arguments again by its own
    // rules (% and ^ and & included): a run would go through a shell after all.
    // https://learn.microsoft.com/windows/win32/api/processthreadsapi/nf-processthreadsapi-createprocessw
    std::string const extension = core::winpath::Ext(command.program);
    if (core::winpath::EqualFold(extension, ".bat") || core::winpath::EqualFold(extension, ".cmd"))
        return MakeError(ERROR_BAD_EXE_FORMAT);
    if (auto folder = RequireWorkingDirectory(command.workingDirectory); !folder)
        return std::move(folder).error();
    if (stop.stop_requested()) {
        RunResult notStarted;
        notStarted.cancelled = true;
        return notStarted;
    }

    auto pipe = CreateOutputPipe(m_pipeSerial.fetch_add(1));
    if (!pipe)
        return std::move(pipe).error();
    auto input = OpenNul(GENERIC_READ);
    if (!input)
        return std::move(input).error();
    UniqueHandle discardedErrors;
    if (command.outputMode == OutputMode::StdoutOnly) {
        auto nul = OpenNul(GENERIC_WRITE);
        if (!nul)
            return std::move(nul).error();
        discardedErrors = std::move(*nul);
    }
    HANDLE const errorHandle = discardedErrors ? discardedErrors.Get() : pipe->writeEnd.Get();

    std::vector<HANDLE> inherited{input->Get(), pipe->writeEnd.Get()};
    if (discardedErrors)
        inherited.push_back(discardedErrors.Get());
    AttributeList attributes;
    if (auto listed = attributes.InheritOnly(inherited); !listed)
        return std::move(listed).error();

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = input->Get();
    startup.StartupInfo.hStdOutput = pipe->writeEnd.Get();
    startup.StartupInfo.hStdError = errorHandle;
    startup.lpAttributeList = attributes.Get();

    // The job ends the whole tree; without it (StartedProcessOnly) only the started process is ever ended,
    // so an installer it started, or a program that installer relaunched, lives on.
    bool const wholeTree = command.stopScope == StopScope::ProcessTree;
    UniqueHandle job;
    if (wholeTree) {
        auto created = CreateKillJob();
        if (!created)
            return std::move(created).error();
        job = std::move(*created);
    }

    std::wstring const program = Wide(command.program);
    std::wstring commandLine = Wide(core::BuildCommandLine(command.program, command.arguments));
    std::wstring const folder =
        command.workingDirectory.empty() ? SystemFolder() : Wide(command.workingDirectory);
    // The application name is the absolute program, so nothing is searched for. Suspended until it is in
    // the job, so that nothing it starts can escape the job. CREATE_NO_WINDOW gives a console tool no
    // console window at all.
    // https://learn.microsoft.com/windows/win32/api/processthreadsapi/nf-processthreadsapi-createprocessw
    DWORD const flags =
        CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                        folder.c_str(), &startup.StartupInfo, &started))
        return LastError();
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);
    if (wholeTree && !AssignProcessToJobObject(job.Get(), process.Get())) {
        SysError const failure = LastError();
        TerminateProcess(process.Get(), kKilledExitCode);
        return failure;
    }
    auto endRun = [&] {
        if (wholeTree)
            EmptyJob(job.Get());
        else
            EndStartedProcess(process.Get());
    };
    // Only the tool may hold its ends now, so the pipe ends when the tool and its children are gone.
    pipe->writeEnd.Reset();
    input->Reset();
    discardedErrors.Reset();

    OutputReader reader(pipe->readEnd.Get(), command.onOutput);
    if (auto reading = reader.Start(); !reading) {
        endRun();
        return std::move(reading).error();
    }
    if (ResumeThread(thread.Get()) == static_cast<DWORD>(-1)) {
        SysError const failure = LastError();
        endRun();
        return failure;
    }

    // The stop request sets an event, so the wait below wakes at once instead of polling the token.
    UniqueHandle stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stopEvent) {
        SysError const failure = LastError();
        endRun();
        return failure;
    }
    std::stop_callback const onStop(stop, [&stopEvent] { SetEvent(stopEvent.Get()); });

    RunResult result;
    bool const hasDeadline = command.timeout.count() > 0;
    ULONGLONG const deadline =
        hasDeadline ? GetTickCount64() + static_cast<ULONGLONG>(command.timeout.count()) : 0;
    for (;;) {
        DWORD waitMs = INFINITE;
        if (hasDeadline) {
            ULONGLONG const now = GetTickCount64();
            if (now >= deadline) {
                result.timedOut = true;
                break;
            }
            waitMs = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, INFINITE - 1));
        }
        HANDLE const waits[] = {process.Get(), stopEvent.Get()};
        DWORD const woke = WaitForMultipleObjects(2, waits, FALSE, waitMs);
        if (woke == WAIT_OBJECT_0) {
            DWORD exitCode = 0;
            if (GetExitCodeProcess(process.Get(), &exitCode))
                result.exitCode = static_cast<std::int64_t>(exitCode);
            break;
        }
        if (woke == WAIT_OBJECT_0 + 1) {
            result.cancelled = true;
            break;
        }
        if (woke == WAIT_FAILED) {
            SysError const failure = LastError();
            endRun();
            return failure;
        }
    }

    // Killed on time-out or stop, or left behind by a tool that exited: nothing of the run goes on (of the
    // started process alone, with StartedProcessOnly).
    endRun();
    if (WaitForSingleObject(reader.Done(), kGraceMs) != WAIT_OBJECT_0)
        reader.Stop();
    reader.Join();
    if (reader.Error() != 0)
        return MakeError(reader.Error());
    result.output = reader.TakeOutput();
    return result;
}

Result<std::uint32_t> Win32ProcessRunner::StartDetached(WinPath const& program,
                                                        std::vector<std::string> const& arguments,
                                                        Visibility visibility,
                                                        WinPath const& workingDirectory) {
    if (auto absolute = RequireAbsoluteProgram(program); !absolute)
        return std::move(absolute).error();
    if (auto folderOk = RequireWorkingDirectory(workingDirectory); !folderOk)
        return std::move(folderOk).error();
    std::wstring const wideProgram = Wide(program);
    std::wstring commandLine = Wide(core::BuildCommandLine(program, arguments));
    std::wstring const folder =
        Wide(workingDirectory.empty() ? core::winpath::Parent(program) : workingDirectory);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // A shown console program gets a console of its own rather than sharing (or lacking) ours.
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;
    if (visibility == Visibility::Hidden) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        flags |= CREATE_NO_WINDOW;
    } else {
        flags |= CREATE_NEW_CONSOLE;
    }
    // When this program runs inside a job (a launcher's, a test harness's), leave it, so the detached
    // program is not killed with us; a job that forbids breaking away refuses with 5, and then it stays.
    // https://learn.microsoft.com/windows/win32/procthread/job-objects#managing-processes-in-jobs
    BOOL inJob = FALSE;
    bool const breakAway = IsProcessInJob(GetCurrentProcess(), nullptr, &inJob) && inJob;
    PROCESS_INFORMATION started{};
    BOOL created = CreateProcessW(wideProgram.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                  flags | (breakAway ? CREATE_BREAKAWAY_FROM_JOB : 0), nullptr,
                                  folder.c_str(), &startup, &started);
    if (!created && breakAway && GetLastError() == ERROR_ACCESS_DENIED) {
        commandLine =
            Wide(core::BuildCommandLine(program, arguments)); // CreateProcessW may have written to it.
        created = CreateProcessW(wideProgram.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags,
                                 nullptr, folder.c_str(), &startup, &started);
    }
    if (!created)
        return LastError();
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return static_cast<std::uint32_t>(started.dwProcessId);
}

Result<WinPath> Win32ProcessRunner::FindOnPath(std::string_view name) {
    // Only a bare file name: anything with a folder or a drive in it is not a PATH lookup.
    if (name.empty() || name.find_first_of("\\/:") != std::string_view::npos)
        return MakeError(ERROR_INVALID_NAME);
    std::vector<std::wstring> folders{SystemFolder(), WindowsFolder()};
    std::wstring path;
    if (ReadGrowing(path, [](wchar_t* buffer, DWORD capacity) {
            return GetEnvironmentVariableW(L"PATH", buffer, capacity);
        })) {
        std::size_t begin = 0;
        while (begin <= path.size()) {
            std::size_t end = path.find(L';', begin);
            if (end == std::wstring::npos)
                end = path.size();
            std::wstring entry = path.substr(begin, end - begin);
            begin = end + 1;
            // Entries may be quoted, and may hold variables a setup wrote unexpanded.
            entry.erase(std::remove(entry.begin(), entry.end(), L'"'), entry.end());
            std::string expanded = Narrow(entry);
            if (expanded.find('%') != std::string::npos) {
                std::wstring buffer(32768, L'\0');
                DWORD const needed = ExpandEnvironmentStringsW(entry.c_str(), buffer.data(), 32768);
                if (needed > 0 && needed <= 32768)
                    expanded = Narrow(std::wstring_view(buffer.data(), needed - 1));
            }
            // A relative entry ("." or "bin") would be the working folder in disguise.
            if (core::winpath::IsAbs(expanded))
                folders.push_back(Wide(expanded));
        }
    }
    std::vector<std::string> candidates{std::string(name)};
    if (!core::winpath::EqualFold(core::winpath::Ext(name), ".exe"))
        candidates.push_back(std::string(name) + ".exe");
    for (std::wstring const& folder : folders) {
        for (std::string const& candidate : candidates) {
            std::string const full = core::winpath::Join(Narrow(folder), candidate);
            if (IsFile(ApiPath(full)))
                return full;
        }
    }
    return MakeError(ERROR_FILE_NOT_FOUND);
}

} // namespace platform::win32
