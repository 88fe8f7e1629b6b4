#include "platform/sim/host.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sim {
namespace {

class Fd {
public:
    explicit Fd(int fd)
        : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(Fd const&) = delete;
    Fd& operator=(Fd const&) = delete;
    int Get() const { return m_fd; }
    int Release() {
        int const fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

Result<void> WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t const written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoError(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return Success();
}

} // namespace

std::uint32_t Win32FromErrno(int error) {
    switch (error) {
    case ENOENT:
        return kErrorFileNotFound;
    case ENOTDIR:
        return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return kErrorAccessDenied;
    case EEXIST:
        return kErrorAlreadyExists;
    case ENOTEMPTY:
        return kErrorDirNotEmpty;
    case EXDEV:
        return kErrorNotSameDevice;
    case ENOSPC:
    case EDQUOT:
        return kErrorDiskFull;
    case ENAMETOOLONG:
        return kErrorFilenameTooLong;
    case ELOOP:
        return kErrorCantResolveFilename;
    case EBUSY:
    case ETXTBSY:
        return kErrorSharingViolation;
    case EINVAL:
        return kErrorInvalidParameter;
    case ENOMEM:
        return 8;
    default:
        return kErrorIoDevice;
    }
}

SysError ErrnoError(int error) {
    return MakeSysError(Win32FromErrno(error));
}

Result<std::string> ReadHostFile(std::string const& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return ErrnoError(errno);
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t const got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoError(errno);
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

Result<void> WriteHostFileAtomic(std::string const& path, std::string_view bytes, bool flush) {
    // Unique per process and call, so two threads or two processes never share a temporary file.
    static std::atomic<std::uint64_t> counter{0};
    std::string const temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.Get() < 0)
        return ErrnoError(errno);
    auto written = WriteAll(fd.Get(), bytes);
    if (written && flush && ::fsync(fd.Get()) != 0)
        written = ErrnoError(errno);
    int const raw = fd.Release();
    if (::close(raw) != 0 && written)
        written = ErrnoError(errno);
    if (written && ::rename(temp.c_str(), path.c_str()) != 0)
        written = ErrnoError(errno);
    if (!written)
        ::unlink(temp.c_str());
    return written;
}

core::Result<std::string> MakeTempFolder(std::string_view prefix) {
    char const* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + std::string(prefix) + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return core::Error("create a temporary folder: " + ErrnoError(errno).text);
    return pattern;
}

void RemoveHostTree(std::string const& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

core::Result<void> MakeHostFolders(std::string const& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error)
        return core::Error("create " + path + ": " + ErrnoError(error.value()).text);
    return core::Ok();
}

std::optional<std::string> CanonicalHostPath(std::string const& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::nullopt;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

std::int64_t HostNowUnixNanos() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::uint64_t FileTimeFromUnixNanos(std::int64_t unixNanos) {
    constexpr std::int64_t kEpochDifference = 116444736000000000; // 1601 to 1970 in 100 ns units
    return static_cast<std::uint64_t>(unixNanos / 100 + kEpochDifference);
}

} // namespace platform::sim
