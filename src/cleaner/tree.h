// Walking and removing folder trees without ever following a junction or link: a link met anywhere,
// at the top included, is described or removed itself, never what it points to. Removal acts through
// held folders (platform::IFolder): a folder is opened once, checked, and everything below it is removed
// relative to it, so a folder swapped for a junction mid-run leads nowhere. Stateless; any thread.
#pragma once

#include "core/result.h"
#include "platform/files.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace cleaner {

// A link or junction of any kind, as far as walking is concerned.
inline bool IsLink(platform::FileInfo const& info) {
    return info.IsReparsePoint();
}

// Sum of the sizes of everything below (and including) `path` that is not a folder; links count as
// nothing and are not entered. Unreadable parts contribute nothing.
std::int64_t TreeBytes(platform::IFileSystem& files, std::string const& path);

// Holds the folder `path` open after checking it is where the path says: neither it nor any folder above
// it is a link or junction (the held folder's own path is `path`, long names compared ignoring case).
// Fails with "path is redirected: <path>" when it is not.
core::Result<std::unique_ptr<platform::IFolder>> OpenHeldFolder(platform::IFileSystem& files,
                                                                std::string const& path);

// Holds the folder `path`, first creating it and any missing folder above it, each through its held
// parent, so that no folder is ever created through a link. Fails as OpenHeldFolder does.
core::Result<std::unique_ptr<platform::IFolder>> MakeHeldFolders(platform::IFileSystem& files,
                                                                 std::string const& path);

// Removes the entry `entry` of the held folder `folder` (whose path is `folderPath`, for messages) with
// everything below it. A link or junction is removed itself; a read-only file has the attribute cleared on
// the file itself first. Stops at the first failure and returns it (parts may already be gone).
core::Result<void> RemoveEntry(platform::IFolder& folder, std::string const& folderPath,
                               platform::FileInfo const& entry);

// Removes `path` with everything below it, through its held parent folder.
core::Result<void> RemoveTree(platform::IFileSystem& files, std::string const& path);

// Deletes the file `entry` of `folder`, clearing its read-only attribute first (through the folder, so
// never through a link).
platform::Result<void> DeleteHeldFile(platform::IFolder& folder, platform::FileInfo const& entry);

} // namespace cleaner
