#include "cleaner/tree.h"

#include "core/winpath.h"

#include <optional>

namespace cleaner {
namespace {

std::int64_t BytesBelow(platform::IFileSystem& files, std::string const& path,
                        platform::FileInfo const& info) {
    if (!info.isDir || IsLink(info))
        return IsLink(info) ? 0 : static_cast<std::int64_t>(info.sizeBytes);
    std::int64_t total = 0;
    (void)files.ListDir(path, [&](platform::FileInfo const& entry) {
        total += BytesBelow(files, core::winpath::Join(path, entry.name), entry);
        return true;
    });
    return total;
}

core::Result<void> RemoveBelow(platform::IFileSystem& files, std::string const& path,
                               platform::FileInfo const& info) {
    if (IsLink(info) || !info.isDir) {
        // A folder link or junction goes with RemoveDirectory, which removes the link and never its target.
        auto removed = info.isDir ? files.RemoveEmptyDirectory(path) : files.DeleteFile(path);
        if (!removed)
            return platform::ToError("remove " + path, removed.error());
        return core::Ok();
    }
    std::optional<core::Error> failure;
    auto listed = files.ListDir(path, [&](platform::FileInfo const& entry) {
        auto removed = RemoveBelow(files, core::winpath::Join(path, entry.name), entry);
        if (!removed)
            failure = removed.error();
        return removed.HasValue();
    });
    if (failure)
        return std::move(*failure);
    if (!listed)
        return platform::ToError("list " + path, listed.error());
    if (auto removed = files.RemoveEmptyDirectory(path); !removed)
        return platform::ToError("remove " + path, removed.error());
    return core::Ok();
}

} // namespace

std::int64_t TreeBytes(platform::IFileSystem& files, std::string const& path) {
    auto info = files.Lstat(path);
    if (!info)
        return 0;
    return BytesBelow(files, path, *info);
}

core::Result<void> RemoveTree(platform::IFileSystem& files, std::string const& path) {
    auto info = files.Lstat(path);
    if (!info)
        return platform::ToError("remove " + path, info.error());
    return RemoveBelow(files, path, *info);
}

} // namespace cleaner
