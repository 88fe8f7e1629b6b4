// Walking and removing folder trees without ever following a junction or link: a link met anywhere,
// at the top included, is described or removed itself, never what it points to. Stateless; any thread.
#pragma once

#include "core/result.h"
#include "platform/files.h"

#include <cstdint>
#include <functional>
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

// Removes `path` with everything below it. A link or junction, at the top or inside, is removed itself
// and its target is never touched. Stops at the first failure and returns it (parts may already be gone).
core::Result<void> RemoveTree(platform::IFileSystem& files, std::string const& path);

} // namespace cleaner
