/*
 * Finds data folders named exactly like an application and records every file below one, so that a
 * later removal can prove nothing changed in between. SafeDataName screens a name before any
 * folder is matched against it. SnapshotLeftover opens the root as a held folder and passes it to
 * Walk, which recurses through held sub-folders and appends to the caller's vector. UnchangedFiles
 * compares two recordings element by element, so order, sizes and times must all agree.
 * ScanAppLeftovers is a separate read-only listing that only finds and sizes matching folders.
 */
#include "baseline/leftovers.h"

#include "baseline/inventory.h"
#include "cleaner/tree.h"
#include "core/text.h"
#include "core/winpath.h"
#include "storage/protection.h"

#include <algorithm>
#include <array>
#include <memory>

namespace baseline {
namespace {

namespace winpath = core::winpath;

// All are lower case because SafeDataName lower-cases the name before looking it up; a name found
// here is refused as too broad to belong to one application.
constexpr std::array<std::string_view, 14> kBroadNames = {
    "amd",    "temp",    "cache",    "intel",    "adobe",   "apple",     "google",
    "nvidia", "windows", "packages", "programs", "kelmira", "microsoft", "common files"};

// The limit is checked before each entry, so a walk over a larger tree stops as soon as
// kLeftoverFileLimit files are recorded. Links are never skipped quietly: one anywhere below the
// root ends the whole walk, so a recording never leaves out a redirected part.
core::Result<void> Walk(platform::IFolder& folder, std::string const& path,
                        std::vector<LeftoverFile>& recorded) {
    // The listing is collected in full first, so opening and recursing into sub-folders happens
    // only after List has finished with this folder.
    std::vector<platform::FileInfo> entries;
    auto listed = folder.List([&](platform::FileInfo const& entry) {
        entries.push_back(entry);
        return true;
    });
    if (!listed)
        return platform::ToError("list " + path, listed.error());
    for (platform::FileInfo const& entry : entries) {
        if (recorded.size() >= kLeftoverFileLimit)
            return core::Error("folder exceeds the 20,000-file review limit");
        std::string const child = path + "\\" + entry.name;
        if (entry.IsReparsePoint())
            return core::Error("redirected path excluded: " + child);
        if (!entry.isDir) {
            // The size is cast to the signed type of LeftoverFile so that later comparisons with
            // the recording are exact.
            recorded.push_back({child, static_cast<std::int64_t>(entry.sizeBytes), entry.lastWriteUnixNanos});
            continue;
        }
        // The sub-folder is opened relative to the held parent. An entry that became a link after
        // the listing comes back as kErrorReparsePoint and gets the same message as a link seen in
        // the listing.
        auto sub = folder.OpenFolder(entry.name);
        if (!sub) {
            if (sub.error().code == platform::kErrorReparsePoint)
                return core::Error("redirected path excluded: " + child);
            return platform::ToError("open " + child, sub.error());
        }
        // The first error from a deeper level ends the walk and is passed up unchanged.
        if (auto walked = Walk(**sub, child, recorded); !walked)
            return walked;
    }
    return core::Ok();
}

} // namespace

bool SafeDataName(std::string_view name) {
    // A name of two characters such as "ab" is refused here, while "abc" goes on to the next
    // checks.
    if (name.size() <= 2 || name.find_first_of("\\/:") != std::string_view::npos)
        return false;
    if (winpath::IsUnsafeName(name))
        return false;
    // "MICROS~1": an 8.3 alias names some other folder than its text says.
    for (std::size_t i = name.find('~'); i != std::string_view::npos; i = name.find('~', i + 1)) {
        // Only a tilde followed by a digit is refused: "MICROS~1" fails at its '~1', while "a~b"
        // or a trailing '~' passes.
        if (i + 1 < name.size() && name[i + 1] >= '0' && name[i + 1] <= '9')
            return false;
    }
    // "Microsoft" lower-cases to an entry in kBroadNames and is refused.
    std::string const lower = core::UnicodeLower(name);
    return std::find(kBroadNames.begin(), kBroadNames.end(), lower) == kBroadNames.end();
}

core::Result<void> SnapshotLeftover(platform::IFileSystem& files, std::string const& folder,
                                    std::vector<LeftoverFile>& recorded) {
    // The vector is cleared first, so it reflects only this walk, even when the walk stops early.
    recorded.clear();
    auto held = cleaner::OpenHeldFolder(files, folder);
    // Any failure to open the root, not only a link, is reported with the redirected-path message.
    if (!held) {
        return core::Error("redirected path excluded: " + folder);
    }
    return Walk(**held, folder, recorded);
}

// The defaulted operator== of LeftoverFile compares path, size and modification time, so a file
// that was added, removed, reordered or touched makes the recordings differ.
bool UnchangedFiles(std::vector<LeftoverFile> const& before, std::vector<LeftoverFile> const& after) {
    return before == after;
}

std::vector<models::AppLeftoverFolder> ScanAppLeftovers(platform::Platform& platform, std::string_view name,
                                                        std::string_view /*publisher*/) {
    std::vector<models::AppLeftoverFolder> found;
    // Leading and trailing space is trimmed first; a name shorter than three characters after
    // trimming yields an empty list.
    std::string const key(core::Trim(name));
    if (key.size() < 3)
        return found;
    std::string const lowerKey = core::UnicodeLower(key);
    // Each pair holds the environment variable to read and the location label stored with every
    // match found under it.
    constexpr std::pair<std::string_view, std::string_view> kPlaces[] = {
        {"LOCALAPPDATA", "LocalAppData"}, {"APPDATA", "AppData"}, {"ProgramData", "ProgramData"}};
    for (auto const& [variable, locationType] : kPlaces) {
        auto base = platform.environment.Get(variable);
        // A location whose variable is unset or empty is skipped.
        if (!base || base->empty())
            continue;
        std::vector<std::string> matches;
        auto listed = platform.files.ListDir(*base, [&](platform::FileInfo const& entry) {
            // Only direct children are compared, as whole names ignoring case, so "Foo" does not
            // match "Foo Tools".
            if (entry.isDir && !entry.IsReparsePoint() && core::UnicodeLower(entry.name) == lowerKey)
                matches.push_back(winpath::Join(*base, entry.name));
            return true;
        });
        // A base that cannot be listed is skipped without a note, and matches from the other
        // locations are still returned.
        if (!listed)
            continue;
        for (std::string const& path : matches) {
            // A link in any ancestor of a match removes that match.
            if (storage::HasReparseAncestor(platform.files, platform.environment, path))
                continue;
            std::int64_t const bytes = cleaner::TreeBytes(platform.files, path);
            // Bytes are turned into KiB for FormatKB: 2,097,152 bytes is 2048 KiB, which formats
            // as "2.0 MB".
            found.push_back(
                {path, bytes, FormatKB(static_cast<std::uint64_t>(bytes) / 1024), std::string(locationType)});
        }
    }
    return found;
}

} // namespace baseline
