// The Win32 file system: metadata without following links, sorted listings, atomic renames and the
// canonical forms of a path (full, long, final). Long paths take the "\\?\" form at the call only.
#pragma once

#include "platform/files.h"

namespace platform::win32 {

// Stateless; every method may be called from any thread.
class Win32FileSystem final : public IFileSystem {
public:
    Result<FileInfo> Lstat(std::string_view path) override;
    Result<void> SetAttributes(std::string_view path, std::uint32_t attributes) override;
    Result<void> ListDir(std::string_view path, ListCallback const& onEntry) override;
    Result<std::unique_ptr<IFileReader>> OpenRead(std::string_view path) override;
    Result<std::string> ReadFile(std::string_view path) override;
    Result<std::unique_ptr<IFileWriter>> Create(std::string_view path, CreateMode mode) override;
    Result<void> Rename(std::string_view from, std::string_view to, RenameMode mode) override;
    Result<void> DeleteFile(std::string_view path) override;
    Result<void> CreateDirectory(std::string_view path) override;
    Result<void> CreateDirectories(std::string_view path) override;
    Result<void> RemoveEmptyDirectory(std::string_view path) override;
    Result<std::unique_ptr<IFolder>> OpenFolder(std::string_view path) override;
    Result<WinPath> FullPath(std::string_view path) override;
    Result<WinPath> LongPath(std::string_view path) override;
    Result<WinPath> ShortPath(std::string_view path) override;
    Result<WinPath> FinalPath(std::string_view path) override;
    std::uint32_t LogicalDrives() override;
    std::uint32_t DriveType(std::string_view root) override;
    Result<DiskSpace> FreeSpace(std::string_view root) override;
};

} // namespace platform::win32
