#include "platform/win32/environment.h"

#include "platform/win32/support.h"

#include <windows.h>

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

namespace platform::win32 {
namespace {

KNOWNFOLDERID const* FolderId(KnownFolder folder) {
    switch (folder) {
    case KnownFolder::Documents:
        return &FOLDERID_Documents;
    case KnownFolder::Desktop:
        return &FOLDERID_Desktop;
    case KnownFolder::Downloads:
        return &FOLDERID_Downloads;
    case KnownFolder::SavedGames:
        return &FOLDERID_SavedGames;
    case KnownFolder::Fonts:
        return &FOLDERID_Fonts;
    case KnownFolder::LocalAppData:
        return &FOLDERID_LocalAppData;
    case KnownFolder::RoamingAppData:
        return &FOLDERID_RoamingAppData;
    case KnownFolder::ProgramData:
        return &FOLDERID_ProgramData;
    case KnownFolder::Profile:
        return &FOLDERID_Profile;
    }
    return nullptr;
}

// An HRESULT that wraps a Win32 error becomes that number, so "missing" reads as 2 or 3 here too.
SysError FromHResult(HRESULT result) {
    auto const value = static_cast<DWORD>(result);
    if (HRESULT_FACILITY(result) == FACILITY_WIN32)
        return MakeError(value & 0xFFFF);
    return MakeError(value);
}

} // namespace

std::optional<std::string> Win32Environment::Get(std::string_view name) {
    std::wstring const wideName = Wide(name);
    std::wstring value;
    // 0 means unset (ERROR_ENVVAR_NOT_FOUND) or empty; the contract treats both as "no value".
    if (!ReadGrowing(value, [&](wchar_t* buffer, DWORD capacity) {
            return GetEnvironmentVariableW(wideName.c_str(), buffer, capacity);
        }))
        return std::nullopt;
    return Narrow(value);
}

Result<void> Win32Environment::Set(std::string_view name, std::optional<std::string_view> value) {
    std::wstring const wideName = Wide(name);
    std::wstring const wideValue = value ? Wide(*value) : std::wstring();
    // A null value removes the variable.
    if (!SetEnvironmentVariableW(wideName.c_str(), value ? wideValue.c_str() : nullptr)) {
        DWORD const code = GetLastError();
        if (!value && code == ERROR_ENVVAR_NOT_FOUND)
            return {}; // Removing an unset variable leaves what was asked for.
        return MakeError(code);
    }
    return {};
}

Result<WinPath> Win32Environment::KnownFolderPath(KnownFolder folder) {
    KNOWNFOLDERID const* id = FolderId(folder);
    if (id == nullptr)
        return MakeError(ERROR_FILE_NOT_FOUND);
    PWSTR path = nullptr;
    // Flags 0 and the caller's token: the folder as configured, not created when absent (that gives
    // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), i.e. missing). The buffer is freed even on failure.
    // https://learn.microsoft.com/windows/win32/api/shlobj_core/nf-shlobj_core-shgetknownfolderpath
    HRESULT const result = SHGetKnownFolderPath(*id, 0, nullptr, &path);
    std::wstring text;
    if (SUCCEEDED(result) && path != nullptr)
        text = path;
    CoTaskMemFree(path);
    if (FAILED(result))
        return FromHResult(result);
    return Narrow(text);
}

Result<WinPath> Win32Environment::ExecutablePath() {
    // GetModuleFileNameW truncates without saying how much room it needs: grow until it fits.
    // https://learn.microsoft.com/windows/win32/api/libloaderapi/nf-libloaderapi-getmodulefilenamew
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD const written = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (written == 0)
            return LastError();
        if (written < buffer.size()) {
            buffer.resize(written);
            return Narrow(StripLongPrefix(std::move(buffer)));
        }
        if (buffer.size() >= 32768)
            return MakeError(ERROR_INSUFFICIENT_BUFFER);
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

WinPath Win32Environment::WindowsDirectory() {
    std::wstring path;
    // The system's Windows folder, not the per-user one GetWindowsDirectoryW gives under Terminal Services.
    // https://learn.microsoft.com/windows/win32/api/sysinfoapi/nf-sysinfoapi-getsystemwindowsdirectoryw
    if (!ReadGrowing(path, [](wchar_t* buffer, DWORD capacity) {
            return GetSystemWindowsDirectoryW(buffer, capacity);
        }))
        return R"(C:\Windows)";
    return Narrow(path);
}

WinPath Win32Environment::SystemDirectory() {
    std::wstring path;
    if (!ReadGrowing(path,
                     [](wchar_t* buffer, DWORD capacity) { return GetSystemDirectoryW(buffer, capacity); }))
        return R"(C:\Windows\System32)";
    return Narrow(path);
}

std::string Win32Environment::Expand(std::string_view text) {
    std::wstring const source = Wide(text);
    std::wstring expanded(source.size() + 64, L'\0');
    // Returns the size needed including the terminating null, whether or not it fitted.
    // https://learn.microsoft.com/windows/win32/api/processenv/nf-processenv-expandenvironmentstringsw
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD const needed =
            ExpandEnvironmentStringsW(source.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
        if (needed == 0)
            return std::string(text);
        if (needed <= expanded.size()) {
            expanded.resize(needed - 1);
            return Narrow(expanded);
        }
        expanded.assign(needed, L'\0');
    }
    return std::string(text);
}

Result<std::vector<std::string>> Win32Environment::SplitCommandLine(std::string_view commandLine) {
    // CommandLineToArgvW answers an empty line with the running program's own path; nothing is nothing.
    if (commandLine.empty())
        return std::vector<std::string>{};
    std::wstring const line = Wide(commandLine);
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(line.c_str(), &count);
    if (arguments == nullptr)
        return LastError();
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out.push_back(Narrow(arguments[i]));
    LocalFree(arguments);
    return out;
}

std::uint32_t Win32Environment::CurrentPid() {
    return GetCurrentProcessId();
}

} // namespace platform::win32
