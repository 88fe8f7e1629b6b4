#include "platform/win32/support.h"

#include "core/utf.h"
#include "core/winpath.h"

namespace platform::win32 {
namespace {

// FILETIME ticks between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ULL;

// The classic limit is MAX_PATH (260) with the null, but CreateDirectoryW stops at 248 (room for an 8.3
// name below), so longer paths take the prefix.
constexpr std::size_t kClassicPathLimit = 247;

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Formats with the given language; empty when the system has no text in it.
std::wstring FormatIn(DWORD code, DWORD language) {
    wchar_t* buffer = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER takes a pointer to the pointer, cast to LPWSTR as the API page shows.
    // https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-formatmessagew
    DWORD const length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, language, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text;
    if (length != 0 && buffer != nullptr)
        text.assign(buffer, length);
    if (buffer != nullptr)
        LocalFree(buffer);
    return text;
}

} // namespace

std::wstring Wide(std::string_view utf8) {
    std::u16string const utf16 = core::Utf8ToUtf16(utf8);
    return std::wstring(utf16.begin(), utf16.end());
}

std::string Narrow(std::wstring_view utf16) {
    return core::Utf16ToUtf8(std::u16string(utf16.begin(), utf16.end()));
}

std::string SystemMessage(DWORD code) {
    // English first, so texts read the same as the simulated PC's; a localised Windows may lack it.
    std::wstring text = FormatIn(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (text.empty())
        text = FormatIn(code, 0);
    if (text.empty())
        return SystemText(code);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    if (!text.empty() && text.back() == L'.')
        text.pop_back();
    return Narrow(text);
}

SysError MakeError(DWORD code) {
    return SysError{code, SystemMessage(code)};
}

SysError LastError() {
    DWORD const code = GetLastError();
    // A failure that left no number is still a failure; say so rather than report "success".
    return MakeError(code != ERROR_SUCCESS ? code : ERROR_GEN_FAILURE);
}

std::uint64_t FileTimeTicks(FILETIME const& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::int64_t FileTimeToUnixNanos(FILETIME const& time) {
    std::uint64_t const ticks = FileTimeTicks(time);
    if (ticks == 0)
        return 0; // "Never set" stays zero instead of a date in 1601.
    return (static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(kUnixEpochTicks)) * 100;
}

Result<void> RequireAbsolute(std::string_view path) {
    if (!core::winpath::IsAbs(path))
        return MakeError(ERROR_INVALID_NAME);
    return {};
}

std::wstring ApiPath(std::string_view path) {
    std::wstring wide = Wide(path);
    if (wide.size() <= kClassicPathLimit || StartsWith(wide, LR"(\\?\)") || StartsWith(wide, LR"(\\.\)"))
        return wide;
    // "\\?\" passes the name to the file system as is, so resolve "." and ".." and the separators first;
    // GetFullPathNameW is pure text work and has no length limit.
    std::wstring full;
    if (!ReadGrowing(full, [&](wchar_t* buffer, DWORD capacity) {
            return GetFullPathNameW(wide.c_str(), capacity, buffer, nullptr);
        }))
        return wide;
    if (StartsWith(full, LR"(\\)"))
        return LR"(\\?\UNC\)" + full.substr(2);
    return LR"(\\?\)" + full;
}

std::wstring StripLongPrefix(std::wstring path) {
    if (StartsWith(path, LR"(\\?\UNC\)"))
        return LR"(\\)" + path.substr(8);
    // "\\?\C:\..." only; "\\?\Volume{...}\" has no shorter form.
    if (StartsWith(path, LR"(\\?\)") && path.size() >= 6 && path[5] == L':' &&
        ((path[4] >= L'A' && path[4] <= L'Z') || (path[4] >= L'a' && path[4] <= L'z')))
        return path.substr(4);
    return path;
}

} // namespace platform::win32
