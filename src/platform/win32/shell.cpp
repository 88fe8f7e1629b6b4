#include "platform/win32/shell.h"

#include "core/quote.h"
#include "platform/win32/support.h"

#include <objbase.h>
#include <shellapi.h>

namespace platform::win32 {
namespace {

// ShellExecuteEx may hand the work to COM-based handlers, which need COM on the calling thread; transport
// worker threads have not initialised it, so each call does, and balances it.
class ComScope {
public:
    ComScope()
        : m_ok(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComScope() {
        if (m_ok)
            CoUninitialize();
    }
    ComScope(ComScope const&) = delete;
    ComScope& operator=(ComScope const&) = delete;

private:
    bool m_ok;
};

// https://learn.microsoft.com/windows/win32/api/shellapi/nf-shellapi-shellexecuteexw
// SEE_MASK_FLAG_NO_UI keeps the shell from showing its own error dialog, so the failure reaches the caller
// as an error number; SEE_MASK_NOASYNC makes it finish before the call returns.
Result<void> Execute(wchar_t const* verb, std::wstring const& file, std::wstring const& parameters,
                     int show) {
    ComScope const com;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = verb;
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = show;
    if (!ShellExecuteExW(&info))
        return LastError();
    return {};
}

} // namespace

Result<void> Win32Shell::OpenDefault(std::string_view target) {
    return Execute(L"open", Wide(target), L"", SW_SHOWNORMAL);
}

Result<void> Win32Shell::RunElevated(WinPath const& program, std::vector<std::string> const& arguments) {
    if (auto absolute = RequireAbsolute(program); !absolute)
        return absolute;
    // The parameters are quoted by the same rules the started program's runtime splits them by.
    std::string parameters = core::BuildCommandLine("x", arguments);
    parameters.erase(0, parameters.size() > 1 ? 2 : 1);
    return Execute(L"runas", Wide(program), Wide(parameters), SW_SHOWNORMAL);
}

} // namespace platform::win32
