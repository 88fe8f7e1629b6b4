#include "platform/sim/recycle_bin.h"

#include "core/winpath.h"

#include <functional>

namespace platform::sim {
namespace {

bool IsItemName(std::string_view name) {
    return name.size() > 2 && name[0] == '$' && (name[1] == 'R' || name[1] == 'r');
}

bool IsRecordName(std::string_view name) {
    return name.size() > 2 && name[0] == '$' && (name[1] == 'I' || name[1] == 'i');
}

// Regular files below (and including) `path`; links count as nothing and are not entered.
std::int64_t SizeOf(IFileSystem& files, std::string const& path, FileInfo const& info) {
    if (info.IsReparsePoint())
        return 0;
    if (!info.isDir)
        return static_cast<std::int64_t>(info.sizeBytes);
    std::int64_t total = 0;
    (void)files.ListDir(path, [&](FileInfo const& entry) {
        total += SizeOf(files, core::winpath::Join(path, entry.name), entry);
        return true;
    });
    return total;
}

// Removes a file, link or folder tree; a link is removed itself, never what it points to.
bool RemoveTree(IFileSystem& files, std::string const& path, FileInfo const& info) {
    if (!info.isDir || info.IsReparsePoint()) {
        if (info.isDir)
            return files.RemoveEmptyDirectory(path).HasValue();
        return files.DeleteFile(path).HasValue();
    }
    bool removed = true;
    auto listed = files.ListDir(path, [&](FileInfo const& entry) {
        removed = RemoveTree(files, core::winpath::Join(path, entry.name), entry) && removed;
        return true;
    });
    return listed && removed && files.RemoveEmptyDirectory(path);
}

} // namespace

std::string SimRecycleBin::Folder(char driveLetter) const {
    return std::string(1, driveLetter) + R"(:\$Recycle.Bin\)" + m_pc.UserSid();
}

std::vector<std::string> SimRecycleBin::ExistingFolders() {
    std::vector<std::string> folders;
    std::uint32_t const drives = m_files.LogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if ((drives & (1u << i)) == 0)
            continue;
        std::string folder = Folder(static_cast<char>('A' + i));
        auto info = m_files.Lstat(folder);
        if (info && info->isDir && !info->IsReparsePoint())
            folders.push_back(std::move(folder));
    }
    return folders;
}

Result<RecycleBinCounts> SimRecycleBin::Query() {
    RecycleBinCounts counts;
    for (auto const& folder : ExistingFolders()) {
        (void)m_files.ListDir(folder, [&](FileInfo const& entry) {
            if (IsItemName(entry.name)) {
                counts.itemCount += 1;
                counts.sizeBytes += SizeOf(m_files, core::winpath::Join(folder, entry.name), entry);
            }
            return true;
        });
    }
    return counts;
}

Result<void> SimRecycleBin::Empty() {
    auto const folders = ExistingFolders();
    if (folders.empty())
        return SysError{kHResultFileNotFound, "The system cannot find the file specified"};
    bool allRemoved = true;
    for (auto const& folder : folders) {
        std::vector<FileInfo> entries;
        (void)m_files.ListDir(folder, [&](FileInfo const& entry) {
            if (IsItemName(entry.name) || IsRecordName(entry.name))
                entries.push_back(entry);
            return true;
        });
        for (auto const& entry : entries)
            allRemoved = RemoveTree(m_files, core::winpath::Join(folder, entry.name), entry) && allRemoved;
    }
    if (!allRemoved)
        return SysError{kHResultFail, "Unspecified error"};
    return {};
}

} // namespace platform::sim
