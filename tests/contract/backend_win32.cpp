// The contract suites' Win32 backend: the real platform, a scratch folder under the user's temporary folder,
// junctions made the way an installer makes them, and the helper tools that sit beside the test binary.
#include "contract/backend.h"
#include "platform/win32/win32_platform.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>
#include <winioctl.h>

namespace contract {
namespace {

std::wstring Wide(std::string const& utf8) {
    if (utf8.empty())
        return {};
    int const count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), count);
    return out;
}

std::string Narrow(std::wstring const& utf16) {
    if (utf16.empty())
        return {};
    int const count = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr,
                                          0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), count, nullptr,
                        nullptr);
    return out;
}

// Removes a tree without following links: a junction or directory link is removed as an entry, so a test
// that links to a folder outside the scratch folder cannot have that folder emptied.
void RemoveTree(std::wstring const& folder) {
    WIN32_FIND_DATAW data{};
    HANDLE const find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring const name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring const path = folder + L"\\" + name;
            bool const isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            bool const isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            // Read-only entries refuse deletion until the attribute is cleared.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (isDir && !isLink)
                RemoveTree(path);
            else if (isDir)
                RemoveDirectoryW(path.c_str());
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

class Win32Backend final : public Backend {
public:
    Win32Backend() {
        static std::atomic<unsigned> serial{0};
        wchar_t temp[MAX_PATH + 1];
        DWORD const length = GetTempPathW(MAX_PATH + 1, temp);
        std::wstring base(temp, length);
        // The temporary folder may be given in 8.3 form (C:\Users\RUNNER~1\...); tests compare real names.
        wchar_t longForm[4096];
        DWORD const longLength = GetLongPathNameW(base.c_str(), longForm, 4096);
        if (longLength > 0 && longLength < 4096)
            base.assign(longForm, longLength);
        if (!base.empty() && base.back() == L'\\')
            base.pop_back();
        for (;;) {
            m_scratch = base + L"\\kelmira-contract-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(serial.fetch_add(1)) + L"-" + std::to_wstring(GetTickCount64());
            if (CreateDirectoryW(m_scratch.c_str(), nullptr) || GetLastError() != ERROR_ALREADY_EXISTS)
                break;
        }
    }
    Win32Backend(Win32Backend const&) = delete;
    Win32Backend& operator=(Win32Backend const&) = delete;
    ~Win32Backend() override { RemoveTree(m_scratch); }

    platform::Platform& Platform() override { return m_platform.Platform(); }
    std::string Scratch() override { return Narrow(m_scratch); }

    // A junction, as mklink /J makes it: a mount-point reparse point on an empty folder. The target is
    // stored as an NT path ("\??\C:\...") plus the plain path for display.
    // https://learn.microsoft.com/windows/win32/api/winioctl/ni-winioctl-fsctl_set_reparse_point
    bool MakeFolderLink(std::string const& link, std::string const& target) override {
        std::wstring const linkPath = Wide(link);
        std::wstring const printName = Wide(target);
        std::wstring const substituteName = L"\\??\\" + printName;
        if (!CreateDirectoryW(linkPath.c_str(), nullptr))
            return false;
        HANDLE const folder = CreateFileW(linkPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (folder == INVALID_HANDLE_VALUE) {
            RemoveDirectoryW(linkPath.c_str());
            return false;
        }
        // REPARSE_DATA_BUFFER's mount-point layout, built by hand: its header lives in the driver kit.
        // Tag, data length, reserved; then substitute offset/length, print offset/length (bytes); then the
        // two null-terminated names.
        auto const substituteBytes = static_cast<std::uint16_t>(substituteName.size() * sizeof(wchar_t));
        auto const printBytes = static_cast<std::uint16_t>(printName.size() * sizeof(wchar_t));
        std::uint16_t const pathBytes = substituteBytes + sizeof(wchar_t) + printBytes + sizeof(wchar_t);
        std::uint16_t const dataLength = 8 + pathBytes;
        std::vector<unsigned char> buffer(8 + dataLength, 0);
        auto put16 = [&](std::size_t at, std::uint16_t value) {
            std::memcpy(buffer.data() + at, &value, 2);
        };
        std::uint32_t const tag = IO_REPARSE_TAG_MOUNT_POINT;
        std::memcpy(buffer.data(), &tag, 4);
        put16(4, dataLength);
        put16(8, 0);
        put16(10, substituteBytes);
        put16(12, static_cast<std::uint16_t>(substituteBytes + sizeof(wchar_t)));
        put16(14, printBytes);
        std::memcpy(buffer.data() + 16, substituteName.data(), substituteBytes);
        std::memcpy(buffer.data() + 16 + substituteBytes + sizeof(wchar_t), printName.data(), printBytes);
        DWORD returned = 0;
        BOOL const made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                          static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
        CloseHandle(folder);
        if (!made)
            RemoveDirectoryW(linkPath.c_str());
        return made != FALSE;
    }

    std::string TestTool(std::string const& name) override {
        wchar_t self[4096];
        DWORD const length = GetModuleFileNameW(nullptr, self, 4096);
        std::wstring folder(self, length);
        folder.erase(folder.find_last_of(L"\\/") + 1);
        return Narrow(folder) + name + ".exe";
    }

    std::string Name() const override { return "win32"; }

    // Wine's ntdll exports wine_get_version; Windows' does not.
    bool IsWine() const override {
        HMODULE const ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }

private:
    platform::win32::Win32Platform m_platform;
    std::wstring m_scratch;
};

} // namespace

std::unique_ptr<Backend> MakeWin32Backend() {
    return std::make_unique<Win32Backend>();
}

} // namespace contract
