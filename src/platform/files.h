// Files, folders and volumes, with Windows semantics on both backends: paths compare ignoring case,
// attributes and reparse points are Windows', and every call reports "missing" (2 or 3) apart from "failed".
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Windows file attribute bits.
inline constexpr std::uint32_t kAttrReadOnly = 0x1;
inline constexpr std::uint32_t kAttrHidden = 0x2;
inline constexpr std::uint32_t kAttrSystem = 0x4;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;
inline constexpr std::uint32_t kAttrNormal = 0x80;
inline constexpr std::uint32_t kAttrReparsePoint = 0x400;

// Reparse tags: a junction (mount point) and a symbolic link.
inline constexpr std::uint32_t kReparseTagMountPoint = 0xA0000003;
inline constexpr std::uint32_t kReparseTagSymlink = 0xA000000C;

// GetDriveTypeW's answers.
inline constexpr std::uint32_t kDriveUnknown = 0;
inline constexpr std::uint32_t kDriveNoRootDir = 1;
inline constexpr std::uint32_t kDriveRemovable = 2;
inline constexpr std::uint32_t kDriveFixed = 3;
inline constexpr std::uint32_t kDriveRemote = 4;
inline constexpr std::uint32_t kDriveCdRom = 5;

// What is known about one file or folder without following a link. Times are nanoseconds since the Unix
// epoch, UTC.
struct FileInfo {
    std::string name; // the last element as stored (its real case)
    bool isDir = false;
    std::uint64_t sizeBytes = 0; // 0 for folders
    std::uint32_t attributes = 0;
    std::uint32_t reparseTag = 0; // 0 unless attributes has kAttrReparsePoint
    std::int64_t lastWriteUnixNanos = 0;
    std::int64_t creationUnixNanos = 0;

    bool IsReparsePoint() const { return (attributes & kAttrReparsePoint) != 0; }
    bool IsHidden() const { return (attributes & kAttrHidden) != 0; }
    bool IsSystem() const { return (attributes & kAttrSystem) != 0; }
};

struct DiskSpace {
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;              // free on the volume
    std::uint64_t availableToCallerBytes = 0; // free for this user (quotas)
};

// A file opened for reading. Not thread-safe; closes on destruction.
class IFileReader {
public:
    virtual ~IFileReader() = default;
    // Reads up to buffer.size() bytes; 0 at the end of the file.
    virtual Result<std::size_t> Read(std::span<char> buffer) = 0;
    // Reads up to buffer.size() bytes from `offset` on, without the cost of reading up to it; 0 at or past
    // the end of the file. Where Read goes on from afterwards is unspecified.
    virtual Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) = 0;
    // The open file as it is now (GetFileInformationByHandle): its size, attributes and times, even when
    // its name has meanwhile been given to another file. `name` is left empty.
    virtual Result<FileInfo> Info() = 0;
};

// A file opened for writing. Not thread-safe. Destruction closes it, ignoring errors: call Close to see
// them.
class IFileWriter {
public:
    virtual ~IFileWriter() = default;
    virtual Result<void> Write(std::string_view bytes) = 0;
    // Asks the system to put the written bytes on the disk (FlushFileBuffers).
    virtual Result<void> Flush() = 0;
    virtual Result<void> Close() = 0;
};

enum class CreateMode {
    New,      // fails with 80 when the file exists (CREATE_NEW)
    Truncate, // creates or empties (CREATE_ALWAYS)
};

enum class RenameMode {
    NoReplace, // fails with 183 when the target exists
    Replace,   // replaces an existing file in one step
};

// Called once per entry, in name order (ordinal, ignoring case); return false to stop early.
using ListCallback = std::function<bool(FileInfo const& entry)>;

// Hands a folder's entries to `onEntry` in that order (names equal but for case by their bytes) until it
// says stop: what every listing of every backend ends with.
void DeliverInNameOrder(std::vector<FileInfo>& entries, ListCallback const& onEntry);

// A folder held open, never through a link or junction: whatever later happens to its name (renamed,
// replaced by a junction into a system folder), every call below acts inside the folder that was opened.
// Checking a path and then acting on it by name again would act wherever the name leads by then. `name`
// is always one element of this folder, never a path; the calls never follow a link in it. Not
// thread-safe; closes on destruction.
class IFolder {
public:
    virtual ~IFolder() = default;

    // Where the folder is now, every link above it resolved (GetFinalPathNameByHandleW), without "\\?\".
    virtual Result<WinPath> Path() = 0;
    virtual Result<void> List(ListCallback const& onEntry) = 0;
    // The entry itself, a link described and not followed. Missing: 2.
    virtual Result<FileInfo> Stat(std::string_view name) = 0;
    // A subfolder, held open in turn. A link or junction there is refused with kErrorReparsePoint.
    virtual Result<std::unique_ptr<IFolder>> OpenFolder(std::string_view name) = 0;
    // Creates a subfolder; 183 when the name is taken.
    virtual Result<void> CreateDirectory(std::string_view name) = 0;
    // A file of this folder for reading; a link there is refused with kErrorReparsePoint.
    virtual Result<std::unique_ptr<IFileReader>> OpenRead(std::string_view name) = 0;
    // A new file of this folder (CreateMode::New: 80 when the name is taken).
    virtual Result<std::unique_ptr<IFileWriter>> CreateFile(std::string_view name) = 0;
    virtual Result<void> SetAttributes(std::string_view name, std::uint32_t attributes) = 0;
    // Deletes a file, or a link or junction itself. A read-only file refuses (5), as DeleteFileW does.
    virtual Result<void> DeleteFile(std::string_view name) = 0;
    // Removes an empty subfolder (145 when not empty), or a folder link itself.
    virtual Result<void> RemoveEmptyDirectory(std::string_view name) = 0;
    // Moves the entry into `target` (a folder of the same file system object, on the same volume: 17
    // otherwise) as `newName`, never replacing anything: 183 when the name is taken there.
    virtual Result<void> MoveTo(std::string_view name, IFolder& target, std::string_view newName) = 0;
};

// Every method may be called from any thread. Paths are absolute Windows paths; a relative path is
// refused with 123 so that nothing ever depends on the working folder.
class IFileSystem {
public:
    virtual ~IFileSystem() = default;

    // Metadata of the path itself; a link or junction is described, not followed. Missing: 2 or 3.
    virtual Result<FileInfo> Lstat(std::string_view path) = 0;
    virtual Result<void> SetAttributes(std::string_view path, std::uint32_t attributes) = 0;
    // The folder's entries without "." and "..", in name order. A missing folder gives 3; a file gives 267.
    virtual Result<void> ListDir(std::string_view path, ListCallback const& onEntry) = 0;
    virtual Result<std::unique_ptr<IFileReader>> OpenRead(std::string_view path) = 0;
    // The whole file; convenient for the small JSON files of the data folder.
    virtual Result<std::string> ReadFile(std::string_view path) = 0;
    // Missing parent folder: 3.
    virtual Result<std::unique_ptr<IFileWriter>> Create(std::string_view path, CreateMode mode) = 0;
    // Moves a file or folder within one volume (MoveFileExW).
    virtual Result<void> Rename(std::string_view from, std::string_view to, RenameMode mode) = 0;
    // Deletes a file, or a link or junction itself (never what it points to).
    virtual Result<void> DeleteFile(std::string_view path) = 0;
    // Creates one folder; 183 when it exists, 3 when its parent is missing.
    virtual Result<void> CreateDirectory(std::string_view path) = 0;
    // Creates the folder and any missing parents; an existing folder is success.
    virtual Result<void> CreateDirectories(std::string_view path) = 0;
    // Removes an empty folder (or a junction, without touching its target); 145 when not empty.
    virtual Result<void> RemoveEmptyDirectory(std::string_view path) = 0;
    // Holds a folder open for acting inside it (see IFolder). The folders above it are followed as usual,
    // so the caller compares Path() with where it meant to be; a link or junction as the last element is
    // refused with kErrorReparsePoint, a file with 267.
    virtual Result<std::unique_ptr<IFolder>> OpenFolder(std::string_view path) = 0;

    // GetFullPathNameW: resolves "." and "..", drops trailing dots and spaces from each element.
    virtual Result<WinPath> FullPath(std::string_view path) = 0;
    // GetLongPathNameW: expands 8.3 short names; the path must exist.
    virtual Result<WinPath> LongPath(std::string_view path) = 0;
    // GetShortPathNameW: each element's 8.3 alias where it has one; the path must exist.
    virtual Result<WinPath> ShortPath(std::string_view path) = 0;
    // The path after every link and junction is followed (GetFinalPathNameByHandleW), without "\\?\".
    virtual Result<WinPath> FinalPath(std::string_view path) = 0;

    // Bit n set for drive letter 'A' + n.
    virtual std::uint32_t LogicalDrives() = 0;
    // One of the kDrive* values for a root such as "C:\".
    virtual std::uint32_t DriveType(std::string_view root) = 0;
    virtual Result<DiskSpace> FreeSpace(std::string_view root) = 0;
};

} // namespace platform
