// The small pieces every Win32 file of this backend uses: UTF-16 text at the edge, error numbers with the
// system's text, owning handles, and the long-path form of file names. Included only by platform/win32.
#pragma once

#include "platform/types.h"

#include <windows.h>

// <windows.h> maps these names to their -W functions, which would also rename the interface methods that
// share them (IFileSystem::DeleteFile, IFileSystem::CreateDirectory, IFolder::CreateFile). This backend calls
// the -W functions by their full names instead.
#undef CreateDirectory
#undef CreateFile
#undef DeleteFile

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace platform::win32 {

// UTF-8 in the program, UTF-16 only for the call. Ill-formed input becomes U+FFFD (core/utf.h).
std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The system's text for a Win32 error number, in UTF-8, without the trailing ".\r\n". English when the
// system has it, else the user's language; SystemText's wording when Windows has no text at all.
std::string SystemMessage(DWORD code);
SysError MakeError(DWORD code);
// GetLastError with its text; call it right after the failing API, before anything else can reset it.
SysError LastError();

// FILETIME (100 ns since 1601) to nanoseconds since the Unix epoch, and the raw 64-bit count.
std::uint64_t FileTimeTicks(FILETIME const& time);
std::int64_t FileTimeToUnixNanos(FILETIME const& time);

// Refuses anything but an absolute path (drive letter or UNC): a relative one would depend on the working
// folder. The error is 123, as Windows gives for a name it cannot use.
Result<void> RequireAbsolute(std::string_view path);
// The UTF-16 name to hand a file API. A path too long for the classic limit is made absolute and given the
// "\\?\" (or "\\?\UNC\") prefix, which lifts the limit but turns off Win32 name rules, so it is used only
// where the classic form could not work. Paths that already carry a prefix pass unchanged.
std::wstring ApiPath(std::string_view path);
// Drops a "\\?\" or "\\?\UNC\" prefix from a path the system returned, when what follows is a drive path
// or a UNC path; device and volume-GUID forms stay as they are.
std::wstring StripLongPrefix(std::wstring path);

// Calls `fill(buffer, capacity)` for APIs that return the needed size (with the terminating null) when
// the buffer is too small, and the length written otherwise; 0 is a failure. Returns false with the last
// error left for the caller on failure.
template <typename Fill>
bool ReadGrowing(std::wstring& out, Fill&& fill) {
    DWORD capacity = MAX_PATH;
    for (int attempt = 0; attempt < 16; ++attempt) {
        out.assign(capacity, L'\0');
        DWORD const written = fill(out.data(), capacity);
        if (written == 0) {
            out.clear();
            return false;
        }
        if (written < capacity) {
            out.resize(written);
            return true;
        }
        capacity = written + 1; // Too small: `written` is the size needed, null included.
    }
    out.clear();
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
}

// Owns a kernel handle; INVALID_HANDLE_VALUE and null both mean "none".
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle)
        : m_handle(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other)
            Reset(std::exchange(other.m_handle, nullptr));
        return *this;
    }
    UniqueHandle(UniqueHandle const&) = delete;
    UniqueHandle& operator=(UniqueHandle const&) = delete;
    ~UniqueHandle() { Reset(); }

    HANDLE Get() const { return m_handle; }
    bool Valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return Valid(); }
    HANDLE* Put() {
        Reset();
        return &m_handle;
    }
    HANDLE Release() { return std::exchange(m_handle, nullptr); }
    void Reset(HANDLE handle = nullptr) {
        if (Valid())
            CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle = nullptr;
};

// Owns a FindFirstFileExW search handle, which FindClose (not CloseHandle) ends.
class UniqueFind {
public:
    explicit UniqueFind(HANDLE handle)
        : m_handle(handle) {}
    UniqueFind(UniqueFind const&) = delete;
    UniqueFind& operator=(UniqueFind const&) = delete;
    ~UniqueFind() {
        if (Valid())
            FindClose(m_handle);
    }
    HANDLE Get() const { return m_handle; }
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

} // namespace platform::win32
