// Finding and recording what an uninstalled application left behind: folders named exactly like it in the
// per-user and machine-wide data locations. Walks go through held folders (cleaner::OpenHeldFolder), so
// the root is checked for links once and every folder below is refused if it is a link when entered.
// Stateless; any thread.
#pragma once

#include "core/result.h"
#include "models/software.h"
#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace baseline {

inline constexpr std::size_t kLeftoverFileLimit = 20000;

// One file recorded by a review.
struct LeftoverFile {
    std::string path;
    std::int64_t size = 0;
    std::int64_t modifiedUnixNanos = 0;

    friend bool operator==(LeftoverFile const&, LeftoverFile const&) = default;
};

// True when `name` may be matched as a data folder name: more than two characters, one path element that
// Windows keeps as written (no separator, colon, reserved character, trailing dot or space, device name,
// or 8.3-style "~<digit>" alias), and not a shared vendor or system folder name ("Microsoft", "Temp", ...).
bool SafeDataName(std::string_view name);

// Records every file below `folder` (held, never through a link) in walk order: name order, each folder
// before what it holds. Stops with "redirected path excluded: <path>" at a link or junction, with "folder
// exceeds the 20,000-file review limit" once the limit is reached, or with the first error reading the
// tree. `files` holds what was recorded before a stop.
core::Result<void> SnapshotLeftover(platform::IFileSystem& files, std::string const& folder,
                                    std::vector<LeftoverFile>& recorded);

// The same files, in the same order, with the same sizes and modification instants.
bool UnchangedFiles(std::vector<LeftoverFile> const& before, std::vector<LeftoverFile> const& after);

// Read-only: folders directly inside LocalAppData, Roaming AppData and ProgramData whose name equals the
// application's name ignoring case, with their sizes (links are neither matched nor entered). The
// publisher plays no part. Never fails; what cannot be read is left out.
std::vector<models::AppLeftoverFolder> ScanAppLeftovers(platform::Platform& platform, std::string_view name,
                                                        std::string_view publisher);

} // namespace baseline
