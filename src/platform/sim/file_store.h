// Where the simulated PC's drives live on the host, how Windows names find host files, and the Windows
// attributes kept beside the files. Thread-safe: every method may be called from any thread.
//
// Lookups ignore case although the host does not: a name written in its stored case costs one lstat, and
// only a miss lists the folder, once, keeping the listing for later misses while the folder is unchanged.
// Attributes, reparse tags and link targets live in one small file per host folder (kAttrsFileName),
// read once per folder and then kept while that file is unchanged; listings never show it.
#pragma once

#include "platform/files.h"
#include "platform/sim/paths.h"

#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::sim {

// The per-folder metadata file; every name starting with it (its temporary files too) is hidden.
inline constexpr std::string_view kAttrsFileName = ".kelmira-sim-attrs";

// For the calls below that take a folder's descriptor: none is held, the folder is found by its host path.
inline constexpr int kNoFolderFd = -1;

// Attribute bits a caller may set; the directory and reparse bits come from what the host object is.
inline constexpr std::uint32_t kSettableAttributes = 0x1 | 0x2 | 0x4 | 0x20 | 0x100 | 0x1000 | 0x2000;
// A cloud placeholder's bits (recall on open, recall on data access): the sync engine sets them, a caller
// cannot, and setting the other attributes keeps them, as on Windows.
inline constexpr std::uint32_t kPlaceholderAttributes = 0x40000 | 0x400000;
// What the metadata file holds for an entry.
inline constexpr std::uint32_t kStoredAttributes = kSettableAttributes | kPlaceholderAttributes;

struct DriveSpec {
    char letter = 'C';
    std::string hostFolder;                // empty: a drive without media (removable or optical)
    std::uint32_t driveType = kDriveFixed; // a kDrive* value
};

// What the host cannot hold about one entry of a folder.
struct EntryMeta {
    std::optional<std::uint32_t> attributes; // stored bits; nullopt: the defaults (archive for files)
    std::uint32_t reparseTag = 0;            // for host symlinks: kReparseTagMountPoint or kReparseTagSymlink
    std::string linkTarget;                  // the Windows path a link was made to
    std::int64_t creationUnixNanos = 0;      // 0: the host's birth time
    // Held open by another process without sharing delete, as a running program holds its temporary
    // files: deleting or moving it fails with 32, as on Windows.
    bool inUse = false;
    // Its access list refuses this user (another user's profile, System Volume Information): listing or
    // opening it fails with 5, as on Windows; its name and metadata are still seen from its folder.
    bool denied = false;

    bool Empty() const {
        return !attributes && reparseTag == 0 && linkTarget.empty() && creationUnixNanos == 0 && !inUse &&
               !denied;
    }
};
// By exact host name.
using FolderMeta = std::map<std::string, EntryMeta>;

// A name that could be an 8.3 short name: it needs no alias, and GetLongPathNameW replaces only such names.
bool IsLegalShortName(std::string_view name);

// The 8.3 alias NTFS would give `name` as the `n`th of its kind ("JOHNSM~1" for "John Smithson").
std::string ShortAlias(std::string_view name, int n);

// The few facts the sim reads from the host's statx about one entry.
struct HostEntry {
    std::uint32_t mode = 0; // st_mode: the kind of entry and its permission bits
    std::uint64_t sizeBytes = 0;
    std::int64_t lastWriteUnixNanos = 0;
    std::optional<std::int64_t> birthUnixNanos; // when the host file system records it
    std::uint32_t links = 1;                    // names of the host object; 0 once it is removed
};

// statx of `name` relative to the open folder `folderFd` (or to the working folder for AT_FDCWD, which
// callers use only with absolute host paths), never following a link. nullopt with errno set on failure.
std::optional<HostEntry> StatHostEntry(int folderFd, char const* name);
// The same of an open host file.
std::optional<HostEntry> StatOpenHostFile(int fd);

// The host object a Windows path names.
struct Located {
    char drive = 'C';
    std::string hostPath;   // the object itself (may not exist)
    std::string hostParent; // its folder; empty for a drive root
    std::string name;       // the stored name when it exists, else the name as written
    bool exists = false;
    bool isRoot = false;
    bool literal = false; // found by the names as written: every element is its stored name
};

class FileStore {
public:
    // Sets the drive table; C: must be present. Host folders are made canonical (links resolved).
    void SetDrives(std::vector<DriveSpec> drives);
    std::vector<DriveSpec> Drives() const;
    std::optional<DriveSpec> Drive(char letter) const;

    // Finds what `path` names without following a link in its last element. Errors: the path's own (123,
    // 53, 87), an unknown drive or a missing folder on the way: 3, a drive without media: 21.
    Result<Located> Locate(std::string_view path);
    Result<Located> Locate(ParsedPath const& parsed);

    // The metadata of a host folder's entries; empty when it has none. `folderFd`, when given, is a
    // descriptor of that same folder (a held folder whose host path was just checked): the metadata file
    // is then checked relative to it, with no walk of the whole host path.
    std::shared_ptr<FolderMeta const> Meta(std::string const& hostFolder, int folderFd = kNoFolderFd);
    // Changes one entry's metadata (creating or dropping the entry as needed) and rewrites the folder's
    // metadata file in one step.
    Result<void> UpdateMeta(std::string const& hostFolder, std::string const& name,
                            std::function<void(EntryMeta&)> const& change);
    // Moves an entry's metadata along with a rename; the target's old metadata is replaced.
    Result<void> MoveMeta(std::string const& fromFolder, std::string const& fromName,
                          std::string const& toFolder, std::string const& toName);

    // The 8.3 alias of the stored name `name` of `hostFolder`, nullopt when it needs none. Long names get
    // "~N" aliases as NTFS gives them; the sim numbers names that share a stem in name order (NTFS in
    // the order they were made).
    std::optional<std::string> ShortNameOf(std::string const& hostFolder, std::string const& name);

    // The stored name of `element` in `hostFolder` (an 8.3 alias finds its long name), nullopt when absent.
    // 3 when the folder is missing.
    Result<std::optional<std::string>> LookupName(std::string const& hostFolder, std::string const& element);
    // LookupName for a caller that just found `element` itself missing: only a name differing in case, or
    // a long name whose alias it is, can answer.
    // `folderFd` as for Meta.
    Result<std::optional<std::string>> LookupOtherSpelling(std::string const& hostFolder,
                                                           std::string const& element,
                                                           int folderFd = kNoFolderFd);

    // Forgets what is cached about a host folder's names after this process changed them.
    void Changed(std::string const& hostFolder);
    // After this process added (`present`) or removed the entry `name` of `hostFolder`: a cached listing
    // is kept in step and restamped with the folder's new status instead of being dropped, so a folder
    // filled or emptied one entry at a time (a recovery batch of thousands of files) is not listed again
    // for every entry. A change made behind the simulated PC's back in the same clock tick as one of its
    // own goes unseen until the folder changes again; only the simulated PC writes its drives.
    // `folderFd` as for Meta.
    void Touched(std::string const& hostFolder, std::string const& name, bool present,
                 int folderFd = kNoFolderFd);

    // Describes one entry from its host status and metadata. `linkTargetIsDir` matters for links only.
    static FileInfo MakeInfo(std::string name, HostEntry const& status, EntryMeta const* meta,
                             bool linkTargetIsDir);
    // Describes the host object at `hostPath` (never following a link there). Missing: 2.
    Result<FileInfo> Describe(Located const& located);

    // Closes the listing of a folder this process has just removed from its parent. Closing the last
    // descriptor of a removed folder frees its blocks, and on a host mounted with online discard that waits
    // for the device (about a millisecond a folder, which Windows never spends on removing a folder): a
    // thread of the store's own closes them, so a clean-up that empties thousands of folders does not wait
    // for each. Nothing a caller can see depends on when: the folder is already gone.
    void CloseRemovedFolder(DIR* listing);
    // Returns once every listing handed to CloseRemovedFolder is closed.
    void FinishRemovals();

    // The Windows path of a canonical host path, through the drive whose folder holds it.
    std::optional<WinPath> WindowsPathOf(std::string const& canonicalHostPath) const;
    // The letter of that drive (upper case), without building the path.
    std::optional<char> DriveOf(std::string const& canonicalHostPath) const;

private:
    // What identifies one version of a host folder or file, from its status.
    struct Version {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t mtimeNanos = 0;
        std::int64_t ctimeNanos = 0;

        friend bool operator==(Version const&, Version const&) = default;
    };
    struct FolderNames {
        Version version;
        std::unordered_map<std::string, std::string> byFold; // folded name -> stored name
        // Folded alias -> stored name and back, made on first use and dropped by any change.
        std::optional<std::unordered_map<std::string, std::string>> aliases;
        std::unordered_map<std::string, std::string> aliasOf;

        void Add(std::string name);
        void MakeAliases();
    };
    struct MetaEntry {
        Version version;
        std::shared_ptr<FolderMeta const> meta;
    };

    // Runs `use` on the folder's current names, listing it when the cache is stale. Called without
    // m_cacheMutex; `use` runs with it held. `folderFd` as for Meta.
    template <typename Use>
    Result<void> WithNames(std::string const& hostFolder, int folderFd, Use&& use);
    // Lists a host folder's names; null with `error` set when it cannot be read.
    static std::unique_ptr<FolderNames> ListNames(std::string const& hostFolder, Version const& version,
                                                  int& error);
    Result<FolderMeta> ReadMetaFile(std::string const& hostFolder);
    Result<void> WriteMetaFile(std::string const& hostFolder, FolderMeta const& meta);

    mutable std::mutex m_drivesMutex; // guards m_drives
    std::vector<DriveSpec> m_drives;

    std::mutex m_cacheMutex; // guards m_names and m_meta
    // Guarded by m_cacheMutex, lookups included: Touched changes a listing in place.
    std::unordered_map<std::string, std::unique_ptr<FolderNames>> m_names;
    std::unordered_map<std::string, MetaEntry> m_meta;

    std::mutex m_metaWriteMutex; // serialises read-change-write of metadata files

    // CloseRemovedFolder's queue and thread (started by the first removal, stopped after closing everything
    // queued when the store goes).
    class Closer {
    public:
        ~Closer();
        void Close(DIR* listing);
        void Finish();

    private:
        void Run(std::stop_token const& stop);

        std::mutex m_mutex;
        std::condition_variable_any m_changed;
        std::deque<DIR*> m_queue; // guarded by m_mutex
        bool m_closing = false;   // the thread holds one taken from the queue; guarded by m_mutex
        std::jthread m_thread;    // last: stopped and joined first
    };
    Closer m_closer;
};

} // namespace platform::sim
