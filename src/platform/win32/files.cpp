#include "platform/win32/files.h"

#include "core/winpath.h"
#include "platform/win32/folder.h"
#include "platform/win32/support.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace platform::win32 {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ReadFile and WriteFile take a DWORD count; stay well below it.
constexpr DWORD kMaxChunk = 1U << 30;

bool StartsWithPrefix(std::wstring_view path) {
    return path.substr(0, 4) == LR"(\\?\)" || path.substr(0, 4) == LR"(\\.\)";
}

// GetFullPathNameW; no prefix is added because the point is Win32's own name rules.
// https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-getfullpathnamew
Result<std::wstring> FullPathWide(std::wstring const& path) {
    std::wstring full;
    if (!ReadGrowing(full, [&](wchar_t* buffer, DWORD capacity) {
            return GetFullPathNameW(path.c_str(), capacity, buffer, nullptr);
        }))
        return LastError();
    return full;
}

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// "C:\", "\\server\share\" and "\\?\C:\": nothing but a volume and its separator.
bool IsVolumeRoot(std::wstring const& full) {
    std::string const narrow = Narrow(full);
    std::string_view trimmed = narrow;
    while (!trimmed.empty() && (trimmed.back() == '\\' || trimmed.back() == '/'))
        trimmed.remove_suffix(1);
    return trimmed.size() == core::winpath::VolumeName(narrow).size();
}

void DropTrailingSeparators(std::wstring& path) {
    while (path.size() > 1 && IsSeparator(path.back()))
        path.pop_back();
}

std::wstring JoinWide(std::wstring const& folder, std::wstring_view name) {
    std::wstring joined = folder;
    if (!joined.empty() && !IsSeparator(joined.back()))
        joined.push_back(L'\\');
    joined += name;
    return joined;
}

// The tag of a reparse point, read from the point itself (FILE_FLAG_OPEN_REPARSE_POINT keeps the open
// from following it). 0 when it cannot be read.
// https://learn.microsoft.com/windows/win32/api/winbase/ns-winbase-file_attribute_tag_info
std::uint32_t ReparseTagOf(std::wstring const& apiPath) {
    UniqueHandle file(CreateFileW(apiPath.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return 0;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(file.Get(), FileAttributeTagInfo, &tag, sizeof(tag)))
        return 0;
    return tag.ReparseTag;
}

FileInfo InfoFromFind(WIN32_FIND_DATAW const& data) {
    FileInfo info;
    info.name = Narrow(data.cFileName);
    info.attributes = data.dwFileAttributes;
    info.isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!info.isDir)
        info.sizeBytes = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // For a reparse point the find data carries its tag in dwReserved0.
    // https://learn.microsoft.com/windows/win32/api/minwinbase/ns-minwinbase-win32_find_dataw
    if (info.IsReparsePoint())
        info.reparseTag = data.dwReserved0;
    info.lastWriteUnixNanos = FileTimeToUnixNanos(data.ftLastWriteTime);
    info.creationUnixNanos = FileTimeToUnixNanos(data.ftCreationTime);
    return info;
}

// Metadata from the path alone, for roots (which have no directory entry) and for entries whose folder
// may not be listed. GetFileAttributesExW describes a link itself, not its target.
Result<FileInfo> InfoFromAttributes(std::wstring const& apiPath, std::string name) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(apiPath.c_str(), GetFileExInfoStandard, &data))
        return LastError();
    FileInfo info;
    info.name = std::move(name);
    info.attributes = data.dwFileAttributes;
    info.isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!info.isDir)
        info.sizeBytes = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (info.IsReparsePoint())
        info.reparseTag = ReparseTagOf(apiPath);
    info.lastWriteUnixNanos = FileTimeToUnixNanos(data.ftLastWriteTime);
    info.creationUnixNanos = FileTimeToUnixNanos(data.ftCreationTime);
    return info;
}

// Opens an existing file for reading; other readers, writers and a rename or delete may go on meanwhile,
// as Explorer allows.
Result<UniqueHandle> OpenForRead(std::string_view path) {
    if (auto absolute = RequireAbsolute(path); !absolute)
        return std::move(absolute).error();
    std::wstring const apiPath = ApiPath(path);
    UniqueHandle file(CreateFileW(apiPath.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        return LastError();
    return file;
}

class Win32FileReader final : public IFileReader {
public:
    explicit Win32FileReader(UniqueHandle file)
        : m_file(std::move(file)) {}

    Result<std::size_t> Read(std::span<char> buffer) override {
        DWORD read = 0;
        auto const wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), kMaxChunk));
        if (!::ReadFile(m_file.Get(), buffer.data(), wanted, &read, nullptr))
            return LastError();
        return static_cast<std::size_t>(read);
    }

    // A synchronous handle given an OVERLAPPED reads at its offset and waits for the data; at or past the
    // end it fails with ERROR_HANDLE_EOF instead of reading nothing.
    // https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-readfile
    Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD read = 0;
        auto const wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), kMaxChunk));
        if (!::ReadFile(m_file.Get(), buffer.data(), wanted, &read, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF)
                return std::size_t{0};
            return LastError();
        }
        return static_cast<std::size_t>(read);
    }

    Result<FileInfo> Info() override {
        BY_HANDLE_FILE_INFORMATION data{};
        if (!GetFileInformationByHandle(m_file.Get(), &data))
            return LastError();
        FileInfo info;
        info.attributes = data.dwFileAttributes;
        info.isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!info.isDir)
            info.sizeBytes = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        if (info.IsReparsePoint()) {
            FILE_ATTRIBUTE_TAG_INFO tag{};
            if (GetFileInformationByHandleEx(m_file.Get(), FileAttributeTagInfo, &tag, sizeof tag))
                info.reparseTag = tag.ReparseTag;
        }
        info.lastWriteUnixNanos = FileTimeToUnixNanos(data.ftLastWriteTime);
        info.creationUnixNanos = FileTimeToUnixNanos(data.ftCreationTime);
        return info;
    }

private:
    UniqueHandle m_file;
};

class Win32FileWriter final : public IFileWriter {
public:
    explicit Win32FileWriter(UniqueHandle file)
        : m_file(std::move(file)) {}

    Result<void> Write(std::string_view bytes) override {
        if (!m_file)
            return MakeError(ERROR_INVALID_HANDLE);
        while (!bytes.empty()) {
            DWORD written = 0;
            auto const chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kMaxChunk));
            if (!WriteFile(m_file.Get(), bytes.data(), chunk, &written, nullptr))
                return LastError();
            if (written == 0)
                return MakeError(ERROR_WRITE_FAULT);
            bytes.remove_prefix(written);
        }
        return {};
    }

    Result<void> Flush() override {
        if (!m_file)
            return MakeError(ERROR_INVALID_HANDLE);
        // Writes the file's cached data and metadata to the device before a rename publishes it.
        // https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-flushfilebuffers
        if (!FlushFileBuffers(m_file.Get()))
            return LastError();
        return {};
    }

    Result<void> Close() override {
        if (!m_file)
            return MakeError(ERROR_INVALID_HANDLE);
        if (!CloseHandle(m_file.Release()))
            return LastError();
        return {};
    }

private:
    UniqueHandle m_file;
};

} // namespace

Result<FileInfo> Win32FileSystem::Lstat(std::string_view path) {
    if (auto absolute = RequireAbsolute(path); !absolute)
        return std::move(absolute).error();
    std::wstring const given = Wide(path);
    // FindFirstFileExW treats * and ? as patterns and would describe some other entry.
    if (given.find_first_of(L"*?", StartsWithPrefix(given) ? 4 : 0) != std::wstring::npos)
        return MakeError(ERROR_INVALID_NAME);
    // Resolve ".", ".." and trailing separators the way every other Win32 call would, so the search names
    // the same entry; a "\\?\" path is taken literally, as Windows does.
    std::wstring full = given;
    if (!StartsWithPrefix(given)) {
        auto resolved = FullPathWide(given);
        if (!resolved)
            return std::move(resolved).error();
        full = std::move(*resolved);
    }
    if (IsVolumeRoot(full))
        return InfoFromAttributes(full, Narrow(full));
    DropTrailingSeparators(full);
    std::wstring const apiPath = ApiPath(Narrow(full));

    WIN32_FIND_DATAW data{};
    // Basic information skips the 8.3 name; the search describes the entry itself, links included.
    // https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-findfirstfileexw
    UniqueFind find(
        FindFirstFileExW(apiPath.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    if (!find.Valid()) {
        DWORD const code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return MakeError(code);
        // The folder above may refuse listing while the entry itself can still be read.
        return InfoFromAttributes(apiPath, core::winpath::Base(Narrow(full)));
    }
    FileInfo info = InfoFromFind(data);
    if (info.IsReparsePoint() && info.reparseTag == 0)
        info.reparseTag = ReparseTagOf(apiPath);
    return info;
}

Result<void> Win32FileSystem::SetAttributes(std::string_view path, std::uint32_t attributes) {
    if (auto absolute = RequireAbsolute(path); !absolute)
        return absolute;
    if (!SetFileAttributesW(ApiPath(path).c_str(), attributes))
        return LastError();
    return {};
}

Result<void> Win32FileSystem::ListDir(std::string_view path, ListCallback const& onEntry) {
    if (auto absolute = RequireAbsolute(path); !absolute)
        return absolute;
    // "C:\" keeps its separator ("C:" alone would mean the working folder on C:); other folders lose theirs.
    std::wstring folder = Wide(path);
    if (!IsVolumeRoot(folder))
        DropTrailingSeparators(folder);
    std::wstring const folderApi = ApiPath(Narrow(folder));
    std::wstring const pattern = ApiPath(Narrow(JoinWide(folder, L"*")));

    WIN32_FIND_DATAW data{};
    // Large fetch asks the file system for bigger batches, which pays off on big folders.
    UniqueFind find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH));
    if (!find.Valid()) {
        DWORD const code = GetLastError();
        // The first search's answer does not tell "empty", "absent" and "a file" apart the same way on
        // every Windows version, so ask the path itself.
        DWORD const attributes = GetFileAttributesW(folderApi.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            DWORD const missing = GetLastError();
            if (missing == ERROR_FILE_NOT_FOUND || missing == ERROR_PATH_NOT_FOUND)
                return MakeError(ERROR_PATH_NOT_FOUND);
            return MakeError(missing);
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return MakeError(ERROR_DIRECTORY);
        if (code == ERROR_FILE_NOT_FOUND)
            return {}; // A folder without even "." and "..", such as an empty volume's root.
        return MakeError(code);
    }

    std::vector<FileInfo> entries;
    for (;;) {
        std::wstring_view const name = data.cFileName;
        if (name != L"." && name != L"..") {
            FileInfo info = InfoFromFind(data);
            if (info.IsReparsePoint() && info.reparseTag == 0)
                info.reparseTag = ReparseTagOf(ApiPath(Narrow(JoinWide(folder, data.cFileName))));
            entries.push_back(std::move(info));
        }
        if (!FindNextFileW(find.Get(), &data)) {
            DWORD const code = GetLastError();
            if (code == ERROR_NO_MORE_FILES)
                break;
            return MakeError(code); // A listing cut short is a failure, not a shorter folder.
        }
    }
    DeliverInNameOrder(entries, onEntry);
    return {};
}

std::unique_ptr<IFileReader> MakeHandleReader(UniqueHandle file) {
    return std::make_unique<Win32FileReader>(std::move(file));
}

std::unique_ptr<IFileWriter> MakeHandleWriter(UniqueHandle file) {
    return std::make_unique<Win32FileWriter>(std::move(file));
}

Result<std::unique_ptr<IFileReader>> Win32FileSystem::OpenRead(std::string_view path) {
    auto file = OpenForRead(path);
    if (!file)
        return std::move(file).error();
    return std::unique_ptr<IFileReader>(std::make_unique<Win32FileReader>(std::move(*file)));
}

Result<std::string> Win32FileSystem::ReadFile(std::string_view path) {
    auto file = OpenForRead(path);
    if (!file)
        return std::move(file).error();
    std::string content;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file->Get(), &size) && size.QuadPart > 0)
        content.reserve(static_cast<std::size_t>(size.QuadPart));
    // Read to the end rather than to the size seen at open: the file may grow meanwhile.
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file->Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
            return LastError();
        if (read == 0)
            break;
        content.append(buffer.data(), read);
    }
    return content;
}

Result<std::unique_ptr<IFileWriter>> Win32FileSystem::Create(std::string_view path, CreateMode mode) {
    if (auto absolute = RequireAbsolute(path); !absolute)
        return std::move(absolute).error();
    DWORD const disposition = mode == CreateMode::New ? CREATE_NEW : CREATE_ALWAYS;
    // CREATE_NEW fails with 80 when the name exists, which lets a caller pick a new name without racing.
    // https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-createfilew
    UniqueHandle file(CreateFileW(ApiPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return LastError();
    return std::unique_ptr<IFileWriter>(std::make_unique<Win32FileWriter>(std::move(file)));
}

Result<void> Win32FileSystem::Rename(std::string_view from, std::string_view to, RenameMode mode) {
    if (auto absolute = RequireAbsolute(from); !absolute)
        return absolute;
    if (auto absolute = RequireAbsolute(to); !absolute)
        return absolute;
    // Replacing is one step and write-through, so the old file or the new one survives a crash. Without
    // MOVEFILE_REPLACE_EXISTING an existing target fails with 183, and no copy across volumes is made.
    // https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-movefileexw
    DWORD const flags = mode == RenameMode::Replace ? MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH : 0;
    if (!MoveFileExW(ApiPath(from).c_str(), ApiPath(to).c_str(), flags)) {
        DWORD const code = GetLastError();
        // Some file systems say "file exists" (80) instead; callers test one number.
        if (mode == RenameMode::NoReplace && code == ERROR_FILE_EXISTS)
            return MakeError(ERROR_ALREADY_EXISTS);
        return MakeError(code);
    }
    return {};
}

Result<void> Win32FileSystem::DeleteFile(std::string_view path) {
    if (auto absolute = RequireAbsolute(path); !absolute)
        return absolute;
    std::wstring const apiPath = ApiPath(path);
    DWORD const attributes = GetFileAttributesW(apiPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return LastError();
    // A junction or directory link is a folder entry: RemoveDirectoryW deletes the link and leaves its
    // target alone. DeleteFileW would refuse it.
    // https://learn.microsoft.com/windows/win32/fileio/reparse-points
    bool const folderLink =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    BOOL const deleted = folderLink ? RemoveDirectoryW(apiPath.c_str()) : DeleteFileW(apiPath.c_str());
    if (!deleted)
        return LastError();
    return {};
}

Result<void> Win32FileSystem::CreateDirectory(std::string_view path) {
    if (auto absolute = RequireAbsolute(path); !absolute)
        return absolute;
    if (!CreateDirectoryW(ApiPath(path).c_str(), nullptr))
        return LastError();
    return {};
}

Result<void> Win32FileSystem::CreateDirectories(std::string_view path) {
    if (auto absolute = RequireAbsolute(path); !absolute)
        return absolute;
    std::wstring const apiPath = ApiPath(path);
    DWORD attributes = GetFileAttributesW(apiPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {};
    if (CreateDirectoryW(apiPath.c_str(), nullptr))
        return {};
    DWORD code = GetLastError();
    if (code == ERROR_PATH_NOT_FOUND) {
        std::string const parent = core::winpath::Parent(path);
        if (core::winpath::EqualFold(parent, core::winpath::Clean(path)))
            return MakeError(code); // The volume itself is missing.
        if (auto made = CreateDirectories(parent); !made)
            return made;
        if (CreateDirectoryW(apiPath.c_str(), nullptr))
            return {};
        code = GetLastError();
    }
    // Another thread or process may have made it in between; only a folder counts as success.
    if (code == ERROR_ALREADY_EXISTS) {
        attributes = GetFileAttributesW(apiPath.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return {};
    }
    return MakeError(code);
}

Result<void> Win32FileSystem::RemoveEmptyDirectory(std::string_view path) {
    if (auto absolute = RequireAbsolute(path); !absolute)
        return absolute;
    // Removes only an empty folder (145 otherwise); a junction goes without touching its target.
    // https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-removedirectoryw
    if (!RemoveDirectoryW(ApiPath(path).c_str()))
        return LastError();
    return {};
}

Result<std::unique_ptr<IFolder>> Win32FileSystem::OpenFolder(std::string_view path) {
    return OpenFolderAt(path);
}

Result<WinPath> Win32FileSystem::FullPath(std::string_view path) {
    if (auto absolute = RequireAbsolute(path); !absolute)
        return std::move(absolute).error();
    auto full = FullPathWide(Wide(path));
    if (!full)
        return std::move(full).error();
    return Narrow(*full);
}

Result<WinPath> Win32FileSystem::LongPath(std::string_view path) {
    if (auto absolute = RequireAbsolute(path); !absolute)
        return std::move(absolute).error();
    std::wstring const given = Wide(path);
    std::wstring const apiPath = ApiPath(path);
    std::wstring longPath;
    // Every element must exist; a missing one gives 2 or 3.
    // https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-getlongpathnamew
    if (!ReadGrowing(longPath, [&](wchar_t* buffer, DWORD capacity) {
            return GetLongPathNameW(apiPath.c_str(), buffer, capacity);
        }))
        return LastError();
    // Give back the form the caller used: a prefix added here for length comes off again.
    if (apiPath != given)
        longPath = StripLongPrefix(std::move(longPath));
    return Narrow(longPath);
}

Result<WinPath> Win32FileSystem::ShortPath(std::string_view path) {
    if (auto absolute = RequireAbsolute(path); !absolute)
        return std::move(absolute).error();
    std::wstring const given = Wide(path);
    std::wstring const apiPath = ApiPath(path);
    std::wstring shortPath;
    // https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-getshortpathnamew
    if (!ReadGrowing(shortPath, [&](wchar_t* buffer, DWORD capacity) {
            return GetShortPathNameW(apiPath.c_str(), buffer, capacity);
        }))
        return LastError();
    if (apiPath != given)
        shortPath = StripLongPrefix(std::move(shortPath));
    return Narrow(shortPath);
}

Result<WinPath> Win32FileSystem::FinalPath(std::string_view path) {
    if (auto absolute = RequireAbsolute(path); !absolute)
        return std::move(absolute).error();
    // Backup semantics lets the open take folders; no access right is needed to ask for the name, and
    // sharing everything keeps the open from disturbing anyone.
    // https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-getfinalpathnamebyhandlew
    UniqueHandle file(CreateFileW(ApiPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file)
        return LastError();
    std::wstring finalPath;
    if (!ReadGrowing(finalPath, [&](wchar_t* buffer, DWORD capacity) {
            return GetFinalPathNameByHandleW(file.Get(), buffer, capacity,
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        }))
        return LastError();
    return Narrow(StripLongPrefix(std::move(finalPath)));
}

std::uint32_t Win32FileSystem::LogicalDrives() {
    if (DWORD const mask = GetLogicalDrives(); mask != 0)
        return mask;
    // No drive at all means the call failed (the system drive is always there); it reads the drive list
    // that the mount manager keeps, which Wine's can leave empty for a moment while it starts. Each root
    // asked for directly still answers.
    std::uint32_t probed = 0;
    for (int letter = 0; letter < 26; ++letter) {
        wchar_t const root[] = {static_cast<wchar_t>(L'A' + letter), L':', L'\\', L'\0'};
        if (GetDriveTypeW(root) > DRIVE_NO_ROOT_DIR)
            probed |= 1u << letter;
    }
    return probed;
}

namespace {

// "C:" and "C:" with a separator both name the root; the root APIs want the separator.
std::wstring RootWithSeparator(std::string_view root) {
    std::wstring wide = Wide(root);
    if (!wide.empty() && !IsSeparator(wide.back()))
        wide.push_back(L'\\');
    return wide;
}

} // namespace

std::uint32_t Win32FileSystem::DriveType(std::string_view root) {
    if (!core::winpath::IsAbs(root) && !(root.size() == 2 && root[1] == ':'))
        return kDriveNoRootDir; // GetDriveTypeW would answer for the working folder's drive.
    return GetDriveTypeW(RootWithSeparator(root).c_str());
}

Result<DiskSpace> Win32FileSystem::FreeSpace(std::string_view root) {
    if (!core::winpath::IsAbs(root) && !(root.size() == 2 && root[1] == ':'))
        return MakeError(ERROR_INVALID_NAME);
    ULARGE_INTEGER available{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER free{};
    // "Available" honours the caller's quota; "free" is the whole volume's.
    // https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-getdiskfreespaceexw
    if (!GetDiskFreeSpaceExW(RootWithSeparator(root).c_str(), &available, &total, &free))
        return LastError();
    return DiskSpace{total.QuadPart, free.QuadPart, available.QuadPart};
}

} // namespace platform::win32
