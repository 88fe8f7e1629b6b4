#include "platform/win32/folder.h"

#include "core/winpath.h"
#include "platform/win32/support.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>
#include <winternl.h>

namespace platform::win32 {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// One element, as a handle-relative open takes it: the kernel would read separators as a path, and "." or
// ".." are no entries.
bool IsElement(std::wstring_view name) {
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(L"\\/:*?\"<>|") == std::wstring_view::npos;
}

SysError StatusError(NTSTATUS status) {
    return MakeError(RtlNtStatusToDosError(status));
}

// Opens `name` inside the folder `root` without following a link there.
// https://learn.microsoft.com/windows/win32/api/winternl/nf-winternl-ntcreatefile
Result<UniqueHandle> OpenChild(HANDLE root, std::string_view name, ACCESS_MASK access, ULONG options,
                               ULONG disposition = FILE_OPEN) {
    std::wstring wide = Wide(name);
    if (!IsElement(wide))
        return MakeError(ERROR_INVALID_NAME);
    UNICODE_STRING text{};
    text.Buffer = wide.data();
    text.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, root, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    NTSTATUS const status =
        NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                     disposition == FILE_OPEN ? kShareAll : FILE_SHARE_READ, disposition,
                     options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status < 0)
        return StatusError(status);
    return UniqueHandle(handle);
}

Result<FILE_ATTRIBUTE_TAG_INFO> AttributeTag(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag)))
        return LastError();
    return tag;
}

Result<FileInfo> Describe(HANDLE handle, std::string name) {
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic)) ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof(standard)))
        return LastError();
    FileInfo info;
    info.name = std::move(name);
    info.attributes = basic.FileAttributes;
    info.isDir = (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!info.isDir)
        info.sizeBytes = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    if (info.IsReparsePoint()) {
        if (auto tag = AttributeTag(handle))
            info.reparseTag = tag->ReparseTag;
    }
    FILETIME write{};
    write.dwLowDateTime = static_cast<DWORD>(basic.LastWriteTime.QuadPart);
    write.dwHighDateTime = static_cast<DWORD>(basic.LastWriteTime.QuadPart >> 32);
    FILETIME created{};
    created.dwLowDateTime = static_cast<DWORD>(basic.CreationTime.QuadPart);
    created.dwHighDateTime = static_cast<DWORD>(basic.CreationTime.QuadPart >> 32);
    info.lastWriteUnixNanos = FileTimeToUnixNanos(write);
    info.creationUnixNanos = FileTimeToUnixNanos(created);
    return info;
}

// A new file whose name is taken fails with 80, as CREATE_NEW does.
SysError ErrorOfCreate(SysError error) {
    if (error.code == ERROR_ALREADY_EXISTS || error.code == ERROR_FILE_EXISTS)
        return MakeError(ERROR_FILE_EXISTS);
    return error;
}

// Marks an open entry for deletion; it goes when the handle closes.
// https://learn.microsoft.com/windows/win32/api/winbase/ns-winbase-file_disposition_info
Result<void> DeleteByHandle(HANDLE handle) {
    // Its one member is named like a function that <windows.h> maps to its -W form.
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition)))
        return LastError();
    return {};
}

// Renames the open entry `file` to `name` inside the folder `root`, never replacing anything. Straight to
// the system call: kernelbase's wrapper takes the name for a path of the working folder under Wine.
// https://learn.microsoft.com/windows-hardware/drivers/ddi/ntifs/ns-ntifs-_file_rename_information
Result<void> RenameByHandle(HANDLE file, HANDLE root, std::wstring const& name) {
    std::size_t const nameBytes = name.size() * sizeof(wchar_t);
    // The name runs on past the declared one-character array, within the buffer. FILE_RENAME_INFO has the
    // layout of the system's FILE_RENAME_INFORMATION.
    std::size_t const nameOffset = offsetof(FILE_RENAME_INFO, FileName);
    std::vector<unsigned char> buffer(
        std::max(sizeof(FILE_RENAME_INFO), nameOffset + nameBytes + sizeof(wchar_t)));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = root;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(buffer.data() + nameOffset, name.data(), nameBytes);
    IO_STATUS_BLOCK io{};
    NTSTATUS const status = NtSetInformationFile(file, &io, buffer.data(), static_cast<ULONG>(buffer.size()),
                                                 FileRenameInformation);
    if (status < 0)
        return StatusError(status);
    return {};
}

class Win32Folder final : public IFolder {
public:
    explicit Win32Folder(UniqueHandle handle)
        : m_handle(std::move(handle)) {}

    HANDLE Handle() const { return m_handle.Get(); }

    Result<WinPath> Path() override {
        std::wstring finalPath;
        if (!ReadGrowing(finalPath, [&](wchar_t* buffer, DWORD capacity) {
                return GetFinalPathNameByHandleW(m_handle.Get(), buffer, capacity,
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            }))
            return LastError();
        return Narrow(StripLongPrefix(std::move(finalPath)));
    }

    // The handle's own entries, batch by batch, from the start.
    // https://learn.microsoft.com/windows/win32/api/winbase/ns-winbase-file_id_both_dir_info
    Result<void> List(ListCallback const& onEntry) override {
        std::vector<FileInfo> entries;
        std::vector<unsigned char> buffer(64 * 1024);
        FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
        for (;;) {
            if (!GetFileInformationByHandleEx(m_handle.Get(), kind, buffer.data(),
                                              static_cast<DWORD>(buffer.size()))) {
                DWORD const code = GetLastError();
                if (code == ERROR_NO_MORE_FILES)
                    break;
                return MakeError(code);
            }
            kind = FileIdBothDirectoryInfo;
            std::size_t offset = 0;
            for (;;) {
                auto const* item = reinterpret_cast<FILE_ID_BOTH_DIR_INFO const*>(buffer.data() + offset);
                std::wstring_view const name(item->FileName, item->FileNameLength / sizeof(wchar_t));
                if (name != L"." && name != L"..") {
                    FileInfo info;
                    info.name = Narrow(name);
                    info.attributes = item->FileAttributes;
                    info.isDir = (item->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                    if (!info.isDir)
                        info.sizeBytes = static_cast<std::uint64_t>(item->EndOfFile.QuadPart);
                    // For a reparse point the entry carries its tag where the extended attributes' size goes.
                    if (info.IsReparsePoint())
                        info.reparseTag = item->EaSize;
                    FILETIME write{};
                    write.dwLowDateTime = static_cast<DWORD>(item->LastWriteTime.QuadPart);
                    write.dwHighDateTime = static_cast<DWORD>(item->LastWriteTime.QuadPart >> 32);
                    FILETIME created{};
                    created.dwLowDateTime = static_cast<DWORD>(item->CreationTime.QuadPart);
                    created.dwHighDateTime = static_cast<DWORD>(item->CreationTime.QuadPart >> 32);
                    info.lastWriteUnixNanos = FileTimeToUnixNanos(write);
                    info.creationUnixNanos = FileTimeToUnixNanos(created);
                    entries.push_back(std::move(info));
                }
                if (item->NextEntryOffset == 0)
                    break;
                offset += item->NextEntryOffset;
            }
        }
        for (FileInfo& info : entries) {
            if (info.IsReparsePoint() && info.reparseTag == 0) {
                if (auto described = Stat(info.name))
                    info.reparseTag = described->reparseTag;
            }
        }
        DeliverInNameOrder(entries, onEntry);
        return {};
    }

    Result<FileInfo> Stat(std::string_view name) override {
        auto child = OpenChild(m_handle.Get(), name, FILE_READ_ATTRIBUTES, 0);
        if (!child)
            return std::move(child).error();
        auto info = Describe(child->Get(), std::string(name));
        if (!info)
            return info;
        // The stored name, in its own case.
        std::wstring finalPath;
        if (ReadGrowing(finalPath, [&](wchar_t* buffer, DWORD capacity) {
                return GetFinalPathNameByHandleW(child->Get(), buffer, capacity,
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_NONE);
            }))
            info->name = core::winpath::Base(Narrow(finalPath));
        return info;
    }

    Result<std::unique_ptr<IFolder>> OpenFolder(std::string_view name) override {
        auto child =
            OpenChild(m_handle.Get(), name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE, 0);
        if (!child) {
            if (IsMissing(child.error()))
                return MakeError(ERROR_PATH_NOT_FOUND);
            return std::move(child).error();
        }
        return Checked(std::move(*child));
    }

    Result<void> CreateDirectory(std::string_view name) override {
        auto child = OpenChild(m_handle.Get(), name, FILE_LIST_DIRECTORY, FILE_DIRECTORY_FILE, FILE_CREATE);
        if (!child) {
            if (child.error().code == ERROR_FILE_EXISTS)
                return MakeError(ERROR_ALREADY_EXISTS);
            return std::move(child).error();
        }
        return {};
    }

    Result<std::unique_ptr<IFileReader>> OpenRead(std::string_view name) override {
        auto child = OpenChild(m_handle.Get(), name, GENERIC_READ, FILE_NON_DIRECTORY_FILE);
        if (!child)
            return std::move(child).error();
        auto tag = AttributeTag(child->Get());
        if (!tag)
            return std::move(tag).error();
        if ((tag->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return MakeError(kErrorReparsePoint);
        return MakeHandleReader(std::move(*child));
    }

    Result<std::unique_ptr<IFileWriter>> CreateFile(std::string_view name) override {
        auto child = OpenChild(m_handle.Get(), name, GENERIC_WRITE, FILE_NON_DIRECTORY_FILE, FILE_CREATE);
        if (!child)
            return ErrorOfCreate(std::move(child).error());
        return MakeHandleWriter(std::move(*child));
    }

    Result<void> SetAttributes(std::string_view name, std::uint32_t attributes) override {
        auto child = OpenChild(m_handle.Get(), name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0);
        if (!child)
            return std::move(child).error();
        FILE_BASIC_INFO basic{};
        if (!GetFileInformationByHandleEx(child->Get(), FileBasicInfo, &basic, sizeof(basic)))
            return LastError();
        // Only the attributes change: zero times mean "leave as is".
        FILE_BASIC_INFO change{};
        change.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
        if (!SetFileInformationByHandle(child->Get(), FileBasicInfo, &change, sizeof(change)))
            return LastError();
        return {};
    }

    Result<void> DeleteFile(std::string_view name) override {
        auto child = OpenChild(m_handle.Get(), name, DELETE | FILE_READ_ATTRIBUTES, 0);
        if (!child)
            return std::move(child).error();
        auto tag = AttributeTag(child->Get());
        if (!tag)
            return std::move(tag).error();
        bool const link = (tag->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // DeleteFileW never removes a folder; a folder link is removed itself, as RemoveDirectoryW does.
        if ((tag->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !link)
            return MakeError(ERROR_ACCESS_DENIED);
        return DeleteByHandle(child->Get());
    }

    Result<void> RemoveEmptyDirectory(std::string_view name) override {
        auto child = OpenChild(m_handle.Get(), name, DELETE | FILE_READ_ATTRIBUTES, 0);
        if (!child)
            return std::move(child).error();
        auto tag = AttributeTag(child->Get());
        if (!tag)
            return std::move(tag).error();
        if ((tag->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return MakeError(ERROR_DIRECTORY);
        // A folder with entries refuses the disposition with 145.
        return DeleteByHandle(child->Get());
    }

    Result<void> MoveTo(std::string_view name, IFolder& target, std::string_view newName) override {
        auto* other = dynamic_cast<Win32Folder*>(&target);
        if (other == nullptr)
            return MakeError(ERROR_NOT_SAME_DEVICE);
        std::wstring const wideName = Wide(newName);
        if (!IsElement(wideName))
            return MakeError(ERROR_INVALID_NAME);
        auto child = OpenChild(m_handle.Get(), name, DELETE | FILE_READ_ATTRIBUTES, 0);
        if (!child)
            return std::move(child).error();
        auto renamed = RenameByHandle(child->Get(), other->Handle(), wideName);
        // Some file systems say "file exists" (80) instead; callers test one number.
        if (!renamed && renamed.error().code == ERROR_FILE_EXISTS)
            return MakeError(ERROR_ALREADY_EXISTS);
        return renamed;
    }

    // A freshly opened handle is a folder and no reparse point, or it is refused.
    static Result<std::unique_ptr<IFolder>> Checked(UniqueHandle handle) {
        auto tag = AttributeTag(handle.Get());
        if (!tag)
            return std::move(tag).error();
        if ((tag->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return MakeError(kErrorReparsePoint);
        if ((tag->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return MakeError(ERROR_DIRECTORY);
        return std::unique_ptr<IFolder>(std::make_unique<Win32Folder>(std::move(handle)));
    }

private:
    UniqueHandle m_handle;
};

} // namespace

Result<std::unique_ptr<IFolder>> OpenFolderAt(std::string_view path) {
    if (auto absolute = RequireAbsolute(path); !absolute)
        return std::move(absolute).error();
    // Backup semantics opens folders; the reparse-point flag opens a link itself instead of its target.
    // https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-createfilew
    UniqueHandle handle(CreateFileW(ApiPath(path).c_str(),
                                    FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE | SYNCHRONIZE,
                                    kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) {
        DWORD const code = GetLastError();
        return MakeError(code == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : code);
    }
    return Win32Folder::Checked(std::move(handle));
}

} // namespace platform::win32
