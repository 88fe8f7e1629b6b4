// Host-side helpers of the simulated PC: errno to Win32 numbers, whole-file reads, atomic replacement,
// temporary folders. Linux only; nothing outside platform/sim sees the host.
#pragma once

#include "core/result.h"
#include "platform/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::sim {

// Win32 numbers the sim reports beyond those named in types.h.
inline constexpr std::uint32_t kErrorNotSameDevice = 17;
inline constexpr std::uint32_t kErrorNotReady = 21;
inline constexpr std::uint32_t kErrorGenFailure = 31;
inline constexpr std::uint32_t kErrorBadNetPath = 53;
inline constexpr std::uint32_t kErrorDiskFull = 112;
inline constexpr std::uint32_t kErrorFilenameTooLong = 206;
inline constexpr std::uint32_t kErrorIoDevice = 1117;
inline constexpr std::uint32_t kErrorCantResolveFilename = 1921;

// The Win32 number Windows gives where the host gave `error`. ENOENT maps to 2; callers that know a
// folder on the way is missing report 3 themselves.
std::uint32_t Win32FromErrno(int error);
SysError ErrnoError(int error);

inline Result<void> Success() {
    return {};
}

// The whole host file. Missing: 2.
Result<std::string> ReadHostFile(std::string const& path);
// Replaces a host file in one step: a sibling temporary file, then rename. `flush` also puts the bytes
// on the disk first; without it a crash of this program still leaves the old file or the new one.
Result<void> WriteHostFileAtomic(std::string const& path, std::string_view bytes, bool flush);

// A new, empty host folder named `<prefix>XXXXXX` in the host's temporary folder ($TMPDIR or /tmp).
core::Result<std::string> MakeTempFolder(std::string_view prefix);
// Removes a host folder and everything in it, never following links; errors are ignored.
void RemoveHostTree(std::string const& path);
// Creates a host folder and its parents; an existing folder is success.
core::Result<void> MakeHostFolders(std::string const& path);
// The canonical absolute host path (links resolved); nullopt when it does not exist.
std::optional<std::string> CanonicalHostPath(std::string const& path);

// Wall-clock nanoseconds since the Unix epoch.
std::int64_t HostNowUnixNanos();
// FILETIME (100 ns since 1601) for nanoseconds since the Unix epoch.
std::uint64_t FileTimeFromUnixNanos(std::int64_t unixNanos);

} // namespace platform::sim
