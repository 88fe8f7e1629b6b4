/*
 * Carries out Windows file calls on the host files behind the simulated drives. Each call first
 * has FileStore::Locate turn the Windows path into a host path. It then checks what the metadata
 * records (denied, in use, read-only) and maps host errors to Windows codes before it touches the
 * host. After a change on the host, it keeps the store in step: Touched or Changed for the cached
 * listings, and UpdateMeta or MoveMeta for the metadata file. HostReader and HostWriter each own
 * one host descriptor and serve reads and writes after an open.
 */
#include "platform/sim/file_system.h"

#include "core/winpath.h"
#include "platform/sim/host.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::sim {
namespace {

// Adds a slash only when the folder lacks one: "/" and "a" give "/a", "/x" and "a" give "/x/a",
// and an empty folder gives the bare name.
std::string JoinHost(std::string const& folder, std::string const& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A prefix test rather than equality, so the metadata file's temporary files are also treated as
// metadata and never as entries.
bool IsAttrsName(std::string_view name) {
    return name.starts_with(kAttrsFileName);
}

// "X:\a\b" exactly as Clean leaves it, with no element that Windows would trim ("a.", "b "): what the
// lookup reads as written.
bool IsPlainDrivePath(std::string_view path) {
    // A path that Clean would rewrite is not plain, so only text already in its final form can
    // skip the element-by-element walk.
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\' || core::winpath::Clean(path) != path)
        return false;
    // The loop runs to size() inclusive so that the path's end counts as an element boundary, and
    // i > 3 skips the root's backslash. For "C:\a.\b", at i = 5 the character before it is '.', so
    // the path is not plain.
    for (std::size_t i = 3; i <= path.size(); ++i) {
        if ((i == path.size() || path[i] == '\\') && i > 3 && (path[i - 1] == '.' || path[i - 1] == ' '))
            return false;
    }
    return true;
}

// Owns the descriptor it is given and closes it on destruction; the store reference is used only
// by Info to find the file's metadata.
class HostReader final : public IFileReader {
public:
    HostReader(int fd, FileStore& store)
        : m_fd(fd)
        , m_store(store) {}
    ~HostReader() override { ::close(m_fd); }
    HostReader(HostReader const&) = delete;
    HostReader& operator=(HostReader const&) = delete;

    // Retries when a signal interrupts the call; a result of 0 means end of file.
    Result<std::size_t> Read(std::span<char> buffer) override {
        for (;;) {
            ssize_t const got = ::read(m_fd, buffer.data(), buffer.size());
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                return ErrnoError(errno);
        }
    }

    Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
        // An offset beyond what off_t can hold is read as end of file (0 bytes) instead of being
        // cast to a negative offset.
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            return std::size_t{0};
        for (;;) {
            ssize_t const got = ::pread(m_fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                return ErrnoError(errno);
        }
    }

    // The attributes are those kept beside the file where it is now, as Windows keeps them with the file:
    // found through the descriptor, they follow a rename and never describe a file put in its place.
    Result<FileInfo> Info() override {
        // Statted through the descriptor rather than a path, so the status belongs to this open
        // file even after a rename or a replacement.
        auto const status = StatOpenHostFile(m_fd);
        if (!status)
            return ErrnoError(errno);
        std::shared_ptr<FolderMeta const> meta;
        std::string name;
        // A file whose last host name is gone has no folder to consult, so meta stays null and
        // MakeInfo gives the defaults.
        if (status->links > 0) {
            std::string const link = "/proc/self/fd/" + std::to_string(m_fd);
            std::string where(PATH_MAX, '\0');
            // readlink does not append a terminator, so only the first got bytes of the buffer are
            // meaningful.
            ssize_t const got = ::readlink(link.c_str(), where.data(), where.size());
            // The last slash splits folder from name: "/h/c/dir/f.txt" gives folder "/h/c/dir" and
            // name "f.txt".
            std::size_t const slash = got > 0 ? where.rfind('/', static_cast<std::size_t>(got)) : 0;
            if (got > 0 && slash != std::string::npos) {
                name = where.substr(slash + 1, static_cast<std::size_t>(got) - slash - 1);
                meta = m_store.Meta(where.substr(0, slash));
            }
        }
        EntryMeta const* entry = nullptr;
        if (meta) {
            auto const found = meta->find(name);
            entry = found == meta->end() ? nullptr : &found->second;
        }
        // The name is left empty because callers of Info already know the file; false is passed
        // for linkTargetIsDir, which matters only for links.
        return FileStore::MakeInfo({}, *status, entry, false);
    }

private:
    int m_fd;
    FileStore& m_store;
};

// m_fd becomes -1 after Close, so later Write, Flush or Close calls give 6 and the destructor does
// not close a second time.
class HostWriter final : public IFileWriter {
public:
    explicit HostWriter(int fd)
        : m_fd(fd) {}
    ~HostWriter() override {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HostWriter(HostWriter const&) = delete;
    HostWriter& operator=(HostWriter const&) = delete;

    // Loops because write may take fewer bytes than asked; an interrupted call is retried, and any
    // other error ends the write with part of the data already written.
    Result<void> Write(std::string_view bytes) override {
        if (m_fd < 0)
            return MakeSysError(6); // The handle is closed.
        while (!bytes.empty()) {
            ssize_t const written = ::write(m_fd, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return ErrnoError(errno);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return Success();
    }

    Result<void> Flush() override {
        if (m_fd < 0)
            return MakeSysError(6);
        // fsync waits until the data and the file's status reach the device, not just the host's
        // cache.
        if (::fsync(m_fd) != 0)
            return ErrnoError(errno);
        return Success();
    }

    Result<void> Close() override {
        if (m_fd < 0)
            return MakeSysError(6);
        int const fd = m_fd;
        // The handle is marked closed before the host close, so even a failed close leaves it
        // closed and reports its error only once.
        m_fd = -1;
        if (::close(fd) != 0)
            return ErrnoError(errno);
        return Success();
    }

private:
    int m_fd;
};

// A drive root written as "X:", "X:\" or "\\?\X:\"; nullopt otherwise.
std::optional<char> RootLetter(std::string_view root) {
    if (root.starts_with(R"(\\?\)"))
        root.remove_prefix(4);
    // Only two or three characters may remain, so "C:\x" is not a root; "c:/" gives 'C' and
    // "\\?\D:\" gives 'D'.
    if (root.size() < 2 || root.size() > 3 || root[1] != ':')
        return std::nullopt;
    if (root.size() == 3 && root[2] != '\\' && root[2] != '/')
        return std::nullopt;
    char const letter = root[0];
    if (letter >= 'a' && letter <= 'z')
        return static_cast<char>(letter - 'a' + 'A');
    if (letter >= 'A' && letter <= 'Z')
        return letter;
    return std::nullopt;
}

} // namespace

// The reader takes ownership of fd and closes it when destroyed.
std::unique_ptr<IFileReader> MakeHostReader(int fd, FileStore& store) {
    return std::make_unique<HostReader>(fd, store);
}

std::unique_ptr<IFileWriter> MakeHostWriter(int fd) {
    return std::make_unique<HostWriter>(fd);
}

// Locate's own errors pass through unchanged; a path that locates but names nothing becomes file
// not found.
Result<Located> SimFileSystem::Existing(std::string_view path) {
    auto located = m_store.Locate(path);
    if (!located)
        return located;
    if (!located->exists)
        return MakeSysError(kErrorFileNotFound);
    return located;
}

Result<FileInfo> SimFileSystem::Lstat(std::string_view path) {
    auto located = m_store.Locate(path);
    if (!located)
        return std::move(located).error();
    // GetFileAttributesExW under a folder the user may not read fails with access denied, present or not.
    if (FolderDenied(*located))
        return MakeSysError(kErrorAccessDenied);
    if (!located->exists)
        return MakeSysError(kErrorFileNotFound);
    // Describe does not follow a link in the last element, so a link is described as itself.
    return m_store.Describe(*located);
}

Result<void> SimFileSystem::SetAttributes(std::string_view path, std::uint32_t attributes) {
    auto located = Existing(path);
    if (!located)
        return std::move(located).error();
    // Drive roots have no parent folder to hold their metadata, so setting their attributes is
    // refused.
    if (located->isRoot)
        return MakeSysError(kErrorAccessDenied);
    struct stat status {};
    if (::lstat(located->hostPath.c_str(), &status) != 0)
        return ErrnoError(errno);
    // Bits outside kSettableAttributes are dropped here, and whatever else the caller passed has
    // no effect.
    std::uint32_t const settable = attributes & kSettableAttributes;
    // A host file nobody may write would stay read-only; clearing the attribute makes it writable.
    if ((settable & kAttrReadOnly) == 0 && S_ISREG(status.st_mode) &&
        (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        ::chmod(located->hostPath.c_str(), (status.st_mode & 07777) | S_IWUSR);
    bool const isDir = S_ISDIR(status.st_mode);
    // The defaults (archive for a file, nothing for a folder) need no record.
    bool const isDefault = isDir ? settable == 0 : settable == kAttrArchive;
    return m_store.UpdateMeta(located->hostParent, located->name, [&](EntryMeta& entry) {
        // Placeholder bits already stored survive: if readonly and placeholder bits are stored and
        // the caller sets archive, the entry becomes archive plus placeholder and is not reset,
        // because kept is nonzero.
        std::uint32_t const kept = entry.attributes ? (*entry.attributes & kPlaceholderAttributes) : 0;
        if (isDefault && kept == 0)
            entry.attributes.reset();
        else
            entry.attributes = settable | kept;
    });
}

Result<void> SimFileSystem::ListDir(std::string_view path, ListCallback const& onEntry) {
    auto located = m_store.Locate(path);
    if (!located)
        return std::move(located).error();
    // A missing folder to list gives path not found (3), whereas opening a missing file through
    // Existing gives 2.
    if (!located->exists)
        return MakeSysError(kErrorPathNotFound);
    if (Denied(*located))
        return MakeSysError(kErrorAccessDenied);
    // O_DIRECTORY follows a link or junction, as listing one on Windows shows its target's entries.
    int const fd = ::open(located->hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        int const error = errno;
        // A file named where a folder is expected maps to kErrorDirectory.
        if (error == ENOTDIR)
            return MakeSysError(kErrorDirectory);
        if (error == ENOENT)
            return MakeSysError(kErrorPathNotFound);
        return ErrnoError(error);
    }
    // The descriptor is closed whatever the listing returns; ListHostFolder does not keep it.
    auto listed = ListHostFolder(m_store, fd, located->hostPath, onEntry);
    ::close(fd);
    return listed;
}

Result<std::unique_ptr<IFileReader>> SimFileSystem::OpenRead(std::string_view path) {
    auto located = Existing(path);
    if (!located)
        return std::move(located).error();
    if (Denied(*located))
        return MakeSysError(kErrorAccessDenied);
    // Without O_NOFOLLOW, opening a file link reads the file it points to.
    int const fd = ::open(located->hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ErrnoError(errno);
    struct stat status {};
    // A failed fstat is also reported as access denied, and the descriptor is closed before
    // returning.
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return MakeSysError(kErrorAccessDenied); // A folder cannot be opened as a file.
    }
    return std::unique_ptr<IFileReader>(std::make_unique<HostReader>(fd, m_store));
}

Result<std::string> SimFileSystem::ReadFile(std::string_view path) {
    auto located = Existing(path);
    if (!located)
        return std::move(located).error();
    // Reads the whole file in one call through its host path.
    return ReadHostFile(located->hostPath);
}

Result<std::unique_ptr<IFileWriter>> SimFileSystem::Create(std::string_view path, CreateMode mode) {
    auto located = m_store.Locate(path);
    if (!located)
        return std::move(located).error();
    if (located->isRoot)
        return MakeSysError(kErrorAccessDenied);
    int fd = -1;
    if (located->exists) {
        struct stat status {};
        // stat follows links, so a link to a folder counts as a folder and cannot be overwritten
        // as a file.
        if (::stat(located->hostPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            return MakeSysError(kErrorAccessDenied);
        if (mode == CreateMode::New)
            return MakeSysError(kErrorFileExists);
        auto info = m_store.Describe(*located);
        if (!info)
            return std::move(info).error();
        // CREATE_ALWAYS refuses read-only files, and hidden or system files unless the caller asks for
        // those attributes, which this interface never does.
        if ((info->attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem)) != 0)
            return MakeSysError(kErrorAccessDenied);
        // Truncating keeps the host file and its name, so metadata stored under that name stays
        // with it.
        fd = ::open(located->hostPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            return ErrnoError(errno);
    } else {
        // O_EXCL makes the create fail if a file appeared after Locate, so that file is never
        // truncated without the attribute checks above.
        fd = ::open(located->hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            int const error = errno;
            if (error == EEXIST)
                return MakeSysError(mode == CreateMode::New ? kErrorFileExists : kErrorAccessDenied);
            return error == ENOENT ? MakeSysError(kErrorPathNotFound) : ErrnoError(error);
        }
        // Added to the cached listing before the metadata lookup, so later lookups in this folder
        // find the new name without listing the folder again.
        m_store.Touched(located->hostParent, located->name, true);
        // Metadata left behind by a host-side delete must not dress the new file.
        if (m_store.Meta(located->hostParent)->contains(located->name))
            (void)m_store.UpdateMeta(located->hostParent, located->name,
                                     [](EntryMeta& entry) { entry = {}; });
    }
    return std::unique_ptr<IFileWriter>(std::make_unique<HostWriter>(fd));
}

Result<void> SimFileSystem::Rename(std::string_view from, std::string_view to, RenameMode mode) {
    auto source = Existing(from);
    if (!source)
        return std::move(source).error();
    // Parsed here instead of located from the raw text, so that the last element as the caller
    // wrote it, with its case, is kept for a rename that only changes case.
    auto parsedTarget = ParsePath(to);
    if (!parsedTarget)
        return std::move(parsedTarget).error();
    auto target = m_store.Locate(*parsedTarget);
    if (!target)
        return std::move(target).error();
    // A rename across drives is refused even when both host folders are on the same host file
    // system.
    if (source->drive != target->drive)
        return MakeSysError(kErrorNotSameDevice);
    if (source->isRoot || target->isRoot)
        return MakeSysError(kErrorAccessDenied);

    if (target->exists && target->hostPath == source->hostPath) {
        // The same entry: at most a change of case, which Windows allows.
        std::string const& written = parsedTarget->elements.back();
        if (written == source->name)
            return Success();
        std::string const renamed = JoinHost(target->hostParent, written);
        // On the case-sensitive host the new spelling is a different name; RENAME_NOREPLACE
        // refuses it if a file already has that exact spelling.
        if (::renameat2(AT_FDCWD, source->hostPath.c_str(), AT_FDCWD, renamed.c_str(), RENAME_NOREPLACE) != 0)
            return ErrnoError(errno);
        // The folder's stored spelling changed, so its cached names are forgotten instead of being
        // adjusted one entry at a time.
        m_store.Changed(source->hostParent);
        return m_store.MoveMeta(source->hostParent, source->name, target->hostParent, written);
    }

    struct stat sourceStatus {};
    // The source's status is taken before any move; it decides the folder checks below and whether
    // the folder's own cached names must go.
    if (::lstat(source->hostPath.c_str(), &sourceStatus) != 0)
        return ErrnoError(errno);
    if (InUse(*source))
        return MakeSysError(kErrorSharingViolation);
    // The hook receives the source's Windows path as written before the host rename happens.
    BeforeRemove(from);
    if (target->exists) {
        if (mode == RenameMode::NoReplace)
            return MakeSysError(kErrorAlreadyExists);
        struct stat targetStatus {};
        if (::lstat(target->hostPath.c_str(), &targetStatus) != 0)
            return ErrnoError(errno);
        // MoveFileExW replaces files only: never a folder, and never with a folder.
        if (S_ISDIR(targetStatus.st_mode) || S_ISDIR(sourceStatus.st_mode))
            return MakeSysError(kErrorAccessDenied);
        auto info = m_store.Describe(*target);
        // If the target cannot be described, the replacement goes ahead; only a read-only
        // attribute that was read blocks it.
        if (info && (info->attributes & kAttrReadOnly) != 0)
            return MakeSysError(kErrorAccessDenied);
        // rename replaces an existing target file in one step.
        if (::rename(source->hostPath.c_str(), target->hostPath.c_str()) != 0)
            return ErrnoError(errno);
    } else {
        if (::renameat2(AT_FDCWD, source->hostPath.c_str(), AT_FDCWD, target->hostPath.c_str(),
                        RENAME_NOREPLACE) != 0) {
            int const error = errno;
            if (error == ENOENT)
                return MakeSysError(kErrorPathNotFound);
            return ErrnoError(error);
        }
    }
    // The old name leaves the source listing and the new name joins the target listing, in the
    // same order as the host saw the change.
    m_store.Touched(source->hostParent, source->name, false);
    m_store.Touched(target->hostParent, target->name, true);
    // The names cached under the folder's old host path no longer describe any folder, so they are
    // dropped.
    if (S_ISDIR(sourceStatus.st_mode))
        m_store.Changed(source->hostPath);
    // Moves the source's metadata to the new name, replacing whatever the target had stored.
    return m_store.MoveMeta(source->hostParent, source->name, target->hostParent, target->name);
}

void SimFileSystem::BeforeRemove(std::string_view path) {
    // The hook is optional; when none is set, removals happen without notice.
    if (m_beforeRemove)
        m_beforeRemove(WinPath(path));
}

bool SimFileSystem::Denied(Located const& located) {
    // A drive root has no parent entry to carry a denied flag, so it is never denied.
    if (located.isRoot)
        return false;
    auto const meta = m_store.Meta(located.hostParent);
    auto const entry = meta->find(located.name);
    return entry != meta->end() && entry->second.denied;
}

bool SimFileSystem::FolderDenied(Located const& located) {
    // Looks up the parent folder's own entry in the grandparent's metadata: hostParent
    // "/h/c/Users/bob" is checked as entry "bob" of "/h/c/Users".
    if (located.isRoot || located.hostParent.empty())
        return false;
    std::filesystem::path const folder(located.hostParent);
    auto const meta = m_store.Meta(folder.parent_path().string());
    auto const entry = meta->find(folder.filename().string());
    return entry != meta->end() && entry->second.denied;
}

bool SimFileSystem::InUse(Located const& located) {
    // Only the in-use flag in metadata counts; whether the host really has the file open is never
    // consulted.
    auto const meta = m_store.Meta(located.hostParent);
    auto const entry = meta->find(located.name);
    return entry != meta->end() && entry->second.inUse;
}

// The checks run in Windows order: a folder, then read-only, then in use. The hook and the unlink
// come only after all of them pass.
Result<void> SimFileSystem::DeleteFile(std::string_view path) {
    auto located = Existing(path);
    if (!located)
        return std::move(located).error();
    if (located->isRoot)
        return MakeSysError(kErrorAccessDenied);
    struct stat status {};
    if (::lstat(located->hostPath.c_str(), &status) != 0)
        return ErrnoError(errno);
    if (S_ISDIR(status.st_mode))
        return MakeSysError(kErrorAccessDenied); // DeleteFileW never removes a folder.
    auto info = m_store.Describe(*located);
    if (!info)
        return std::move(info).error();
    if ((info->attributes & kAttrReadOnly) != 0)
        return MakeSysError(kErrorAccessDenied);
    if (InUse(*located))
        return MakeSysError(kErrorSharingViolation);
    BeforeRemove(path);
    // unlink removes a link itself, never what it points to.
    if (::unlink(located->hostPath.c_str()) != 0)
        return ErrnoError(errno);
    m_store.Touched(located->hostParent, located->name, false);
    // Checked first so that the metadata file is rewritten only when the deleted name actually had
    // a record.
    if (m_store.Meta(located->hostParent)->contains(located->name))
        return m_store.UpdateMeta(located->hostParent, located->name, [](EntryMeta& entry) { entry = {}; });
    return Success();
}

Result<void> SimFileSystem::CreateDirectory(std::string_view path) {
    auto located = m_store.Locate(path);
    if (!located)
        return std::move(located).error();
    if (located->exists)
        return MakeSysError(kErrorAlreadyExists);
    // Mode 0777 is narrowed by the process umask.
    if (::mkdir(located->hostPath.c_str(), 0777) != 0) {
        int const error = errno;
        return error == ENOENT ? MakeSysError(kErrorPathNotFound) : ErrnoError(error);
    }
    m_store.Touched(located->hostParent, located->name, true);
    // Clears any record left behind by a host-side delete, for the same reason as in Create.
    if (m_store.Meta(located->hostParent)->contains(located->name))
        (void)m_store.UpdateMeta(located->hostParent, located->name, [](EntryMeta& entry) { entry = {}; });
    return Success();
}

Result<void> SimFileSystem::CreateDirectories(std::string_view path) {
    auto parsed = ParsePath(path);
    if (!parsed)
        return std::move(parsed).error();
    ParsedPath prefix;
    prefix.drive = parsed->drive;
    prefix.verbatim = parsed->verbatim;
    // Locating the bare drive first reports an unknown drive (3) or a drive without media (21)
    // before any element is tried.
    if (auto root = m_store.Locate(prefix); !root)
        return std::move(root).error();
    for (std::size_t i = 0; i < parsed->elements.size(); ++i) {
        prefix.elements.push_back(parsed->elements[i]);
        bool const last = i + 1 == parsed->elements.size();
        auto located = m_store.Locate(prefix);
        if (!located)
            return std::move(located).error();
        // stat follows links, so an element that is a link to a folder counts as a folder. Any
        // other existing element stops the walk: already exists when it is the last element, path
        // not found otherwise.
        if (located->exists) {
            struct stat status {};
            if (::stat(located->hostPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                continue;
            return MakeSysError(last ? kErrorAlreadyExists : kErrorPathNotFound);
        }
        // EEXIST is tolerated because the folder may have been made between Locate and mkdir.
        if (::mkdir(located->hostPath.c_str(), 0777) != 0 && errno != EEXIST)
            return ErrnoError(errno);
        m_store.Touched(located->hostParent, located->name, true);
    }
    return Success();
}

Result<void> SimFileSystem::RemoveEmptyDirectory(std::string_view path) {
    auto located = Existing(path);
    if (!located)
        return std::move(located).error();
    if (located->isRoot)
        return MakeSysError(kErrorAccessDenied);
    struct stat status {};
    if (::lstat(located->hostPath.c_str(), &status) != 0)
        return ErrnoError(errno);
    auto info = m_store.Describe(*located);
    if (!info)
        return std::move(info).error();
    BeforeRemove(path);
    // The link itself is unlinked; a link to a file cannot be removed as a folder and gives
    // kErrorDirectory.
    if (S_ISLNK(status.st_mode)) {
        // A junction or folder link goes without touching its target.
        if (!info->isDir)
            return MakeSysError(kErrorDirectory);
        if (::unlink(located->hostPath.c_str()) != 0)
            return ErrnoError(errno);
    } else {
        if (!S_ISDIR(status.st_mode))
            return MakeSysError(kErrorDirectory);
        if ((info->attributes & kAttrReadOnly) != 0)
            return MakeSysError(kErrorAccessDenied);
        DIR* dir = ::opendir(located->hostPath.c_str());
        if (dir == nullptr)
            return ErrnoError(errno);
        // Metadata files do not count as content; they are removed before rmdir, which would
        // otherwise fail because the folder is not empty.
        std::vector<std::string> attrsFiles;
        bool empty = true;
        while (dirent* entry = ::readdir(dir)) {
            std::string_view const name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            if (IsAttrsName(name))
                attrsFiles.emplace_back(name);
            else
                empty = false;
        }
        if (!empty) {
            ::closedir(dir);
            return MakeSysError(kErrorDirNotEmpty);
        }
        // unlinkat works relative to the listing's own descriptor, so these names are resolved
        // inside this folder even if its path changed.
        for (std::string const& name : attrsFiles)
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
        // Removed while its listing is still open, so that the listing's close, not this call, frees it.
        if (::rmdir(located->hostPath.c_str()) != 0) {
            int const error = errno;
            ::closedir(dir);
            return ErrnoError(error);
        }
        // Ownership of dir passes to the store's closer thread, so this code must not call
        // closedir on it afterwards.
        m_store.CloseRemovedFolder(dir);
        // Forgets the cached names of the removed folder itself; its parent's listing is updated
        // by the Touched call below.
        m_store.Changed(located->hostPath);
    }
    m_store.Touched(located->hostParent, located->name, false);
    if (m_store.Meta(located->hostParent)->contains(located->name))
        return m_store.UpdateMeta(located->hostParent, located->name, [](EntryMeta& entry) { entry = {}; });
    return Success();
}

// The host path is absolute, so AT_FDCWD never makes it relative to the working folder; the hook
// pointer lets the folder's own removals call it too.
Result<std::unique_ptr<IFolder>> SimFileSystem::OpenFolder(std::string_view path) {
    auto located = m_store.Locate(path);
    if (!located)
        return std::move(located).error();
    if (!located->exists)
        return MakeSysError(kErrorPathNotFound);
    if (Denied(*located))
        return MakeSysError(kErrorAccessDenied);
    // Only the last element is taken without following: the folders above resolve as Windows resolves them,
    // and the caller checks the held folder's path.
    return OpenHostFolder(m_store, &m_beforeRemove, AT_FDCWD, located->hostPath);
}

Result<WinPath> SimFileSystem::FullPath(std::string_view path) {
    return FullPathText(path);
}

Result<WinPath> SimFileSystem::LongPath(std::string_view path) {
    if (path.empty())
        return MakeSysError(kErrorPathNotFound);
    // UNC and device forms come back as written, as GetLongPathNameW returns them.
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'))
        return WinPath(path);
    // A relative path gives invalid name, as does a wildcard below; neither is located.
    if (!core::winpath::IsAbs(path))
        return MakeSysError(kErrorInvalidName);
    if (path.find_first_of("*?") != std::string_view::npos)
        return MakeSysError(kErrorInvalidName);
    // A path that names an existing object with every element as stored is its own long form: one lookup
    // says so, where the walk below looks up every prefix of it in turn.
    if (IsPlainDrivePath(path)) {
        if (auto located = m_store.Locate(path); located && located->exists && located->literal)
            return WinPath(path);
    }
    // The result starts as "X:" and grows element by element, keeping the separators as written.
    WinPath out(path.substr(0, 2));
    std::size_t i = 2;
    while (i < path.size()) {
        if (path[i] == '\\' || path[i] == '/') {
            out.push_back(path[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < path.size() && path[end] != '\\' && path[end] != '/')
            ++end;
        std::string_view const element = path.substr(i, end - i);
        i = end;
        if (element == "." || element == "..") {
            out += element;
            continue;
        }
        // Each element is located under the long form built so far, so an alias further down the
        // path is resolved inside the folder's stored name.
        auto located = m_store.Locate(out + std::string(element));
        if (!located || !located->exists)
            return MakeSysError(kErrorFileNotFound);
        // Only a name that could be an 8.3 alias is replaced by the stored name; for example
        // "C:\JOHNSM~1" becomes "C:\John Smithson". A long name keeps the caller's spelling.
        out += IsLegalShortName(element) ? std::string_view(located->name) : element;
    }
    return out;
}

Result<WinPath> SimFileSystem::ShortPath(std::string_view path) {
    if (path.empty())
        return MakeSysError(kErrorPathNotFound);
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'))
        return WinPath(path);
    if (!core::winpath::IsAbs(path) || path.find_first_of("*?") != std::string_view::npos)
        return MakeSysError(kErrorInvalidName);
    // Two strings grow in step: written holds the elements as given and is used for lookups, while
    // out holds the aliases that form the answer.
    WinPath written(path.substr(0, 2));
    WinPath out(path.substr(0, 2));
    std::size_t i = 2;
    while (i < path.size()) {
        if (path[i] == '\\' || path[i] == '/') {
            written.push_back(path[i]);
            out.push_back(path[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < path.size() && path[end] != '\\' && path[end] != '/')
            ++end;
        std::string_view const element = path.substr(i, end - i);
        i = end;
        written += element;
        if (element == "." || element == "..") {
            out += element;
            continue;
        }
        auto located = m_store.Locate(written);
        if (!located || !located->exists)
            return MakeSysError(kErrorFileNotFound);
        auto const alias = m_store.ShortNameOf(located->hostParent, located->name);
        // A name that needs no alias, for which ShortNameOf returns nullopt, stays as written.
        out += alias ? std::string_view(*alias) : element;
    }
    return out;
}

Result<WinPath> SimFileSystem::FinalPath(std::string_view path) {
    auto located = Existing(path);
    if (!located)
        return std::move(located).error();
    // Opened (following every link, as realpath would) and read back from the descriptor: three calls
    // where realpath reads every element of the path.
    int const fd = ::open(located->hostPath.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        int const error = errno;
        return error == ENOENT ? MakeSysError(kErrorFileNotFound) : ErrnoError(error);
    }
    std::string canonical(PATH_MAX, '\0');
    ssize_t const got =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), canonical.data(), canonical.size());
    // errno is saved before close, which could overwrite it.
    int const error = errno;
    ::close(fd);
    if (got < 0)
        return ErrnoError(error);
    canonical.resize(static_cast<std::size_t>(got));
    // Maps the resolved host path back through the drive table; a link out of every drive's folder
    // has no Windows path.
    auto windowsPath = m_store.WindowsPathOf(canonical);
    if (!windowsPath)
        return MakeSysError(kErrorCantResolveFilename); // The link leads off every drive of the PC.
    return std::move(*windowsPath);
}

std::uint32_t SimFileSystem::LogicalDrives() {
    std::uint32_t mask = 0;
    for (DriveSpec const& drive : m_store.Drives())
        mask |= 1u << (drive.letter - 'A');
    return mask;
}

std::uint32_t SimFileSystem::DriveType(std::string_view root) {
    // A root written in any other form, or a letter with no drive, gives kDriveNoRootDir.
    auto const letter = RootLetter(root);
    if (!letter)
        return kDriveNoRootDir;
    auto const drive = m_store.Drive(*letter);
    return drive ? drive->driveType : kDriveNoRootDir;
}

Result<DiskSpace> SimFileSystem::FreeSpace(std::string_view root) {
    // The root must exist, so a drive without media fails in Locate with 21 before statvfs runs.
    auto located = Existing(root);
    if (!located)
        return std::move(located).error();
    auto const drive = m_store.Drive(located->drive);
    if (!drive)
        return MakeSysError(kErrorPathNotFound);
    struct statvfs volume {};
    // The figures are those of the host file system that holds the drive's folder, which other
    // folders on it share.
    if (::statvfs(drive->hostFolder.c_str(), &volume) != 0)
        return ErrnoError(errno);
    DiskSpace space;
    space.totalBytes = static_cast<std::uint64_t>(volume.f_blocks) * volume.f_frsize;
    space.freeBytes = static_cast<std::uint64_t>(volume.f_bfree) * volume.f_frsize;
    // f_bavail leaves out blocks reserved for the host's superuser, so the space available to the
    // caller can be less than the free space.
    space.availableToCallerBytes = static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
    return space;
}

} // namespace platform::sim
