#include "platform/sim/file_store.h"

#include "core/json.h"
#include "core/winpath.h"
#include "platform/sim/host.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sim {
namespace {

// A metadata file read within this much of its last change is not kept: host timestamps are coarse (one
// kernel tick), so a change made in the same tick would leave the same time behind it. Name listings are
// kept regardless and follow this process's own changes (Touched).
constexpr std::int64_t kRacyNanos = 100'000'000;
// Bounds the caches on very large trees; they refill as needed.
constexpr std::size_t kMaxCachedFolders = 16384;

std::int64_t Nanos(timespec const& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

std::int64_t Nanos(statx_timestamp const& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// stat of a host folder, through its descriptor when the caller holds one.
int StatFolder(std::string const& hostFolder, int folderFd, struct stat& status) {
    return folderFd == kNoFolderFd ? ::stat(hostFolder.c_str(), &status) : ::fstat(folderFd, &status);
}

bool IsRacy(std::int64_t changedNanos) {
    return HostNowUnixNanos() - changedNanos < kRacyNanos;
}

std::string JoinHost(std::string const& folder, std::string const& name) {
    std::string out = folder;
    if (out.empty() || out.back() != '/')
        out.push_back('/');
    out += name;
    return out;
}

core::Json MetaToJson(FolderMeta const& meta) {
    core::Json entries = core::Json::object();
    for (auto const& [name, entry] : meta) {
        if (entry.Empty())
            continue;
        core::Json item = core::Json::object();
        if (entry.attributes)
            item["attributes"] = *entry.attributes;
        if (entry.reparseTag != 0)
            item["reparseTag"] = entry.reparseTag;
        if (!entry.linkTarget.empty())
            item["target"] = entry.linkTarget;
        if (entry.creationUnixNanos != 0)
            item["created"] = entry.creationUnixNanos;
        if (entry.inUse)
            item["inUse"] = true;
        if (entry.denied)
            item["denied"] = true;
        entries[name] = std::move(item);
    }
    core::Json root = core::Json::object();
    root["version"] = 1;
    root["entries"] = std::move(entries);
    return root;
}

FolderMeta MetaFromJson(core::Json const& root) {
    FolderMeta meta;
    if (!root.is_object() || !root.contains("entries") || !root["entries"].is_object())
        return meta;
    for (auto const& [name, item] : root["entries"].items()) {
        if (!item.is_object())
            continue;
        EntryMeta entry;
        if (item.contains("attributes") && item["attributes"].is_number_unsigned())
            entry.attributes = item["attributes"].get<std::uint32_t>();
        if (item.contains("reparseTag") && item["reparseTag"].is_number_unsigned())
            entry.reparseTag = item["reparseTag"].get<std::uint32_t>();
        if (item.contains("target") && item["target"].is_string())
            entry.linkTarget = item["target"].get<std::string>();
        if (item.contains("created") && item["created"].is_number_integer())
            entry.creationUnixNanos = item["created"].get<std::int64_t>();
        if (item.contains("inUse") && item["inUse"].is_boolean())
            entry.inUse = item["inUse"].get<bool>();
        if (item.contains("denied") && item["denied"].is_boolean())
            entry.denied = item["denied"].get<bool>();
        meta.emplace(name, std::move(entry));
    }
    return meta;
}

std::optional<HostEntry> StatxEntry(int folderFd, char const* name, int flags) {
    struct statx status {};
    if (::statx(folderFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        return std::nullopt;
    HostEntry entry;
    entry.mode = status.stx_mode;
    entry.sizeBytes = status.stx_size;
    entry.lastWriteUnixNanos = Nanos(status.stx_mtime);
    entry.links = status.stx_nlink;
    if ((status.stx_mask & STATX_BTIME) != 0)
        entry.birthUnixNanos = Nanos(status.stx_btime);
    return entry;
}

} // namespace

std::optional<HostEntry> StatHostEntry(int folderFd, char const* name) {
    return StatxEntry(folderFd, name, AT_SYMLINK_NOFOLLOW);
}

std::optional<HostEntry> StatOpenHostFile(int fd) {
    return StatxEntry(fd, "", AT_EMPTY_PATH);
}

void FileStore::SetDrives(std::vector<DriveSpec> drives) {
    for (DriveSpec& drive : drives) {
        if (drive.letter >= 'a' && drive.letter <= 'z')
            drive.letter = static_cast<char>(drive.letter - 'a' + 'A');
        if (!drive.hostFolder.empty()) {
            if (auto canonical = CanonicalHostPath(drive.hostFolder))
                drive.hostFolder = *canonical;
        }
    }
    std::sort(drives.begin(), drives.end(),
              [](DriveSpec const& a, DriveSpec const& b) { return a.letter < b.letter; });
    std::lock_guard lock(m_drivesMutex);
    m_drives = std::move(drives);
}

std::vector<DriveSpec> FileStore::Drives() const {
    std::lock_guard lock(m_drivesMutex);
    return m_drives;
}

std::optional<DriveSpec> FileStore::Drive(char letter) const {
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    std::lock_guard lock(m_drivesMutex);
    for (DriveSpec const& drive : m_drives) {
        if (drive.letter == letter)
            return drive;
    }
    return std::nullopt;
}

Result<Located> FileStore::Locate(std::string_view path) {
    auto parsed = ParsePath(path);
    if (!parsed)
        return std::move(parsed).error();
    return Locate(*parsed);
}

Result<Located> FileStore::Locate(ParsedPath const& parsed) {
    // The simulated PC's own bookkeeping files are no part of the PC: no path may reach them.
    for (std::string const& element : parsed.elements) {
        if (element.size() >= kAttrsFileName.size() &&
            core::winpath::EqualFold(std::string_view(element).substr(0, kAttrsFileName.size()),
                                     kAttrsFileName))
            return MakeSysError(kErrorAccessDenied);
    }
    auto const drive = Drive(parsed.drive);
    if (!drive)
        return MakeSysError(kErrorPathNotFound);
    if (drive->hostFolder.empty())
        return MakeSysError(kErrorNotReady);

    Located out;
    out.drive = parsed.drive;
    if (parsed.elements.empty()) {
        out.hostPath = drive->hostFolder;
        out.isRoot = true;
        struct stat status {};
        out.exists = ::stat(out.hostPath.c_str(), &status) == 0;
        if (!out.exists)
            return MakeSysError(kErrorPathNotFound);
        return out;
    }

    // Fast path: the name as written is the stored name.
    std::string literal = drive->hostFolder;
    for (std::string const& element : parsed.elements) {
        literal.push_back('/');
        literal += element;
    }
    struct stat status {};
    if (::lstat(literal.c_str(), &status) == 0) {
        out.exists = true;
        out.literal = true;
        out.name = parsed.elements.back();
        out.hostParent = literal.substr(0, literal.size() - out.name.size() - 1);
        out.hostPath = std::move(literal);
        return out;
    }
    int const error = errno;
    if (error != ENOENT && error != ENOTDIR)
        return ErrnoError(error);

    // Some element differs in case from the stored name, or is missing: walk the cached listings.
    std::string folder = drive->hostFolder;
    for (std::size_t i = 0; i < parsed.elements.size(); ++i) {
        auto found = LookupName(folder, parsed.elements[i]);
        if (!found)
            return std::move(found).error();
        bool const last = i + 1 == parsed.elements.size();
        if (!last) {
            if (!*found)
                return MakeSysError(kErrorPathNotFound);
            folder = JoinHost(folder, **found);
            continue;
        }
        out.exists = found->has_value();
        out.name = out.exists ? **found : parsed.elements[i];
        out.hostParent = folder;
        out.hostPath = JoinHost(folder, out.name);
    }
    return out;
}

template <typename Use>
Result<void> FileStore::WithNames(std::string const& hostFolder, int folderFd, Use&& use) {
    struct stat status {};
    if (StatFolder(hostFolder, folderFd, status) != 0) {
        int const error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return MakeSysError(kErrorPathNotFound);
        return ErrnoError(error);
    }
    if (!S_ISDIR(status.st_mode))
        return MakeSysError(kErrorPathNotFound);
    Version const version{static_cast<std::uint64_t>(status.st_dev),
                          static_cast<std::uint64_t>(status.st_ino), 0, Nanos(status.st_mtim), 0};
    {
        std::lock_guard lock(m_cacheMutex);
        auto const cached = m_names.find(hostFolder);
        if (cached != m_names.end() && cached->second->version == version) {
            use(*cached->second);
            return Success();
        }
    }
    int error = 0;
    auto names = ListNames(hostFolder, version, error);
    if (!names)
        return error == ENOENT || error == ENOTDIR ? MakeSysError(kErrorPathNotFound) : ErrnoError(error);
    std::lock_guard lock(m_cacheMutex);
    if (m_names.size() >= kMaxCachedFolders)
        m_names.clear();
    auto& slot = m_names[hostFolder];
    slot = std::move(names);
    use(*slot);
    return Success();
}

Result<std::optional<std::string>> FileStore::LookupName(std::string const& hostFolder,
                                                         std::string const& element) {
    // Where two stored names differ only in case, the one written exactly wins.
    struct stat exactStatus {};
    if (::lstat(JoinHost(hostFolder, element).c_str(), &exactStatus) == 0)
        return std::optional<std::string>(element);
    return LookupOtherSpelling(hostFolder, element);
}

Result<std::optional<std::string>> FileStore::LookupOtherSpelling(std::string const& hostFolder,
                                                                  std::string const& element, int folderFd) {
    std::string const folded = core::winpath::FoldCase(element);
    bool const maybeAlias = element.find('~') != std::string::npos && IsLegalShortName(element);
    std::optional<std::string> found;
    auto looked = WithNames(hostFolder, folderFd, [&](FolderNames& names) {
        if (auto const name = names.byFold.find(folded); name != names.byFold.end()) {
            found = name->second;
            return;
        }
        if (!maybeAlias)
            return;
        if (!names.aliases)
            names.MakeAliases();
        if (auto const alias = names.aliases->find(folded); alias != names.aliases->end())
            found = alias->second;
    });
    if (!looked)
        return std::move(looked).error();
    return found;
}

std::optional<std::string> FileStore::ShortNameOf(std::string const& hostFolder, std::string const& name) {
    if (IsLegalShortName(name))
        return std::nullopt;
    std::optional<std::string> alias;
    (void)WithNames(hostFolder, kNoFolderFd, [&](FolderNames& names) {
        if (!names.aliases)
            names.MakeAliases();
        if (auto const found = names.aliasOf.find(name); found != names.aliasOf.end())
            alias = found->second;
    });
    return alias;
}

void FileStore::FolderNames::MakeAliases() {
    aliases.emplace();
    aliasOf.clear();
    std::vector<std::string> stored;
    stored.reserve(byFold.size());
    for (auto const& [folded, name] : byFold)
        stored.push_back(name);
    std::sort(stored.begin(), stored.end(), [](std::string const& a, std::string const& b) {
        int const order = core::winpath::CompareFold(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    for (std::string const& name : stored) {
        if (IsLegalShortName(name))
            continue;
        // An alias never equals a real name of the folder, nor another alias.
        for (int n = 1; n < 1'000'000; ++n) {
            std::string alias = ShortAlias(name, n);
            std::string folded = core::winpath::FoldCase(alias);
            if (byFold.contains(folded) || aliases->contains(folded))
                continue;
            aliases->emplace(std::move(folded), name);
            aliasOf.emplace(name, std::move(alias));
            break;
        }
    }
}

bool IsLegalShortName(std::string_view name) {
    std::size_t const dot = name.find('.');
    std::string_view const base = name.substr(0, dot);
    std::string_view const ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || (dot != std::string_view::npos && ext.empty()))
        return false;
    if (ext.find('.') != std::string_view::npos)
        return false;
    for (char const c : name) {
        auto const u = static_cast<unsigned char>(c);
        if (u < 0x21 || u >= 0x80 || std::string_view(R"("*+,/:;<=>?[\]|)").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

std::string ShortAlias(std::string_view name, int n) {
    // Spaces and dots go, characters an 8.3 name cannot hold become "_" (one per character), letters are
    // upper-cased; the stem keeps what fits beside "~N", the extension its first three.
    auto clean = [](std::string_view part) {
        std::string out;
        for (char const c : part) {
            auto const u = static_cast<unsigned char>(c);
            if (c == ' ' || c == '.' || (u >= 0x80 && u < 0xC0))
                continue;
            if (u >= 0xC0 || std::string_view("+,;=[]").find(c) != std::string_view::npos)
                out.push_back('_');
            else
                out.push_back(static_cast<char>(std::toupper(u)));
        }
        return out;
    };
    std::size_t const dot = name.rfind('.');
    bool const hasExt = dot != std::string_view::npos && dot > 0 && dot + 1 < name.size();
    std::string stem = clean(hasExt ? name.substr(0, dot) : name);
    std::string const ext = hasExt ? clean(name.substr(dot + 1)).substr(0, 3) : std::string();
    if (stem.empty())
        stem = "_";
    std::string const suffix = "~" + std::to_string(n);
    std::string alias = stem.substr(0, std::min<std::size_t>(6, 8 - std::min<std::size_t>(8, suffix.size())));
    alias += suffix;
    if (!ext.empty())
        alias += "." + ext;
    return alias;
}

std::unique_ptr<FileStore::FolderNames> FileStore::ListNames(std::string const& hostFolder,
                                                             Version const& version, int& error) {
    DIR* dir = ::opendir(hostFolder.c_str());
    if (dir == nullptr) {
        error = errno;
        return nullptr;
    }
    auto names = std::make_unique<FolderNames>();
    names->version = version;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view const name = entry->d_name;
        if (name == "." || name == ".." || name.starts_with(kAttrsFileName))
            continue;
        names->Add(std::string(name));
    }
    ::closedir(dir);
    return names;
}

void FileStore::FolderNames::Add(std::string name) {
    auto [slot, inserted] = byFold.try_emplace(core::winpath::FoldCase(name), name);
    // Names equal but for case: keep the smallest, so every lookup picks the same one.
    if (!inserted && slot->second > name)
        slot->second = std::move(name);
}

void FileStore::Touched(std::string const& hostFolder, std::string const& name, bool present, int folderFd) {
    std::lock_guard lock(m_cacheMutex);
    auto const cached = m_names.find(hostFolder);
    if (cached == m_names.end())
        return;
    struct stat status {};
    if (StatFolder(hostFolder, folderFd, status) != 0) {
        m_names.erase(cached);
        return;
    }
    FolderNames& names = *cached->second;
    names.aliases.reset();
    names.aliasOf.clear();
    if (present) {
        names.Add(name);
    } else {
        // Another stored name may differ from it only in case; only a listing can tell which remains.
        auto const slot = names.byFold.find(core::winpath::FoldCase(name));
        if (slot != names.byFold.end() && slot->second != name) {
            m_names.erase(cached);
            return;
        }
        if (slot != names.byFold.end())
            names.byFold.erase(slot);
    }
    names.version = Version{static_cast<std::uint64_t>(status.st_dev),
                            static_cast<std::uint64_t>(status.st_ino), 0, Nanos(status.st_mtim), 0};
}

void FileStore::Changed(std::string const& hostFolder) {
    std::lock_guard lock(m_cacheMutex);
    m_names.erase(hostFolder);
    m_meta.erase(hostFolder);
}

std::shared_ptr<FolderMeta const> FileStore::Meta(std::string const& hostFolder, int folderFd) {
    static auto const kEmpty = std::make_shared<FolderMeta const>();
    static std::string const kName(kAttrsFileName);
    struct stat status {};
    int const statted = folderFd == kNoFolderFd ? ::stat(JoinHost(hostFolder, kName).c_str(), &status)
                                                : ::fstatat(folderFd, kName.c_str(), &status, 0);
    if (statted != 0)
        return kEmpty;
    Version const version{
        static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
        static_cast<std::int64_t>(status.st_size), Nanos(status.st_mtim), Nanos(status.st_ctim)};
    {
        std::lock_guard lock(m_cacheMutex);
        auto const cached = m_meta.find(hostFolder);
        if (cached != m_meta.end()) {
            if (cached->second.version == version)
                return cached->second.meta;
            m_meta.erase(cached);
        }
    }
    auto meta = ReadMetaFile(hostFolder);
    if (!meta)
        return kEmpty;
    auto shared = std::make_shared<FolderMeta const>(std::move(*meta));
    if (!IsRacy(version.mtimeNanos) && !IsRacy(version.ctimeNanos)) {
        std::lock_guard lock(m_cacheMutex);
        if (m_meta.size() >= kMaxCachedFolders)
            m_meta.clear();
        m_meta[hostFolder] = MetaEntry{version, shared};
    }
    return shared;
}

Result<FolderMeta> FileStore::ReadMetaFile(std::string const& hostFolder) {
    auto text = ReadHostFile(JoinHost(hostFolder, std::string(kAttrsFileName)));
    if (!text) {
        if (text.error().code == kErrorFileNotFound)
            return FolderMeta{};
        return std::move(text).error();
    }
    auto json = core::ParseJson(*text);
    if (!json)
        return FolderMeta{}; // A damaged metadata file reads as none; the next change rewrites it.
    return MetaFromJson(*json);
}

Result<void> FileStore::WriteMetaFile(std::string const& hostFolder, FolderMeta const& meta) {
    std::string const file = JoinHost(hostFolder, std::string(kAttrsFileName));
    bool const empty =
        std::all_of(meta.begin(), meta.end(), [](auto const& item) { return item.second.Empty(); });
    Result<void> written = Success();
    if (empty) {
        if (::unlink(file.c_str()) != 0 && errno != ENOENT)
            written = ErrnoError(errno);
    } else {
        written = WriteHostFileAtomic(file, core::DumpJson(MetaToJson(meta), 1), false);
    }
    Changed(hostFolder);
    return written;
}

Result<void> FileStore::UpdateMeta(std::string const& hostFolder, std::string const& name,
                                   std::function<void(EntryMeta&)> const& change) {
    std::lock_guard lock(m_metaWriteMutex);
    auto meta = ReadMetaFile(hostFolder);
    if (!meta)
        return std::move(meta).error();
    EntryMeta entry;
    if (auto const found = meta->find(name); found != meta->end())
        entry = found->second;
    bool const wasEmpty = entry.Empty();
    change(entry);
    if (entry.Empty()) {
        if (wasEmpty)
            return Success(); // Nothing recorded before or after: no write.
        meta->erase(name);
    } else {
        (*meta)[name] = entry;
    }
    return WriteMetaFile(hostFolder, *meta);
}

Result<void> FileStore::MoveMeta(std::string const& fromFolder, std::string const& fromName,
                                 std::string const& toFolder, std::string const& toName) {
    std::lock_guard lock(m_metaWriteMutex);
    auto from = ReadMetaFile(fromFolder);
    if (!from)
        return std::move(from).error();
    std::optional<EntryMeta> moved;
    if (auto const found = from->find(fromName); found != from->end()) {
        moved = found->second;
        from->erase(found);
    }
    if (fromFolder == toFolder) {
        bool const hadTarget = from->erase(toName) > 0;
        if (!moved && !hadTarget)
            return Success();
        if (moved)
            (*from)[toName] = *moved;
        return WriteMetaFile(fromFolder, *from);
    }
    auto to = ReadMetaFile(toFolder);
    if (!to)
        return std::move(to).error();
    bool const hadTarget = to->erase(toName) > 0;
    if (moved)
        (*to)[toName] = *moved;
    if (moved || hadTarget) {
        if (auto written = WriteMetaFile(toFolder, *to); !written)
            return written;
    }
    if (moved)
        return WriteMetaFile(fromFolder, *from);
    return Success();
}

FileInfo FileStore::MakeInfo(std::string name, HostEntry const& status, EntryMeta const* meta,
                             bool linkTargetIsDir) {
    FileInfo info;
    info.name = std::move(name);
    bool const isLink = S_ISLNK(status.mode);
    info.isDir = S_ISDIR(status.mode) || (isLink && linkTargetIsDir);
    std::uint32_t attributes = 0;
    if (meta != nullptr && meta->attributes)
        attributes = *meta->attributes & kStoredAttributes;
    else if (!info.isDir)
        attributes = kAttrArchive;
    // A host file nobody may write reads as read-only, as Wine shows it.
    if (S_ISREG(status.mode) && (status.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        attributes |= kAttrReadOnly;
    if (info.isDir)
        attributes |= kAttrDirectory;
    if (isLink) {
        attributes |= kAttrReparsePoint;
        info.reparseTag = meta != nullptr && meta->reparseTag != 0 ? meta->reparseTag : kReparseTagSymlink;
    }
    info.attributes = attributes == 0 ? kAttrNormal : attributes;
    info.sizeBytes = S_ISREG(status.mode) ? status.sizeBytes : 0;
    info.lastWriteUnixNanos = status.lastWriteUnixNanos;
    if (meta != nullptr && meta->creationUnixNanos != 0)
        info.creationUnixNanos = meta->creationUnixNanos;
    else
        info.creationUnixNanos = status.birthUnixNanos.value_or(status.lastWriteUnixNanos);
    return info;
}

Result<FileInfo> FileStore::Describe(Located const& located) {
    auto const status = StatHostEntry(AT_FDCWD, located.hostPath.c_str());
    if (!status)
        return ErrnoError(errno);
    if (located.isRoot) {
        FileInfo info = MakeInfo(std::string(1, located.drive) + ":\\", *status, nullptr, false);
        // Windows shows a volume's root folder as hidden and system.
        info.attributes = kAttrDirectory | kAttrHidden | kAttrSystem;
        return info;
    }
    auto const meta = Meta(located.hostParent);
    auto const found = meta->find(located.name);
    EntryMeta const* entry = found == meta->end() ? nullptr : &found->second;
    bool linkIsDir = false;
    if (S_ISLNK(status->mode)) {
        struct stat target {};
        if (::stat(located.hostPath.c_str(), &target) == 0)
            linkIsDir = S_ISDIR(target.st_mode);
        else
            linkIsDir = entry != nullptr && entry->reparseTag == kReparseTagMountPoint;
    }
    return MakeInfo(located.name, *status, entry, linkIsDir);
}

namespace {

// The drive whose host folder holds `canonicalHostPath` (the deepest, where drives nest); null when none.
DriveSpec const* DriveHolding(std::vector<DriveSpec> const& drives, std::string const& canonicalHostPath) {
    DriveSpec const* best = nullptr;
    for (DriveSpec const& drive : drives) {
        std::string const& root = drive.hostFolder;
        if (root.empty())
            continue;
        bool const inside = canonicalHostPath == root ||
                            (canonicalHostPath.size() > root.size() && canonicalHostPath.starts_with(root) &&
                             (root.back() == '/' || canonicalHostPath[root.size()] == '/'));
        if (inside && (best == nullptr || root.size() > best->hostFolder.size()))
            best = &drive;
    }
    return best;
}

} // namespace

// So many listings wait at most, each holding a descriptor: a producer faster than the device waits too.
constexpr std::size_t kMaxQueuedListings = 64;

void FileStore::CloseRemovedFolder(DIR* listing) {
    m_closer.Close(listing);
}

void FileStore::FinishRemovals() {
    m_closer.Finish();
}

FileStore::Closer::~Closer() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

void FileStore::Closer::Close(DIR* listing) {
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable())
        m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    m_changed.wait(lock, [&] { return m_queue.size() < kMaxQueuedListings; });
    m_queue.push_back(listing);
    m_changed.notify_all();
}

void FileStore::Closer::Finish() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_queue.empty() && !m_closing; });
}

void FileStore::Closer::Run(std::stop_token const& stop) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A stop waits for the queue to empty: every listing handed over is closed before the store goes.
        m_changed.wait(lock, stop, [&] { return !m_queue.empty(); });
        if (m_queue.empty())
            return;
        DIR* const listing = m_queue.front();
        m_queue.pop_front();
        m_closing = true;
        lock.unlock();
        ::closedir(listing);
        lock.lock();
        m_closing = false;
        m_changed.notify_all();
    }
}

std::optional<char> FileStore::DriveOf(std::string const& canonicalHostPath) const {
    std::lock_guard lock(m_drivesMutex);
    DriveSpec const* drive = DriveHolding(m_drives, canonicalHostPath);
    if (drive == nullptr)
        return std::nullopt;
    return drive->letter;
}

std::optional<WinPath> FileStore::WindowsPathOf(std::string const& canonicalHostPath) const {
    std::lock_guard lock(m_drivesMutex);
    DriveSpec const* best = DriveHolding(m_drives, canonicalHostPath);
    if (best == nullptr)
        return std::nullopt;
    WinPath out;
    out.push_back(best->letter);
    out += ":\\";
    std::string_view rest = std::string_view(canonicalHostPath).substr(best->hostFolder.size());
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    for (char const c : rest)
        out.push_back(c == '/' ? '\\' : c);
    return out;
}

} // namespace platform::sim
