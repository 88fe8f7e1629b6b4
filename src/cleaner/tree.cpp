#include "cleaner/tree.h"

#include "core/winpath.h"

#include <optional>
#include <vector>

namespace cleaner {
namespace {

namespace winpath = core::winpath;

std::int64_t BytesBelow(platform::IFileSystem& files, std::string const& path,
                        platform::FileInfo const& info) {
    if (!info.isDir || IsLink(info))
        return IsLink(info) ? 0 : static_cast<std::int64_t>(info.sizeBytes);
    std::int64_t total = 0;
    (void)files.ListDir(path, [&](platform::FileInfo const& entry) {
        total += BytesBelow(files, winpath::Join(path, entry.name), entry);
        return true;
    });
    return total;
}

} // namespace

std::int64_t TreeBytes(platform::IFileSystem& files, std::string const& path) {
    auto info = files.Lstat(path);
    if (!info)
        return 0;
    return BytesBelow(files, path, *info);
}

core::Result<std::unique_ptr<platform::IFolder>> OpenHeldFolder(platform::IFileSystem& files,
                                                                std::string const& path) {
    std::string expected = winpath::Clean(path);
    auto folder = files.OpenFolder(expected);
    if (!folder) {
        if (folder.error().code == platform::kErrorReparsePoint)
            return core::Error("path is redirected: " + path);
        return platform::ToError("open " + path, folder.error());
    }
    // Short names written in the path name the same folder: compare long names.
    if (auto longPath = files.LongPath(expected))
        expected = winpath::Clean(*longPath);
    auto now = (*folder)->Path();
    if (!now)
        return platform::ToError("open " + path, now.error());
    if (!winpath::EqualFold(winpath::Clean(*now), expected))
        return core::Error("path is redirected: " + path);
    return std::move(*folder);
}

core::Result<std::unique_ptr<platform::IFolder>> MakeHeldFolders(platform::IFileSystem& files,
                                                                 std::string const& path) {
    std::string existing = winpath::Clean(path);
    std::vector<std::string> missing; // innermost first
    for (;;) {
        auto info = files.Lstat(existing);
        if (info)
            break;
        if (!platform::IsMissing(info.error()))
            return platform::ToError("open " + existing, info.error());
        std::string parent = winpath::Parent(existing);
        if (winpath::EqualFold(parent, existing))
            return platform::ToError("open " + path, info.error()); // the volume itself is missing
        missing.push_back(winpath::Base(existing));
        existing = std::move(parent);
    }
    auto held = OpenHeldFolder(files, existing);
    if (!held)
        return held;
    std::unique_ptr<platform::IFolder> folder = std::move(*held);
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
        existing = winpath::Join(existing, *name);
        // Another program may make it meanwhile; a folder of that name will do, a link will not.
        if (auto made = folder->CreateDirectory(*name);
            !made && made.error().code != platform::kErrorAlreadyExists)
            return platform::ToError("create " + existing, made.error());
        auto child = folder->OpenFolder(*name);
        if (!child) {
            if (child.error().code == platform::kErrorReparsePoint)
                return core::Error("path is redirected: " + path);
            return platform::ToError("open " + existing, child.error());
        }
        folder = std::move(*child);
    }
    return folder;
}

platform::Result<void> DeleteHeldFile(platform::IFolder& folder, platform::FileInfo const& entry) {
    // Read-only junk (an installer's leftovers often are) goes like any other file.
    if ((entry.attributes & platform::kAttrReadOnly) != 0 && !IsLink(entry))
        (void)folder.SetAttributes(entry.name, entry.attributes & ~platform::kAttrReadOnly);
    return folder.DeleteFile(entry.name);
}

core::Result<void> RemoveEntry(platform::IFolder& folder, std::string const& folderPath,
                               platform::FileInfo const& entry) {
    std::string const path = winpath::Join(folderPath, entry.name);
    if (IsLink(entry) || !entry.isDir) {
        // A folder link or junction goes as an empty folder would, which removes the link and never its
        // target.
        auto removed = entry.isDir ? folder.RemoveEmptyDirectory(entry.name) : DeleteHeldFile(folder, entry);
        if (!removed)
            return platform::ToError("remove " + path, removed.error());
        return core::Ok();
    }
    auto child = folder.OpenFolder(entry.name);
    if (!child)
        return platform::ToError("open " + path, child.error());
    std::vector<platform::FileInfo> entries;
    auto listed = (*child)->List([&](platform::FileInfo const& item) {
        entries.push_back(item);
        return true;
    });
    if (!listed)
        return platform::ToError("list " + path, listed.error());
    for (auto const& item : entries) {
        if (auto removed = RemoveEntry(**child, path, item); !removed)
            return removed;
    }
    child->reset();
    if (auto removed = folder.RemoveEmptyDirectory(entry.name); !removed)
        return platform::ToError("remove " + path, removed.error());
    return core::Ok();
}

core::Result<void> RemoveTree(platform::IFileSystem& files, std::string const& path) {
    std::string const cleaned = winpath::Clean(path);
    std::string const parentPath = winpath::Parent(cleaned);
    if (winpath::EqualFold(parentPath, cleaned))
        return core::Error("a drive's root cannot be removed: " + path);
    auto parent = OpenHeldFolder(files, parentPath);
    if (!parent)
        return std::move(parent).error();
    auto info = (*parent)->Stat(winpath::Base(cleaned));
    if (!info)
        return platform::ToError("remove " + path, info.error());
    return RemoveEntry(**parent, parentPath, *info);
}

} // namespace cleaner
