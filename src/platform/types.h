// Shared vocabulary of the platform interfaces: Windows paths as UTF-8 text, the Win32 error number that
// both backends report in the same situations, and the Result that carries it.
#pragma once

#include "core/result.h"

#include <cstdint>
#include <string>

namespace platform {

// UTF-8 text in Windows form: C:\..., \\?\C:\..., \\server\share\... (UTF-16 only inside platform/win32).
using WinPath = std::string;

// A failed or "missing" platform call: the Win32 error number and the system's text for it, without the
// trailing full stop. Both backends report the same number in the same situation.
struct SysError {
    std::uint32_t code = 0;
    std::string text;

    friend bool operator==(SysError const&, SysError const&) = default;
};

template <typename T>
using Result = core::Result<T, SysError>;

// Win32 error numbers that callers depend on.
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorNoMoreFiles = 18;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorNotSupported = 50;
inline constexpr std::uint32_t kErrorNoAssociation = 31; // SE_ERR_NOASSOC: no handler for the scheme
inline constexpr std::uint32_t kErrorFileExists = 80;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorBrokenPipe = 109;
inline constexpr std::uint32_t kErrorInvalidName = 123;
inline constexpr std::uint32_t kErrorModNotFound = 126;
inline constexpr std::uint32_t kErrorDirNotEmpty = 145;
inline constexpr std::uint32_t kErrorAlreadyExists = 183;
inline constexpr std::uint32_t kErrorDirectory = 267; // ERROR_DIRECTORY: the name is not a folder
inline constexpr std::uint32_t kErrorCancelled = 1223;
// ERROR_REPARSE_POINT_ENCOUNTERED: a folder was to be opened and the name is a link or junction.
inline constexpr std::uint32_t kErrorReparsePoint = 4395;
inline constexpr std::uint32_t kErrorTimeout = 1460;

// The object asked about does not exist (2 or 3); callers give "missing" its own meaning.
inline bool IsMissing(SysError const& error) {
    return error.code == kErrorFileNotFound || error.code == kErrorPathNotFound;
}

// The English system text for the numbers above, as FormatMessage gives it without the full stop; used by
// the simulated PC so both backends read alike, and as a fallback when Windows has no text.
std::string SystemText(std::uint32_t code);

// Builds a SysError from a number with its standard text.
inline SysError MakeSysError(std::uint32_t code) {
    return SysError{code, SystemText(code)};
}

// The back end's sentence for a platform failure: "<context>: <system text>".
inline core::Error ToError(std::string_view context, SysError const& error) {
    return core::Error(std::string(context) + ": " + error.text);
}

} // namespace platform
