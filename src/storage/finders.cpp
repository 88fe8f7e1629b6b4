/*
 * Searches folder trees for a storage UI. It crawls a root to a chosen depth, measuring its
 * first-level folders on a small thread pool. It lists drive letters with their space, and keeps
 * the N largest files in a min-heap. It finds duplicate files by narrowing same-size files with a
 * head-and-tail sample and then a whole-content SHA-256. It also finds empty folders and removes
 * one. CheckedRoot validates every root, and WalkFiles gives the largest-file and duplicate
 * finders the same depth-first, link-avoiding walk. Removal checks the target in several spellings
 * and acts only through an opened parent folder.
 */
#include "storage/finders.h"

#include "core/ids.h"
#include "core/result.h"
#include "core/text.h"
#include "core/winpath.h"
#include "storage/attribution.h"
#include "storage/protection.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <queue>
#include <thread>
#include <unordered_map>

namespace storage {
namespace winpath = core::winpath;

namespace {

constexpr std::int64_t kMebibyte = 1048576;
// Applied when a caller passes a minimum of zero or less.
constexpr std::int64_t kDefaultLargest = 50 * kMebibyte;
constexpr std::int64_t kDefaultDuplicate = 5 * kMebibyte;
// Same-size files are first told apart by a sample: their first and their last block, where files made
// from one another (a copy cut short, a log that grew, a header or a trailer rewritten) most often
// differ. Files up to two blocks are read whole at once instead and hashed without a sample.
constexpr std::size_t kSampleBlock = 16 * 1024;
constexpr std::size_t kWholeAtOnce = 2 * kSampleBlock;
// Buffer for each hashing thread. The two sample blocks share its first 32 KiB, and whole-file
// hashing reads through it in 1 MiB pieces.
constexpr std::size_t kHashBuffer = 1024 * 1024;

// A 64-bit mix of `bytes` onto `seed`, eight bytes at a time in four independent lanes so the multiplies
// overlap; it only sorts samples into buckets, so a collision costs a full read, never a wrong group.
std::uint64_t MixSample(std::span<char const> bytes, std::uint64_t seed) {
    constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ULL;
    constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4FULL;
    // memcpy reads eight bytes at any alignment, in the machine's byte order.
    auto const load = [](char const* at) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    auto const round = [](std::uint64_t acc, std::uint64_t word) {
        acc += word * kP2;
        acc = (acc << 31) | (acc >> 33);
        return acc * kP1;
    };
    std::uint64_t lanes[4] = {seed + kP1 + kP2, seed + kP2, seed, seed - kP1};
    std::size_t at = 0;
    // Consumes 32 bytes per step, eight per lane. A 16 KiB sample block is exactly 512 steps with
    // no bytes left over.
    for (; at + 32 <= bytes.size(); at += 32) {
        for (std::size_t lane = 0; lane < 4; ++lane)
            lanes[lane] = round(lanes[lane], load(bytes.data() + at + 8 * lane));
    }
    // Each lane is rotated by a different amount before the sum, so the same value in two lanes
    // does not produce matching terms.
    std::uint64_t hash = ((lanes[0] << 1) | (lanes[0] >> 63)) + ((lanes[1] << 7) | (lanes[1] >> 57)) +
                         ((lanes[2] << 12) | (lanes[2] >> 52)) + ((lanes[3] << 18) | (lanes[3] >> 46));
    // Mixing in the length separates inputs that differ only in how many bytes they hold.
    hash += bytes.size();
    // Fewer than 32 bytes remain here, and they are taken one at a time.
    for (; at < bytes.size(); ++at)
        hash = round(hash, static_cast<unsigned char>(bytes[at]));
    // The final shifts and multiply spread every input bit across the result before it is used as
    // a bucket key.
    hash ^= hash >> 33;
    hash *= kP2;
    hash ^= hash >> 29;
    return hash;
}

unsigned HashReaders() {
    // 0 when the count is unknown.
    return std::clamp(std::thread::hardware_concurrency(), 1U, kMaxHashReaders);
}

// Fills `buffer` from `offset` on unless the file ends first; false on a short or failed read.
bool ReadFully(platform::IFileReader& reader, std::uint64_t offset, std::span<char> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        // ReadAt may return fewer bytes than asked, so the loop continues from where the last read
        // stopped. A zero-length read means the file ended before the buffer was full.
        auto got = reader.ReadAt(offset + filled, buffer.subspan(filled));
        if (!got || *got == 0)
            return false;
        filled += *got;
    }
    return true;
}

core::Result<std::string> CheckedRoot(std::string const& path) {
    std::string const text(core::Trim(path));
    // A relative path is refused, and the trimmed text is quoted in the message.
    if (!winpath::IsAbs(text))
        return core::Error("choose a folder or drive by its full path: " + text);
    return winpath::Clean(text);
}

// Hands every file below `root` to `onFile(folder, entry)`, depth first without recursion, never entering a
// link or a protected folder. Fails only when the root itself cannot be listed; folders below it that
// cannot be read are skipped.
template <typename OnFile>
core::Result<void> WalkFiles(platform::IFileSystem& files, SystemPaths const& system, std::string const& root,
                             OnFile onFile) {
    // Last in, first out: of each folder's children, the one listed last is walked first.
    std::vector<std::string> stack{root};
    bool first = true;
    while (!stack.empty()) {
        std::string folder = std::move(stack.back());
        stack.pop_back();
        auto listed = files.ListDir(folder, [&](platform::FileInfo const& entry) {
            if (entry.IsReparsePoint())
                return true;
            // Folders are never handed to `onFile`. A protected folder is neither entered nor
            // reported, and links were already passed over above.
            if (entry.isDir) {
                std::string child = winpath::Join(folder, entry.name);
                if (!system.IsProtected(child))
                    stack.push_back(std::move(child));
                return true;
            }
            onFile(folder, entry);
            return true;
        });
        // Only the first listing, the root, can fail the walk. After it, an unreadable folder
        // simply contributes nothing.
        if (!listed && first)
            return platform::ToError("read " + folder, listed.error());
        first = false;
    }
    return core::Ok();
}

// A walk's folder stack entry.
struct Pending {
    std::string path;
    std::uint32_t index = 0;
};

// One crawled entry, kept flat while its task runs and nested at the end.
struct Flat {
    models::StorageItem item;
    // Index of the parent entry in the same flat vector; the first-level folder at index 0 has
    // depth 1.
    std::uint32_t parent = 0;
    int depth = 0;
};

} // namespace

std::int64_t MebibytesToBytes(std::int64_t mebibytes) {
    // Saturates instead of overflowing. 8796093022208 MiB (2^43) exceeds INT64_MAX / 1048576 and
    // yields INT64_MAX. Values far enough below zero give 0, and other negatives such as -5 give
    // -5242880.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    if (mebibytes > kMax / kMebibyte)
        return kMax;
    if (mebibytes < std::numeric_limits<std::int64_t>::min() / kMebibyte)
        return 0;
    return mebibytes * kMebibyte;
}

core::Timestamp Finders::Local(std::int64_t unixNanos) {
    return core::Timestamp::FromUnixNanos(unixNanos, m_clock.LocalOffsetSeconds(unixNanos));
}

std::string Finders::DefaultRoot() {
    // A missing or blank USERPROFILE falls back to "C:\\".
    auto profile = m_environment.Get("USERPROFILE");
    if (profile && !core::Trim(*profile).empty())
        return std::string(core::Trim(*profile));
    return "C:\\";
}

// ---- crawler ----

core::Result<models::StorageItem> Finders::CrawlDirectory(std::string const& path, ScanOptions options) {
    auto checked = CheckedRoot(path);
    if (!checked)
        return std::move(checked).error();
    std::string const root = *checked;
    // Depth is clamped to 1 through kMaxCrawlDepth, so 0 or a negative value crawls one level.
    options.maxDepth = std::clamp(options.maxDepth, 1, kMaxCrawlDepth);
    auto info = m_files.Lstat(root);
    if (!info)
        return platform::ToError("read " + root, info.error());
    SystemPaths const system(m_environment);
    WindowsAttributes const flags = GetWindowsAttributes(m_files, m_environment, root);

    models::StorageItem node;
    node.path = root;
    node.name = winpath::Base(root);
    node.isDir = info->isDir;
    node.isHidden = flags.hidden;
    node.isSystem = flags.system;
    node.isReparse = flags.reparse;
    node.lastModified = Local(info->lastWriteUnixNanos);
    node.attribution = AttributeDirectory(root);
    // A file given as the root is answered as itself, with its size and a count of 1.
    if (!info->isDir) {
        node.sizeBytes = static_cast<std::int64_t>(info->sizeBytes);
        node.fileCount = 1;
        return node;
    }

    // Hidden entries pass only with includeHidden. Other entries pass unless their path is
    // protected and includeSystem is off; the system attribute alone is not tested here.
    auto const included = [&](std::string const& folder, platform::FileInfo const& entry) {
        if (entry.IsHidden() && !options.includeHidden)
            return false;
        return options.includeSystem || !system.IsProtected(winpath::Join(folder, entry.name));
    };
    auto const fileItem = [&](std::string const& folder, platform::FileInfo const& entry) {
        models::StorageItem item;
        item.path = winpath::Join(folder, entry.name);
        item.name = entry.name;
        item.sizeBytes = static_cast<std::int64_t>(entry.sizeBytes);
        item.isHidden = entry.IsHidden();
        item.isSystem = entry.IsSystem();
        item.isReparse = entry.IsReparsePoint();
        item.lastModified = Local(entry.lastWriteUnixNanos);
        item.attribution =
            entry.IsReparsePoint() ? std::string(kLinkAttribution) : AttributeDirectory(item.path);
        return item;
    };

    std::vector<models::StorageItem> tasks;
    std::vector<models::StorageItem> fileChildren;
    // Root folders become tasks that are measured later. Root files are counted at once, and every
    // file counts toward the totals. A file also becomes a row only with includeDetails and a size
    // at or above the minimum.
    auto listed = m_files.ListDir(root, [&](platform::FileInfo const& entry) {
        if (!included(root, entry))
            return true;
        if (entry.isDir) {
            models::StorageItem& folder = tasks.emplace_back();
            folder.path = winpath::Join(root, entry.name);
            folder.name = entry.name;
            folder.isDir = true;
            folder.isHidden = entry.IsHidden();
            folder.isSystem = entry.IsSystem();
            folder.isReparse = entry.IsReparsePoint();
            folder.lastModified = Local(entry.lastWriteUnixNanos);
            folder.attribution =
                entry.IsReparsePoint() ? std::string(kLinkAttribution) : AttributeDirectory(folder.path);
            return true;
        }
        node.sizeBytes += static_cast<std::int64_t>(entry.sizeBytes);
        node.fileCount += 1;
        if (options.includeDetails && static_cast<std::int64_t>(entry.sizeBytes) >= options.minFileSizeBytes)
            fileChildren.push_back(fileItem(root, entry));
        return true;
    });
    // The error names the root folder and fails the whole crawl.
    if (!listed)
        return platform::ToError("read scan folder " + root, listed.error());

    // Everything below a folder of the last level, counted without listing a child.
    auto const deepSize = [&](std::string const& top, models::StorageItem& into) {
        std::vector<std::string> stack{top};
        while (!stack.empty()) {
            std::string folder = std::move(stack.back());
            stack.pop_back();
            (void)m_files.ListDir(folder, [&](platform::FileInfo const& entry) {
                if (!entry.isDir) {
                    into.sizeBytes += static_cast<std::int64_t>(entry.sizeBytes);
                    into.fileCount += 1;
                    return true;
                }
                std::string child = winpath::Join(folder, entry.name);
                if (entry.IsReparsePoint() || (entry.IsHidden() && !options.includeHidden) ||
                    (!options.includeSystem && (entry.IsSystem() || system.IsProtected(child))))
                    return true;
                // Counts each folder entered, so the `into` record's dirCount covers its whole
                // subtree.
                into.dirCount += 1;
                stack.push_back(std::move(child));
                return true;
            });
        }
    };

    // One first-level folder: its levels are kept flat, then nested and summed in one backward pass.
    auto const measure = [&](models::StorageItem& top) {
        // A link task stays as it was listed, with no size; it still adds one folder to the root's
        // count later.
        if (top.isReparse)
            return;
        // At depth 1, each first-level folder gets subtree totals but no children.
        if (options.maxDepth <= 1) {
            deepSize(top.path, top);
            return;
        }
        std::vector<Flat> flat;
        flat.push_back({std::move(top), 0, 1});
        // `flat` grows while it is scanned, so it is indexed rather than iterated. The folder path
        // and depth are copied before listing because push_back may reallocate and move `flat[i]`.
        for (std::size_t i = 0; i < flat.size(); ++i) {
            if (!flat[i].item.isDir || flat[i].item.isReparse)
                continue;
            // A folder at the depth limit becomes a leaf that carries deepSize totals for
            // everything below it.
            if (flat[i].depth >= options.maxDepth) {
                models::StorageItem& item = flat[i].item;
                deepSize(item.path, item);
                continue;
            }
            std::string const folder = flat[i].item.path;
            int const depth = flat[i].depth;
            (void)m_files.ListDir(folder, [&](platform::FileInfo const& entry) {
                if (!included(folder, entry))
                    return true;
                if (entry.isDir) {
                    models::StorageItem child = fileItem(folder, entry);
                    child.isDir = true;
                    // The size the listing gives a folder entry is dropped, so the folder starts
                    // from zero and gets only what is summed into it.
                    child.sizeBytes = 0;
                    if (!entry.IsReparsePoint())
                        child.attribution = AttributeDirectory(child.path);
                    flat.push_back({std::move(child), static_cast<std::uint32_t>(i), depth + 1});
                    return true;
                }
                // Indexed again on each file rather than held as a reference, because a push_back
                // earlier in the same listing may have moved the vector.
                flat[i].item.sizeBytes += static_cast<std::int64_t>(entry.sizeBytes);
                flat[i].item.fileCount += 1;
                // Qualifying files become leaf entries. The `isDir` test above passes over them
                // during the scan.
                if (options.includeDetails &&
                    static_cast<std::int64_t>(entry.sizeBytes) >= options.minFileSizeBytes)
                    flat.push_back({fileItem(folder, entry), static_cast<std::uint32_t>(i), depth + 1});
                return true;
            });
        }
        // Every entry comes after its parent, so by the time an entry is moved up, all its
        // descendants are already in it. Example: folder A holding 2 files of 30 bytes adds 30
        // bytes, 2 files and 1 folder to its parent. A file entry only moves; it adds no totals,
        // because its folder already counted it.
        for (std::size_t i = flat.size() - 1; i > 0; --i) {
            models::StorageItem& item = flat[i].item;
            if (item.children.size() > 1)
                SortNodes(item.children);
            models::StorageItem& parent = flat[flat[i].parent].item;
            if (item.isDir) {
                parent.sizeBytes += item.sizeBytes;
                parent.fileCount += item.fileCount;
                parent.dirCount += item.dirCount + 1;
            }
            // Children arrive in reverse discovery order, and each list is sorted before its owner
            // moves up.
            parent.children.push_back(std::move(item));
        }
        // The loop stops before index 0, so the first-level folder's own children are sorted here.
        if (flat[0].item.children.size() > 1)
            SortNodes(flat[0].item.children);
        top = std::move(flat[0].item);
    };

    // A fixed pool: at most kCrawlReaders first-level folders are read at once.
    std::atomic<std::size_t> next{0};
    {
        std::vector<std::jthread> readers;
        // With no first-level folders, no thread is started.
        std::size_t const count = std::min<std::size_t>(kCrawlReaders, tasks.size());
        for (std::size_t r = 0; r < count; ++r) {
            readers.emplace_back([&] {
                // Each index is taken from the atomic counter exactly once, so each task is
                // measured by exactly one reader, and readers touch only their own task.
                for (std::size_t i = next++; i < tasks.size(); i = next++)
                    measure(tasks[i]);
            });
        }
    }
    // Runs after the readers have joined. Every task, links included, adds one folder to the
    // root's count.
    for (auto& folder : tasks) {
        node.sizeBytes += folder.sizeBytes;
        node.fileCount += folder.fileCount;
        node.dirCount += folder.dirCount + 1;
        node.children.push_back(std::move(folder));
    }
    for (auto& file : fileChildren)
        node.children.push_back(std::move(file));
    if (node.children.size() > 1)
        SortNodes(node.children);
    return node;
}

// ---- drives ----

core::Result<std::vector<models::StorageSnapshot>> Finders::ListDrives() {
    // Bit 0 stands for A and bit 25 for Z: a mask of 0b1100 gives C and D.
    std::uint32_t const mask = m_files.LogicalDrives();
    if (mask == 0)
        return core::Error("list Windows drives: no drive letters are assigned");
    std::vector<models::StorageSnapshot> drives;
    for (int letter = 0; letter < 26; ++letter) {
        if ((mask & (1U << letter)) == 0)
            continue;
        std::string root = std::string(1, static_cast<char>('A' + letter)) + ":\\";
        std::uint32_t const type = m_files.DriveType(root);
        // Letters whose type is unknown or that have no root directory are left out of the list.
        if (type == platform::kDriveUnknown || type == platform::kDriveNoRootDir)
            continue;
        models::StorageSnapshot drive;
        drive.id = root;
        drive.rootPath = root;
        // Space is asked only for removable and fixed drives. Other drive types, and drives whose
        // query fails, are listed with zero sizes.
        if (type == platform::kDriveRemovable || type == platform::kDriveFixed) {
            if (auto space = m_files.FreeSpace(root)) {
                drive.totalBytes = static_cast<std::int64_t>(space->totalBytes);
                drive.freeBytes = static_cast<std::int64_t>(space->freeBytes);
                drive.usedBytes = drive.totalBytes - drive.freeBytes;
            }
        }
        drives.push_back(std::move(drive));
    }
    return drives;
}

// ---- largest files ----

core::Result<std::vector<models::LargestFileInfo>>
Finders::FindLargestFiles(std::string const& path, std::int64_t minimumBytes, int limit) {
    // A blank path searches DefaultRoot.
    auto checked = CheckedRoot(core::Trim(path).empty() ? DefaultRoot() : path);
    if (!checked)
        return std::move(checked).error();
    std::int64_t const minimum = minimumBytes <= 0 ? kDefaultLargest : minimumBytes;
    // A limit of zero or less keeps 50 files.
    std::size_t const keep = limit <= 0 ? 50 : static_cast<std::size_t>(limit);
    SystemPaths const system(m_environment);

    struct Found {
        std::int64_t size;
        std::string folder;
        platform::FileInfo info;
    };
    auto const smaller = [](Found const& a, Found const& b) {
        return a.size > b.size;
    };
    // The smallest kept file on top: a new one replaces it only when larger.
    std::priority_queue<Found, std::vector<Found>, decltype(smaller)> heap(smaller);
    auto walked =
        WalkFiles(m_files, system, *checked, [&](std::string const& folder, platform::FileInfo const& entry) {
            auto const size = static_cast<std::int64_t>(entry.sizeBytes);
            if (size < minimum)
                return;
            // With keep 2 and sizes 60, 70 and 80 MiB, the first two fill the heap, and 80
            // replaces 60. A file equal in size to the top never replaces it, so the one found
            // first stays.
            if (heap.size() < keep) {
                heap.push({size, folder, entry});
            } else if (size > heap.top().size) {
                heap.pop();
                heap.push({size, folder, entry});
            }
        });
    if (!walked)
        return std::move(walked).error();
    std::vector<models::LargestFileInfo> found;
    // The heap pops smallest first, and the reverse below puts the largest first; files of equal
    // size come out in no set order.
    while (!heap.empty()) {
        Found const& top = heap.top();
        models::LargestFileInfo row;
        row.path = winpath::Join(top.folder, top.info.name);
        row.name = top.info.name;
        row.sizeBytes = top.size;
        row.formattedSize = FormatSize(top.size);
        // The extension is taken from the last dot, dot included, and lower-cased: "a.tar.GZ"
        // gives ".gz". A name with no dot passes an empty extension to CategorizeFileExtension.
        std::size_t const dot = row.name.rfind('.');
        if (dot != std::string::npos)
            row.extension = core::AsciiLower(row.name.substr(dot));
        row.category = CategorizeFileExtension(row.extension);
        row.modifiedAt = Local(top.info.lastWriteUnixNanos);
        found.push_back(std::move(row));
        heap.pop();
    }
    std::reverse(found.begin(), found.end());
    return found;
}

// ---- duplicates ----

core::Result<models::DuplicateSearchResult>
Finders::FindDuplicateCandidates(std::string const& path, std::int64_t minimumBytes, int limit) {
    auto checked = CheckedRoot(core::Trim(path).empty() ? DefaultRoot() : path);
    if (!checked)
        return std::move(checked).error();
    std::int64_t const minimum = minimumBytes <= 0 ? kDefaultDuplicate : minimumBytes;
    // A limit of zero or less keeps 50 groups.
    std::size_t const keep = limit <= 0 ? 50 : static_cast<std::size_t>(limit);
    SystemPaths const system(m_environment);
    models::DuplicateSearchResult result;
    // Below a link every file would be reached through it; nothing there is compared.
    if (HasReparseAncestor(m_files, m_environment, *checked)) {
        // Lstat only lets an unreadable root come back as an error. Otherwise the answer below a
        // link is an empty result.
        auto info = m_files.Lstat(*checked);
        if (!info)
            return platform::ToError("read " + *checked, info.error());
        return result;
    }

    struct Candidate {
        std::string path;
        std::int64_t size;
        std::int64_t lastWrite;
        std::uint64_t sample = 0;
        bool sampled = false;
        std::string hash; // empty: unread, changed, or told apart by its sample
    };
    std::vector<Candidate> files; // in discovery order
    auto walked =
        WalkFiles(m_files, system, *checked, [&](std::string const& folder, platform::FileInfo const& entry) {
            auto const size = static_cast<std::int64_t>(entry.sizeBytes);
            if (size < minimum)
                return;
            // These are counted in onlineOnlySkipped and never read.
            if (IsOnlineOnly(entry)) {
                ++result.onlineOnlySkipped;
                return;
            }
            files.push_back(
                {winpath::Join(folder, entry.name), size, entry.lastWriteUnixNanos, 0, false, {}});
        });
    if (!walked)
        return std::move(walked).error();

    // Only sizes shared by two or more files are read at all.
    std::unordered_map<std::int64_t, int> perSize;
    // Sizes 10, 10 and 12 MiB leave only the two 10 MiB files to read; a unique size cannot have a
    // duplicate.
    for (auto const& file : files)
        ++perSize[file.size];
    std::vector<std::size_t> sameSize;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (perSize[files[i].size] > 1)
            sameSize.push_back(i);
    }

    // Runs `work` over `items` on the hashing threads, each with a buffer of its own.
    auto const inParallel = [&](std::vector<std::size_t> const& items, auto work) {
        // The jthreads join when `readers` leaves scope at the end of this lambda, so every work
        // call has finished when inParallel returns. Distinct indices mean each call writes only
        // its own Candidate.
        std::atomic<std::size_t> next{0};
        std::vector<std::jthread> readers;
        std::size_t const count = std::min<std::size_t>(HashReaders(), items.size());
        for (std::size_t r = 0; r < count; ++r) {
            readers.emplace_back([&] {
                std::vector<char> buffer(kHashBuffer);
                for (std::size_t i = next++; i < items.size(); i = next++)
                    work(files[items[i]], buffer);
            });
        }
    };
    // The file read is as it was listed: same size, same time. Asked of the open file, not of its name,
    // which may lead elsewhere by now.
    auto const unchanged = [&](Candidate const& file, platform::IFileReader& reader) {
        // The reader's Info must still show a non-folder, not online-only, with the listed size
        // and write time.
        auto now = reader.Info();
        return now && !now->isDir && !IsOnlineOnly(*now) &&
               static_cast<std::int64_t>(now->sizeBytes) == file.size &&
               now->lastWriteUnixNanos == file.lastWrite;
    };
    // The whole content behind its size, "size:" and the bytes, as SHA-256, from a reader at its start;
    // a file that changed while it was read is left without a hash, and so out of every group.
    auto const hashWhole = [&](Candidate& file, platform::IFileReader& reader, std::vector<char>& buffer) {
        auto sha = m_crypto.NewSha256();
        // The size comes first as decimal text with a colon, for example "5242880:", so equal
        // hashes also mean equal sizes.
        std::string const prefix = std::to_string(file.size) + ":";
        sha->Update(std::span(reinterpret_cast<std::uint8_t const*>(prefix.data()), prefix.size()));
        std::int64_t total = 0;
        for (;;) {
            // Reads onward from the reader's current position. A failed read leaves the hash
            // empty, and the file joins no group.
            auto got = reader.Read(std::span<char>(buffer.data(), buffer.size()));
            if (!got)
                return;
            if (*got == 0)
                break;
            total += static_cast<std::int64_t>(*got);
            sha->Update(std::span(reinterpret_cast<std::uint8_t const*>(buffer.data()), *got));
        }
        // A total that differs from the listed size, or a file that changed, gets no hash.
        if (total != file.size || !unchanged(file, reader))
            return;
        file.hash = core::ToHex(sha->Finish());
    };

    // One read of every same-size file: a small one is hashed whole, a larger one leaves its sample.
    inParallel(sameSize, [&](Candidate& file, std::vector<char>& buffer) {
        auto reader = m_files.OpenRead(file.path);
        if (!reader)
            return;
        auto const size = static_cast<std::uint64_t>(file.size);
        // Reached only when the minimum is at most 32 KiB. Such a file is hashed in this pass and
        // keeps `sampled` false, so it never enters the second pass.
        if (size <= kWholeAtOnce) {
            hashWhole(file, **reader, buffer);
            return;
        }
        std::span<char> const head(buffer.data(), kSampleBlock);
        std::span<char> const tail(buffer.data() + kSampleBlock, kSampleBlock);
        // For a 40000-byte file, the head covers bytes 0 to 16383 and the tail 23616 to 39999.
        // Either read coming up short leaves the file unsampled.
        if (!ReadFully(**reader, 0, head) || !ReadFully(**reader, size - kSampleBlock, tail))
            return; // shorter than listed: it changed, and is left out
        // Seeded with the size, then chained from the head into the tail, so the order of the two
        // blocks matters.
        file.sample = MixSample(tail, MixSample(head, size));
        file.sampled = true;
    });

    // Only files whose sample another file of their size shares are read whole.
    std::map<std::pair<std::int64_t, std::uint64_t>, int> perSample;
    // Samples are counted per size and sample together, so equal samples of different sizes are
    // never paired.
    for (std::size_t i : sameSize) {
        if (files[i].sampled)
            ++perSample[{files[i].size, files[i].sample}];
    }
    std::vector<std::size_t> toHash;
    for (std::size_t i : sameSize) {
        // A file with a sample no other file shares is never read whole, and so never appears in a
        // group.
        if (files[i].sampled && perSample[{files[i].size, files[i].sample}] > 1)
            toHash.push_back(i);
    }
    // Each file is opened again, so hashWhole reads from the start of the file.
    inParallel(toHash, [&](Candidate& file, std::vector<char>& buffer) {
        auto reader = m_files.OpenRead(file.path);
        if (reader)
            hashWhole(file, **reader, buffer);
    });

    // Groups come out in hash order. Members keep discovery order because sameSize was built in
    // ascending index order.
    std::map<std::string, std::vector<std::size_t>> perHash; // members in discovery order
    for (std::size_t i : sameSize) {
        if (!files[i].hash.empty())
            perHash[files[i].hash].push_back(i);
    }
    for (auto const& [hash, members] : perHash) {
        if (members.size() < 2)
            continue;
        models::DuplicateCandidateGroup group;
        // The group id is the first 12 hex characters of the digest.
        group.groupId = hash.substr(0, 12);
        group.sizeBytes = files[members.front()].size;
        // The attribution comes from the first-discovered member's path.
        group.attribution = AttributeDirectory(files[members.front()].path);
        std::vector<std::size_t> oldestFirst = members;
        // A stable sort keeps discovery order among files with the same write time.
        std::stable_sort(oldestFirst.begin(), oldestFirst.end(), [&](std::size_t a, std::size_t b) {
            return files[a].lastWrite < files[b].lastWrite;
        });
        for (std::size_t i : oldestFirst) {
            group.candidates.push_back(
                {files[i].path, winpath::Base(files[i].path), files[i].size, Local(files[i].lastWrite)});
        }
        result.groups.push_back(std::move(group));
    }
    // Stable, so groups of equal size keep hash order. Truncating after the sort keeps the largest
    // groups.
    std::stable_sort(result.groups.begin(), result.groups.end(),
                     [](auto const& a, auto const& b) { return a.sizeBytes > b.sizeBytes; });
    if (result.groups.size() > keep)
        result.groups.resize(keep);
    return result;
}

// ---- empty folders ----

namespace {

// Names the finder never reports or enters, wherever they are.
bool IsReservedFolderName(std::string_view name) {
    // Matched on the whole name after ASCII lower-casing, so only exact names match, not prefixes.
    std::string const lower = core::AsciiLower(name);
    return lower == "$recycle.bin" || lower == "system volume information" || lower == "windows" ||
           lower == "recovery";
}

} // namespace

core::Result<std::vector<models::EmptyFolderInfo>>
Finders::FindEmptyDirectories(std::string const& path, int limit,
                              std::vector<std::string> const& protectedFolders) {
    auto checked = CheckedRoot(core::Trim(path).empty() ? DefaultRoot() : path);
    if (!checked)
        return std::move(checked).error();
    std::string const root = *checked;
    std::size_t const keep = limit <= 0 ? 100 : static_cast<std::size_t>(limit);
    // A root that is the Windows folder, or any folder inside it, is answered with an empty list
    // instead of being walked.
    std::string const windows = winpath::Clean(m_environment.WindowsDirectory());
    std::vector<models::EmptyFolderInfo> found;
    if (winpath::EqualFold(root, windows) || winpath::IsInside(root, windows) ||
        core::AsciiLower(root) == "c:\\windows" || core::AsciiLower(root).starts_with("c:\\windows\\"))
        return found;
    SystemPaths const system(m_environment);

    // Folders in visiting order, parents first; a folder is empty when it holds nothing but empty folders.
    struct Folder {
        std::string path;
        // Index of the parent in `folders`; the root's own value of 0 is never used.
        std::uint32_t parent;
        std::uint32_t folders = 0;      // subfolders collected
        std::uint32_t emptyFolders = 0; // of those, found empty
        bool blocked = false;           // holds a file, a link, a skipped folder, or could not be listed
    };
    std::vector<Folder> folders;
    folders.push_back({root, 0, 0, 0, false});
    std::vector<std::uint32_t> stack{0};
    std::vector<std::uint32_t> visited; // depth first, parents before their contents
    while (!stack.empty()) {
        std::uint32_t const index = stack.back();
        stack.pop_back();
        visited.push_back(index);
        std::string const folder = folders[index].path;
        std::vector<std::uint32_t> children;
        bool blocked = false;
        // Any file, link, reserved name, unsafe name or protected path marks the folder blocked,
        // and such a child is not collected, so the folder cannot count as empty.
        auto listed = m_files.ListDir(folder, [&](platform::FileInfo const& entry) {
            std::string child = winpath::Join(folder, entry.name);
            if (!entry.isDir || entry.IsReparsePoint() || IsReservedFolderName(entry.name) ||
                winpath::IsUnsafeName(entry.name) || system.IsProtected(child) ||
                OverlapsProtectedPath(child, protectedFolders)) {
                blocked = true;
                return true;
            }
            // The child's index is the size of `folders` before it is appended.
            children.push_back(static_cast<std::uint32_t>(folders.size()));
            folders.push_back({std::move(child), index, 0, 0, false});
            return true;
        });
        // An unreadable root fails the search. Any other unreadable folder is marked blocked, so
        // it is never reported and never counts toward an empty parent.
        if (!listed) {
            if (index == 0)
                return platform::ToError("walk error in " + root, listed.error());
            blocked = true;
        }
        folders[index].blocked = blocked;
        folders[index].folders = static_cast<std::uint32_t>(children.size());
        // Pushed in reverse so they are visited in name order.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            stack.push_back(*child);
    }
    // Backward through the visiting order decides every folder after its subfolders, deepest and last
    // visited first.
    for (auto at = visited.rbegin(); at != visited.rend() && *at != 0; ++at) {
        Folder const& folder = folders[*at];
        if (folder.blocked || folder.emptyFolders != folder.folders)
            continue;
        folders[folder.parent].emptyFolders += 1;
        // Once the limit is reached, folders stop being reported but are still counted, so their
        // parents are decided correctly.
        if (found.size() < keep)
            found.push_back({folder.path, winpath::Parent(folder.path), winpath::Base(folder.path)});
    }
    return found;
}

core::Result<void> Finders::RemoveEmptyDirectory(std::string const& path,
                                                 std::vector<std::string> const& protectedFolders) {
    std::string const given(core::Trim(path));
    if (!winpath::IsAbs(given))
        return core::Error("choose a folder by its full path: " + given);
    std::string const cleaned = winpath::Clean(given);
    // Refuses anything of three characters or fewer, such as "C:\\", anything ending in ":\\" or
    // ":", and any path that is its own parent.
    auto const isRoot = [](std::string const& p) {
        return p.size() <= 3 || p.ends_with(":\\") || p.ends_with(":") || winpath::Parent(p) == p;
    };
    if (isRoot(cleaned))
        return core::Error("refusing to delete root drive: " + cleaned);
    // The checks below run on this resolved form as well as on the given one.
    auto canonical = CanonicalPath(m_files, cleaned);
    if (!canonical)
        return std::move(canonical).error();
    std::string const target = *canonical;
    if (isRoot(target))
        return core::Error("refusing to delete root drive: " + target);
    std::string const lower = core::AsciiLower(target);
    std::string const windows = winpath::Clean(m_environment.WindowsDirectory());
    // Refuses the Windows folder and anything inside it. It also refuses any path whose
    // lower-cased form starts with "c:\\windows" or contains "$recycle.bin" anywhere.
    if (lower.starts_with("c:\\windows") || lower.find("$recycle.bin") != std::string::npos ||
        winpath::EqualFold(target, windows) || winpath::IsInside(target, windows) ||
        IsSystemProtectedPath(m_environment, target))
        return core::Error("refusing to delete system-protected folder: " + target);
    // A path that reached its folder through a link names another place than the one checked above.
    auto full = m_files.FullPath(cleaned);
    // If FullPath fails, the cleaned text is used, and if LongPath fails, the full form is kept.
    // The result must equal the canonical form.
    std::string spelled = full ? winpath::Clean(*full) : cleaned;
    if (auto longPath = m_files.LongPath(spelled))
        spelled = winpath::Clean(*longPath);
    if (OverlapsProtectedPath(cleaned, protectedFolders) || OverlapsProtectedPath(target, protectedFolders) ||
        HasReparseAncestor(m_files, m_environment, target) || !winpath::EqualFold(spelled, target))
        return core::Error("this folder is protected or contains a redirected path");

    // Acts through the held parent, so a folder swapped for a link meanwhile is never followed.
    std::string const parentPath = winpath::Parent(target);
    // A parent that is a link is refused with the same message as other redirected paths.
    auto parent = m_files.OpenFolder(parentPath);
    if (!parent) {
        if (parent.error().code == platform::kErrorReparsePoint)
            return core::Error("this folder is protected or contains a redirected path");
        return platform::ToError("folder not found", parent.error());
    }
    // The path of the handle actually opened must match the expected parent.
    auto held = (*parent)->Path();
    if (!held || !winpath::EqualFold(winpath::Clean(*held), parentPath))
        return core::Error("this folder is protected or contains a redirected path");
    std::string const name = winpath::Base(target);
    // Asked through the parent handle by name, so the entry is examined in the folder that was
    // opened and checked.
    auto info = (*parent)->Stat(name);
    if (!info)
        return platform::ToError("folder not found", info.error());
    if (info->IsReparsePoint())
        return core::Error("this folder is protected or contains a redirected path");
    if (!info->isDir)
        return core::Error("target is not a directory: " + target);
    auto folder = (*parent)->OpenFolder(name);
    if (!folder)
        return platform::ToError("failed reading folder", folder.error());
    std::int64_t entries = 0;
    // Every entry counts, hidden or system alike; any entry at all refuses the removal.
    auto listed = (*folder)->List([&](platform::FileInfo const&) {
        ++entries;
        return true;
    });
    if (!listed)
        return platform::ToError("failed reading folder", listed.error());
    // The folder's handle is released before the removal call, so this function keeps no handle
    // open on the folder it removes.
    folder->reset();
    if (entries > 0)
        return core::Error("directory is not empty (" + std::to_string(entries) +
                           " entries present): " + target);
    // Removed by name through the held parent. A folder that gained entries since the count fails
    // with kErrorDirNotEmpty, which is reported as not empty.
    auto removed = (*parent)->RemoveEmptyDirectory(name);
    if (!removed) {
        if (removed.error().code == platform::kErrorDirNotEmpty)
            return core::Error("directory is not empty: " + target);
        return platform::ToError("remove " + target, removed.error());
    }
    return core::Ok();
}

} // namespace storage
