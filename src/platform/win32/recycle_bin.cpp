#include "platform/win32/recycle_bin.h"

#include "platform/win32/support.h"

#include <shellapi.h>

namespace platform::win32 {
namespace {

SysError ShellError(HRESULT result) {
    auto const code = static_cast<std::uint32_t>(result);
    // FACILITY_WIN32 codes carry a Win32 error number, whose text the system has; others keep the code.
    std::string text = HRESULT_FACILITY(result) == FACILITY_WIN32 ? SystemMessage(HRESULT_CODE(result))
                                                                  : "HRESULT " + HResultText(code);
    return SysError{code, std::move(text)};
}

} // namespace

// https://learn.microsoft.com/windows/win32/api/shellapi/nf-shellapi-shqueryrecyclebinw
// No root path asks for the bins of all drives together. cbSize must be set: the shell refuses the call
// otherwise (24 on 64-bit Windows).
Result<RecycleBinCounts> Win32RecycleBin::Query() {
    SHQUERYRBINFO info{};
    info.cbSize = sizeof info;
    HRESULT const result = SHQueryRecycleBinW(nullptr, &info);
    if (result != S_OK)
        return ShellError(result);
    return RecycleBinCounts{static_cast<std::int64_t>(info.i64Size),
                            static_cast<std::int64_t>(info.i64NumItems)};
}

// https://learn.microsoft.com/windows/win32/api/shellapi/nf-shellapi-shemptyrecyclebinw
// No owner window and flags 7 (SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND): the user chose
// to empty the bin in the program, so the shell asks nothing and shows nothing.
Result<void> Win32RecycleBin::Empty() {
    HRESULT const result =
        SHEmptyRecycleBinW(nullptr, nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND);
    if (result != S_OK)
        return ShellError(result);
    return {};
}

} // namespace platform::win32
