// IFileSystem on the simulated PC's drives. Windows rules on a case-sensitive host: names compare
// ignoring case, attributes and reparse tags come from FileStore's metadata, a read-only file refuses
// deletion, a link is deleted or described itself and never followed by Lstat. Long names have 8.3 aliases
// (FileStore::ShortNameOf) that every lookup accepts and LongPath and ShortPath translate.
// Sharing modes are not simulated for this program's own handles: an open file can be renamed or deleted.
// A file marked in use (held open by another process) cannot. Any thread.
#pragma once

#include "platform/files.h"
#include "platform/sim/file_store.h"
#include "platform/sim/folder.h"

namespace platform::sim {

class SimFileSystem final : public IFileSystem {
public:
    explicit SimFileSystem(FileStore& store)
        : m_store(store) {}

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

    // Runs `hook` before each deletion or move, by path or through a held folder (tests only; set it before
    // use).
    void SetBeforeRemoveHook(BeforeRemoveHook hook) { m_beforeRemove = std::move(hook); }

private:
    // Locates an existing object: a missing last element gives 2.
    Result<Located> Existing(std::string_view path);
    // A process of the simulated PC holds the entry open without sharing delete.
    bool InUse(Located const& located);
    bool Denied(Located const& located);
    // The folder holding `located` may not be read, so Windows cannot even say whether the name exists.
    bool FolderDenied(Located const& located);
    void BeforeRemove(std::string_view path);

    FileStore& m_store;
    BeforeRemoveHook m_beforeRemove;
};

} // namespace platform::sim
