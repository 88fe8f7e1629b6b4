#include "platform/sim/folder.h"

#include "core/winpath.h"
#include "platform/sim/host.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::sim {
namespace {

bool IsAttrsName(std::string_view name) {
    return name.size() >= kAttrsFileName.size() &&
           core::winpath::EqualFold(name.substr(0, kAttrsFileName.size()), kAttrsFileName);
}

// One element, as a handle-relative call takes it: no separators, no "." or "..", nothing Windows would
// refuse in a name.
bool IsElement(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("\\/:*?\"<>|") == std::string_view::npos &&
           std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

std::string JoinHost(std::string const& folder, std::string const& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

class SimFolder final : public IFolder {
public:
    SimFolder(FileStore& store, BeforeRemoveHook const* hook, int fd)
        : m_store(store)
        , m_hook(hook)
        , m_fd(fd) {}
    ~SimFolder() override { ::close(m_fd); }
    SimFolder(SimFolder const&) = delete;
    SimFolder& operator=(SimFolder const&) = delete;

    int Fd() const { return m_fd; }

    // Where the descriptor's folder is now on the host. Missing (2) once the folder is gone. The last
    // answer is kept and reused while the entry at that path is still this very folder (one lstat, where
    // reading the descriptor's link back costs two calls and a path built by the kernel): a folder renamed
    // or moved with its parents since, or removed, is looked up again.
    Result<std::string> HostPath() const {
        if (m_host) {
            struct stat status {};
            if (::lstat(m_host->c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
                static_cast<std::uint64_t>(status.st_dev) == m_device &&
                static_cast<std::uint64_t>(status.st_ino) == m_inode)
                return *m_host;
            m_host.reset();
        }
        return FreshHostPath();
    }

    // HostPath read back from the descriptor itself.
    Result<std::string> FreshHostPath() const {
        std::string const link = "/proc/self/fd/" + std::to_string(m_fd);
        std::string buffer(PATH_MAX, '\0');
        ssize_t const got = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (got < 0)
            return ErrnoError(errno);
        buffer.resize(static_cast<std::size_t>(got));
        struct stat status {};
        if (::fstat(m_fd, &status) != 0)
            return ErrnoError(errno);
        if (status.st_nlink == 0)
            return MakeSysError(kErrorFileNotFound); // removed while held open
        m_device = static_cast<std::uint64_t>(status.st_dev);
        m_inode = static_cast<std::uint64_t>(status.st_ino);
        m_host = buffer;
        return buffer;
    }

    Result<WinPath> Path() override {
        // Read back every time: a link put in place of a parent that was moved away would still lead to
        // this folder by the kept path, but the folder's own path is where the parent went.
        auto host = FreshHostPath();
        if (!host)
            return std::move(host).error();
        auto windows = m_store.WindowsPathOf(*host);
        if (!windows)
            return MakeSysError(kErrorCantResolveFilename);
        return std::move(*windows);
    }

    Result<void> List(ListCallback const& onEntry) override {
        auto host = HostPath();
        if (!host)
            return MakeSysError(kErrorPathNotFound);
        return ListHostFolder(m_store, m_fd, *host, onEntry);
    }

    Result<FileInfo> Stat(std::string_view name) override {
        auto entry = Find(name);
        if (!entry)
            return std::move(entry).error();
        return Describe(*entry);
    }

    Result<std::unique_ptr<IFolder>> OpenFolder(std::string_view name) override {
        auto entry = Find(name);
        if (!entry)
            return platform::IsMissing(entry.error()) ? MakeSysError(kErrorPathNotFound)
                                                      : std::move(entry).error();
        if (IsDenied(*entry))
            return MakeSysError(kErrorAccessDenied);
        return OpenHostFolder(m_store, m_hook, m_fd, entry->name);
    }

    Result<void> CreateDirectory(std::string_view name) override {
        auto fresh = FreshName(name);
        if (!fresh)
            return std::move(fresh).error();
        if (::mkdirat(m_fd, fresh->name.c_str(), 0777) != 0)
            return ErrnoError(errno);
        Added(*fresh);
        return Success();
    }

    Result<std::unique_ptr<IFileReader>> OpenRead(std::string_view name) override {
        auto entry = Find(name);
        if (!entry)
            return std::move(entry).error();
        if (IsDenied(*entry))
            return MakeSysError(kErrorAccessDenied);
        int const fd = ::openat(m_fd, entry->name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            int const error = errno;
            return error == ELOOP ? MakeSysError(kErrorReparsePoint) : ErrnoError(error);
        }
        struct stat status {};
        if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
            ::close(fd);
            return MakeSysError(kErrorAccessDenied); // A folder cannot be opened as a file.
        }
        return MakeHostReader(fd, m_store);
    }

    Result<std::unique_ptr<IFileWriter>> CreateFile(std::string_view name) override {
        auto fresh = FreshName(name);
        if (!fresh)
            return fresh.error().code == kErrorAlreadyExists ? MakeSysError(kErrorFileExists)
                                                             : std::move(fresh).error();
        int const fd =
            ::openat(m_fd, fresh->name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            return errno == EEXIST ? MakeSysError(kErrorFileExists) : ErrnoError(errno);
        Added(*fresh);
        return MakeHostWriter(fd);
    }

    Result<void> SetAttributes(std::string_view name, std::uint32_t attributes) override {
        auto entry = Find(name);
        if (!entry)
            return std::move(entry).error();
        if (IsDenied(*entry))
            return MakeSysError(kErrorAccessDenied);
        struct stat status {};
        if (::fstatat(m_fd, entry->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return ErrnoError(errno);
        std::uint32_t const settable = attributes & kSettableAttributes;
        if ((settable & kAttrReadOnly) == 0 && S_ISREG(status.st_mode) &&
            (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            ::fchmodat(m_fd, entry->name.c_str(), (status.st_mode & 07777) | S_IWUSR, 0);
        bool const isDefault = S_ISDIR(status.st_mode) ? settable == 0 : settable == kAttrArchive;
        return m_store.UpdateMeta(entry->folder, entry->name, [&](EntryMeta& meta) {
            std::uint32_t const kept = meta.attributes ? (*meta.attributes & kPlaceholderAttributes) : 0;
            if (isDefault && kept == 0)
                meta.attributes.reset();
            else
                meta.attributes = settable | kept;
        });
    }

    Result<void> DeleteFile(std::string_view name) override {
        auto entry = Find(name);
        if (!entry)
            return std::move(entry).error();
        if (IsDenied(*entry))
            return MakeSysError(kErrorAccessDenied);
        auto info = Describe(*entry);
        if (!info)
            return std::move(info).error();
        bool const link = info->IsReparsePoint();
        if (info->isDir && !link)
            return MakeSysError(kErrorAccessDenied); // DeleteFileW never removes a folder.
        if ((info->attributes & kAttrReadOnly) != 0 && !link)
            return MakeSysError(kErrorAccessDenied);
        if (InUse(*entry))
            return MakeSysError(kErrorSharingViolation);
        BeforeRemove(entry->name);
        if (::unlinkat(m_fd, entry->name.c_str(), 0) != 0)
            return ErrnoError(errno);
        return Forget(*entry);
    }

    Result<void> RemoveEmptyDirectory(std::string_view name) override {
        auto entry = Find(name);
        if (!entry)
            return std::move(entry).error();
        if (IsDenied(*entry))
            return MakeSysError(kErrorAccessDenied);
        auto info = Describe(*entry);
        if (!info)
            return std::move(info).error();
        if (!info->isDir)
            return MakeSysError(kErrorDirectory);
        BeforeRemove(entry->name);
        if (info->IsReparsePoint()) {
            // A junction or folder link goes without touching its target.
            if (::unlinkat(m_fd, entry->name.c_str(), 0) != 0)
                return ErrnoError(errno);
            return Forget(*entry);
        }
        if ((info->attributes & kAttrReadOnly) != 0)
            return MakeSysError(kErrorAccessDenied);
        int const child =
            ::openat(m_fd, entry->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            return ErrnoError(errno);
        DIR* dir = ::fdopendir(child);
        if (dir == nullptr) {
            int const error = errno;
            ::close(child);
            return ErrnoError(error);
        }
        std::vector<std::string> attrsFiles;
        bool empty = true;
        while (dirent* item = ::readdir(dir)) {
            std::string_view const itemName = item->d_name;
            if (itemName == "." || itemName == "..")
                continue;
            if (itemName.starts_with(kAttrsFileName))
                attrsFiles.emplace_back(itemName);
            else
                empty = false;
        }
        if (!empty) {
            ::closedir(dir);
            return MakeSysError(kErrorDirNotEmpty);
        }
        for (std::string const& file : attrsFiles)
            ::unlinkat(::dirfd(dir), file.c_str(), 0);
        // Removed while its listing is still open, so that the listing's close, not this call, frees it.
        if (::unlinkat(m_fd, entry->name.c_str(), AT_REMOVEDIR) != 0) {
            int const error = errno;
            ::closedir(dir);
            return error == ENOTEMPTY ? MakeSysError(kErrorDirNotEmpty) : ErrnoError(error);
        }
        m_store.CloseRemovedFolder(dir);
        m_store.Changed(JoinHost(entry->folder, entry->name));
        return Forget(*entry);
    }

    Result<void> MoveTo(std::string_view name, IFolder& target, std::string_view newName) override {
        auto* other = dynamic_cast<SimFolder*>(&target);
        if (other == nullptr)
            return MakeSysError(kErrorNotSameDevice);
        if (!IsElement(newName) || IsAttrsName(newName))
            return MakeSysError(IsAttrsName(newName) ? kErrorAccessDenied : kErrorInvalidName);
        auto entry = Find(name);
        if (!entry)
            return std::move(entry).error();
        // One reading of the source folder's metadata serves the checks and the move: a rename changes
        // neither metadata file.
        auto const sourceMeta = m_store.Meta(entry->folder, m_fd);
        auto const sourceEntry = sourceMeta->find(entry->name);
        EntryMeta const* const moved = sourceEntry == sourceMeta->end() ? nullptr : &sourceEntry->second;
        if (moved != nullptr && moved->denied)
            return MakeSysError(kErrorAccessDenied);
        auto targetHost = other->HostPath();
        if (!targetHost)
            return MakeSysError(kErrorPathNotFound);
        auto const fromDrive = m_store.DriveOf(entry->folder);
        if (!fromDrive || fromDrive != m_store.DriveOf(*targetHost))
            return MakeSysError(kErrorNotSameDevice);
        // Names compare ignoring case on Windows: "A.txt" is taken when "a.txt" is there.
        auto taken = other->Taken(*targetHost, newName);
        if (!taken)
            return std::move(taken).error();
        if (*taken)
            return MakeSysError(kErrorAlreadyExists);
        if (moved != nullptr && moved->inUse)
            return MakeSysError(kErrorSharingViolation);
        BeforeRemove(entry->name);
        std::string const stored(newName);
        // RENAME_NOREPLACE refuses the name as written even where the folder's cached names lag behind a
        // change made on the host.
        if (::renameat2(m_fd, entry->name.c_str(), other->Fd(), stored.c_str(), RENAME_NOREPLACE) != 0) {
            int const error = errno;
            return error == EEXIST ? MakeSysError(kErrorAlreadyExists) : ErrnoError(error);
        }
        m_store.Touched(entry->folder, entry->name, false, m_fd);
        m_store.Touched(*targetHost, stored, true, other->Fd());
        if (S_ISDIR(entry->mode))
            m_store.Changed(JoinHost(entry->folder, entry->name));
        // Most entries carry no metadata: the readings say so without opening either file.
        if (moved == nullptr && !m_store.Meta(*targetHost, other->Fd())->contains(stored))
            return Success();
        return m_store.MoveMeta(entry->folder, entry->name, *targetHost, stored);
    }

private:
    struct Entry {
        std::string folder; // the host folder now
        std::string name;   // the stored name
        mode_t mode = 0;    // its host status's type and permissions when found
    };

    // The stored name of `name` here: the name as written when it exists so, else the one equal to it
    // ignoring case. Missing: 2.
    Result<Entry> Find(std::string_view name) const {
        if (!IsElement(name))
            return MakeSysError(kErrorInvalidName);
        if (IsAttrsName(name))
            return MakeSysError(kErrorAccessDenied); // the sim's own bookkeeping is no part of the PC
        auto host = HostPath();
        if (!host)
            return MakeSysError(kErrorPathNotFound);
        return FindIn(std::move(*host), name);
    }

    // Find, the folder's host path already read (`name` already checked).
    Result<Entry> FindIn(std::string host, std::string_view name) const {
        std::string written(name);
        struct stat status {};
        if (::fstatat(m_fd, written.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
            return Entry{std::move(host), std::move(written), status.st_mode};
        // A stored name that differs in case, or an 8.3 alias: the folder's cached names answer, kept in
        // step with this program's own changes, so a folder filled one file at a time is not listed again
        // for every file. The name as written was just found missing, so only the other spellings are
        // looked for.
        auto stored = m_store.LookupOtherSpelling(host, written, m_fd);
        if (!stored)
            return std::move(stored).error();
        if (!*stored)
            return MakeSysError(kErrorFileNotFound);
        if (::fstatat(m_fd, (*stored)->c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return ErrnoError(errno);
        return Entry{std::move(host), std::move(**stored), status.st_mode};
    }

    Result<FileInfo> Describe(Entry const& entry) const {
        auto const status = StatHostEntry(m_fd, entry.name.c_str());
        if (!status)
            return ErrnoError(errno);
        auto const meta = m_store.Meta(entry.folder, m_fd);
        auto const found = meta->find(entry.name);
        EntryMeta const* entryMeta = found == meta->end() ? nullptr : &found->second;
        bool linkIsDir = false;
        if (S_ISLNK(status->mode)) {
            struct stat target {};
            linkIsDir = ::fstatat(m_fd, entry.name.c_str(), &target, 0) == 0
                            ? S_ISDIR(target.st_mode)
                            : entryMeta != nullptr && entryMeta->reparseTag == kReparseTagMountPoint;
        }
        return FileStore::MakeInfo(entry.name, *status, entryMeta, linkIsDir);
    }

    // Whether an entry equal to `name` ignoring case is here (`host`: the folder's host path, just read).
    // The folder's cached names answer, kept in step with this program's own changes, so a folder filled
    // one file at a time costs no lookup of the name as written per file.
    Result<bool> Taken(std::string const& host, std::string_view name) const {
        auto stored = m_store.LookupOtherSpelling(host, std::string(name), m_fd);
        if (!stored) {
            if (platform::IsMissing(stored.error()))
                return false;
            return std::move(stored).error();
        }
        if (!*stored)
            return false;
        struct stat status {};
        if (::fstatat(m_fd, (*stored)->c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
            return true;
        int const error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return false;
        return ErrnoError(error);
    }

    // A name for a new entry: refused with 183 when an entry equal to it ignoring case is there.
    Result<Entry> FreshName(std::string_view name) const {
        if (!IsElement(name))
            return MakeSysError(kErrorInvalidName);
        if (IsAttrsName(name))
            return MakeSysError(kErrorAccessDenied);
        auto host = HostPath();
        if (!host)
            return MakeSysError(kErrorPathNotFound);
        auto taken = FindIn(*host, name);
        if (taken)
            return MakeSysError(kErrorAlreadyExists);
        if (!platform::IsMissing(taken.error()))
            return std::move(taken).error();
        return Entry{std::move(*host), std::string(name)};
    }

    // After this folder gained the entry: the cached listing follows, and metadata left behind by a
    // host-side delete must not dress the new entry.
    void Added(Entry const& entry) {
        m_store.Touched(entry.folder, entry.name, true, m_fd);
        if (m_store.Meta(entry.folder, m_fd)->contains(entry.name))
            (void)m_store.UpdateMeta(entry.folder, entry.name, [](EntryMeta& meta) { meta = {}; });
    }

    // The entry's access list refuses this user: opening it for anything beyond its name and attributes
    // (listing, reading, deleting, moving, changing attributes) fails with 5, as every handle-relative open
    // on Windows asks the entry's own access list. Its metadata stays readable from this folder.
    bool IsDenied(Entry const& entry) const {
        auto const meta = m_store.Meta(entry.folder, m_fd);
        auto const found = meta->find(entry.name);
        return found != meta->end() && found->second.denied;
    }

    bool InUse(Entry const& entry) const {
        auto const meta = m_store.Meta(entry.folder, m_fd);
        auto const found = meta->find(entry.name);
        return found != meta->end() && found->second.inUse;
    }

    void BeforeRemove(std::string const& name) {
        if (m_hook == nullptr || !*m_hook)
            return;
        if (auto folder = Path())
            (*m_hook)(core::winpath::Join(*folder, name));
    }

    // After the entry went: the cached listing and the metadata follow.
    Result<void> Forget(Entry const& entry) {
        m_store.Touched(entry.folder, entry.name, false, m_fd);
        if (m_store.Meta(entry.folder, m_fd)->contains(entry.name))
            return m_store.UpdateMeta(entry.folder, entry.name, [](EntryMeta& meta) { meta = {}; });
        return Success();
    }

    FileStore& m_store;
    BeforeRemoveHook const* m_hook;
    int const m_fd;
    // The last host path read back, and the identity of the folder it named then.
    mutable std::optional<std::string> m_host;
    mutable std::uint64_t m_device = 0;
    mutable std::uint64_t m_inode = 0;
};

} // namespace

Result<void> ListHostFolder(FileStore& store, int folderFd, std::string const& hostPath,
                            ListCallback const& onEntry) {
    // readdir needs a descriptor of its own: closedir closes it.
    int const fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return ErrnoError(errno);
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        int const error = errno;
        ::close(fd);
        return ErrnoError(error);
    }
    // One metadata read for the whole folder, however many entries it has.
    auto const meta = store.Meta(hostPath, folderFd);
    std::vector<FileInfo> entries;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view const name = entry->d_name;
        if (name == "." || name == ".." || name.starts_with(kAttrsFileName))
            continue;
        auto const status = StatHostEntry(fd, entry->d_name);
        if (!status)
            continue; // Gone since the folder was read.
        // Most folders carry no metadata at all: no lookup per entry then.
        auto const found = meta->empty() ? meta->end() : meta->find(std::string(name));
        EntryMeta const* entryMeta = found == meta->end() ? nullptr : &found->second;
        bool linkIsDir = false;
        if (S_ISLNK(status->mode)) {
            struct stat target {};
            if (::fstatat(fd, entry->d_name, &target, 0) == 0)
                linkIsDir = S_ISDIR(target.st_mode);
            else
                linkIsDir = entryMeta != nullptr && entryMeta->reparseTag == kReparseTagMountPoint;
        }
        entries.push_back(FileStore::MakeInfo(std::string(name), *status, entryMeta, linkIsDir));
    }
    ::closedir(dir);
    DeliverInNameOrder(entries, onEntry);
    return Success();
}

Result<std::unique_ptr<IFolder>> OpenHostFolder(FileStore& store, BeforeRemoveHook const* hook, int parentFd,
                                                std::string const& name) {
    int const fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int const error = errno;
        if (error == ELOOP)
            return MakeSysError(kErrorReparsePoint);
        if (error == ENOTDIR) {
            // O_DIRECTORY with O_NOFOLLOW on a link also says "not a folder".
            struct stat status {};
            if (::fstatat(parentFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(status.st_mode))
                return MakeSysError(kErrorReparsePoint);
            return MakeSysError(kErrorDirectory);
        }
        if (error == ENOENT)
            return MakeSysError(kErrorPathNotFound);
        return ErrnoError(error);
    }
    return std::unique_ptr<IFolder>(std::make_unique<SimFolder>(store, hook, fd));
}

} // namespace platform::sim
