#include "platform/win32/processes.h"

#include "platform/win32/support.h"

#include <windows.h>

#include <psapi.h>
#include <sddl.h>
#include <tlhelp32.h>

// <psapi.h> maps EmptyWorkingSet to K32EmptyWorkingSet, which would rename the interface method; the
// kernel32 export is called by its own name below.
#undef EmptyWorkingSet

#include <cstring>
#include <vector>

namespace platform::win32 {
namespace {

// OpenProcess answers 87 for a process id that names nothing; the contract calls that "missing".
// https://learn.microsoft.com/windows/win32/api/processthreadsapi/nf-processthreadsapi-openprocess
SysError OpenFailure() {
    DWORD const code = GetLastError();
    return MakeError(code == ERROR_INVALID_PARAMETER ? ERROR_FILE_NOT_FOUND : code);
}

bool StillRunning(HANDLE process) {
    DWORD exitCode = 0;
    // 259 is also a possible real exit code; a process that chose it is treated as running, as Windows'
    // own tools do.
    return GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
}

Result<std::uint64_t> CreationTimeOf(HANDLE process) {
    FILETIME creation{};
    FILETIME exit{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(process, &creation, &exit, &kernel, &user))
        return LastError();
    return FileTimeTicks(creation);
}

// Opens the process the identity names, with `access` added to the limited query right. A process id that
// now names another process (a different creation time) or a process that has exited is missing: the
// change must never reach whoever holds the number now.
Result<UniqueHandle> OpenIdentity(ProcessIdentity const& identity, DWORD access) {
    UniqueHandle process(OpenProcess(access | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, identity.pid));
    if (!process)
        return OpenFailure();
    auto created = CreationTimeOf(process.Get());
    if (!created)
        return std::move(created).error();
    if (*created != identity.creationTime || !StillRunning(process.Get()))
        return MakeError(ERROR_FILE_NOT_FOUND);
    return process;
}

// The token user's SID as text ("S-1-5-21-..."); empty when it cannot be read.
std::string TokenUserSid(HANDLE process) {
    UniqueHandle token;
    if (!OpenProcessToken(process, TOKEN_QUERY, token.Put()))
        return {};
    DWORD size = 0;
    // The first call only reports the size (ERROR_INSUFFICIENT_BUFFER).
    // https://learn.microsoft.com/windows/win32/api/securitybaseapi/nf-securitybaseapi-gettokeninformation
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size))
        return {};
    TOKEN_USER user{};
    std::memcpy(&user, buffer.data(), sizeof(user)); // The SID it points to lies inside `buffer`.
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(user.User.Sid, &text))
        return {};
    std::string sid = Narrow(text);
    LocalFree(text);
    return sid;
}

} // namespace

Result<std::vector<ProcessEntry>> Win32ProcessApi::Snapshot() {
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return LastError();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry); // Required before the first call, or it fails.
    std::vector<ProcessEntry> entries;
    // https://learn.microsoft.com/windows/win32/api/tlhelp32/nf-tlhelp32-process32firstw
    BOOL more = Process32FirstW(snapshot.Get(), &entry);
    while (more) {
        entries.push_back(
            ProcessEntry{entry.th32ProcessID, entry.th32ParentProcessID, Narrow(entry.szExeFile)});
        more = Process32NextW(snapshot.Get(), &entry);
    }
    if (DWORD const code = GetLastError(); code != ERROR_NO_MORE_FILES)
        return MakeError(code);
    return entries;
}

Result<ProcessDetails> Win32ProcessApi::Details(std::uint32_t pid) {
    // Limited information is granted for most processes of other users too, and is enough for the path,
    // times, priority and working set.
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process)
        return OpenFailure();
    if (!StillRunning(process.Get()))
        return MakeError(ERROR_FILE_NOT_FOUND); // Exited, kept only by someone's open handle.
    ProcessDetails details;
    auto created = CreationTimeOf(process.Get());
    if (!created)
        return std::move(created).error();
    details.identity = ProcessIdentity{pid, *created};

    std::wstring image(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 6; ++attempt) {
        auto length = static_cast<DWORD>(image.size());
        // Win32 path form (flags 0), not the NT device form.
        // https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-queryfullprocessimagenamew
        if (QueryFullProcessImageNameW(process.Get(), 0, image.data(), &length)) {
            image.resize(length);
            details.imagePath = Narrow(image);
            break;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
        image.assign(image.size() * 2, L'\0');
    }
    DWORD session = 0;
    if (ProcessIdToSessionId(pid, &session))
        details.sessionId = session;
    details.userSid = TokenUserSid(process.Get());
    details.priorityClass = GetPriorityClass(process.Get());
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (K32GetProcessMemoryInfo(process.Get(), &counters, sizeof(counters)))
        details.workingSetBytes = counters.WorkingSetSize;
    return details;
}

Result<std::uint32_t> Win32ProcessApi::SessionOf(std::uint32_t pid) {
    DWORD session = 0;
    // https://learn.microsoft.com/windows/win32/api/processthreadsapi/nf-processthreadsapi-processidtosessionid
    if (!ProcessIdToSessionId(pid, &session))
        return OpenFailure();
    return static_cast<std::uint32_t>(session);
}

std::uint32_t Win32ProcessApi::CurrentSessionId() {
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return session;
}

std::string Win32ProcessApi::CurrentUserSid() {
    return TokenUserSid(GetCurrentProcess());
}

bool Win32ProcessApi::IsElevated() {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put()))
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    // TokenElevation says whether this token has the administrators' full rights (UAC elevated).
    // https://learn.microsoft.com/windows/win32/api/winnt/ns-winnt-token_elevation
    if (!GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof(elevation), &size))
        return false;
    return elevation.TokenIsElevated != 0;
}

std::uint32_t Win32ProcessApi::ForegroundPid() {
    HWND const window = GetForegroundWindow();
    if (window == nullptr)
        return 0;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

Result<void> Win32ProcessApi::SetPriorityClass(ProcessIdentity const& process, std::uint32_t priorityClass) {
    auto handle = OpenIdentity(process, PROCESS_SET_INFORMATION);
    if (!handle)
        return std::move(handle).error();
    // https://learn.microsoft.com/windows/win32/api/processthreadsapi/nf-processthreadsapi-setpriorityclass
    if (!::SetPriorityClass(handle->Get(), priorityClass))
        return LastError();
    return {};
}

Result<std::uint64_t> Win32ProcessApi::WorkingSet(ProcessIdentity const& process) {
    auto handle = OpenIdentity(process, 0);
    if (!handle)
        return std::move(handle).error();
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    // The limited query right suffices since Windows 8.1.
    // https://learn.microsoft.com/windows/win32/api/psapi/nf-psapi-getprocessmemoryinfo
    if (!K32GetProcessMemoryInfo(handle->Get(), &counters, sizeof(counters)))
        return LastError();
    return static_cast<std::uint64_t>(counters.WorkingSetSize);
}

Result<void> Win32ProcessApi::EmptyWorkingSet(ProcessIdentity const& process) {
    // Trimming needs the quota right besides the query right.
    // https://learn.microsoft.com/windows/win32/api/psapi/nf-psapi-emptyworkingset
    auto handle = OpenIdentity(process, PROCESS_SET_QUOTA);
    if (!handle)
        return std::move(handle).error();
    if (!K32EmptyWorkingSet(handle->Get()))
        return LastError();
    return {};
}

Result<void> Win32ProcessApi::Terminate(ProcessIdentity const& process, std::uint32_t exitCode) {
    auto handle = OpenIdentity(process, PROCESS_TERMINATE);
    if (!handle)
        return std::move(handle).error();
    // Asynchronous: the process is on its way out when this returns.
    // https://learn.microsoft.com/windows/win32/api/processthreadsapi/nf-processthreadsapi-terminateprocess
    if (!TerminateProcess(handle->Get(), exitCode))
        return LastError();
    return {};
}

} // namespace platform::win32
