#include "platform/win32/registry.h"

#include "platform/win32/support.h"

#include <windows.h>

#include <limits>

namespace platform::win32 {
namespace {

HKEY RootOf(Hive hive) {
    switch (hive) {
    case Hive::ClassesRoot:
        return HKEY_CLASSES_ROOT;
    case Hive::CurrentUser:
        return HKEY_CURRENT_USER;
    case Hive::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case Hive::Users:
        return HKEY_USERS;
    }
    return HKEY_CURRENT_USER;
}

// The 64-bit view matters only to a 32-bit process or a redirected key; asking for it is always safe.
// https://learn.microsoft.com/windows/win32/winprog64/accessing-an-alternate-registry-view
REGSAM ViewFlag(RegView view) {
    return view == RegView::Registry64 ? KEY_WOW64_64KEY : 0;
}

// Owns an open key.
class UniqueKey {
public:
    UniqueKey() = default;
    UniqueKey(UniqueKey const&) = delete;
    UniqueKey& operator=(UniqueKey const&) = delete;
    ~UniqueKey() {
        if (m_key != nullptr)
            RegCloseKey(m_key);
    }
    HKEY Get() const { return m_key; }
    HKEY* Put() { return &m_key; }

private:
    HKEY m_key = nullptr;
};

Result<void> FromStatus(LSTATUS status) {
    if (status != ERROR_SUCCESS)
        return MakeError(static_cast<DWORD>(status));
    return {};
}

Result<void> Open(UniqueKey& key, Hive hive, std::string_view path, RegView view, REGSAM access) {
    std::wstring const widePath = Wide(path);
    return FromStatus(RegOpenKeyExW(RootOf(hive), widePath.c_str(), 0, access | ViewFlag(view), key.Put()));
}

Result<void> OpenOrCreate(UniqueKey& key, Hive hive, std::string_view path, RegView view, REGSAM access) {
    std::wstring const widePath = Wide(path);
    // Creates every missing key on the way; an existing key is simply opened.
    // https://learn.microsoft.com/windows/win32/api/winreg/nf-winreg-regcreatekeyexw
    return FromStatus(RegCreateKeyExW(RootOf(hive), widePath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      access | ViewFlag(view), nullptr, key.Put(), nullptr));
}

// Enumerates names with RegEnumKeyExW or RegEnumValueW, which share the shape (index, buffer, length in
// characters without the null). Key names have at most 255 characters and value names 16,383.
// https://learn.microsoft.com/windows/win32/sysinfo/registry-element-size-limits
template <typename Enumerate>
Result<std::vector<std::string>> Names(Enumerate&& enumerate) {
    std::vector<std::string> names;
    std::wstring buffer(16384, L'\0');
    for (DWORD index = 0;; ++index) {
        auto length = static_cast<DWORD>(buffer.size());
        LSTATUS const status = enumerate(index, buffer.data(), &length);
        if (status == ERROR_NO_MORE_ITEMS || names.size() == kMaxRegistryNames)
            return names;
        if (status != ERROR_SUCCESS)
            return MakeError(static_cast<DWORD>(status));
        names.push_back(Narrow(std::wstring_view(buffer.data(), length)));
    }
}

} // namespace

Result<bool> Win32Registry::KeyExists(Hive hive, std::string_view key, RegView view) {
    UniqueKey handle;
    auto opened = Open(handle, hive, key, view, KEY_QUERY_VALUE);
    if (opened)
        return true;
    if (opened.error().code == ERROR_FILE_NOT_FOUND)
        return false;
    return std::move(opened).error();
}

Result<void> Win32Registry::CreateKey(Hive hive, std::string_view key, RegView view) {
    UniqueKey handle;
    return OpenOrCreate(handle, hive, key, view, KEY_QUERY_VALUE);
}

Result<std::vector<std::string>> Win32Registry::SubkeyNames(Hive hive, std::string_view key, RegView view) {
    UniqueKey handle;
    if (auto opened = Open(handle, hive, key, view, KEY_ENUMERATE_SUB_KEYS); !opened)
        return std::move(opened).error();
    return Names([&](DWORD index, wchar_t* buffer, DWORD* length) {
        return RegEnumKeyExW(handle.Get(), index, buffer, length, nullptr, nullptr, nullptr, nullptr);
    });
}

Result<std::vector<std::string>> Win32Registry::ValueNames(Hive hive, std::string_view key, RegView view) {
    UniqueKey handle;
    if (auto opened = Open(handle, hive, key, view, KEY_QUERY_VALUE); !opened)
        return std::move(opened).error();
    return Names([&](DWORD index, wchar_t* buffer, DWORD* length) {
        return RegEnumValueW(handle.Get(), index, buffer, length, nullptr, nullptr, nullptr, nullptr);
    });
}

Result<RegValue> Win32Registry::Query(Hive hive, std::string_view key, std::string_view name, RegView view) {
    UniqueKey handle;
    if (auto opened = Open(handle, hive, key, view, KEY_QUERY_VALUE); !opened)
        return std::move(opened).error();
    std::wstring const wideName = Wide(name);
    RegValue value;
    DWORD size = 0;
    DWORD type = REG_NONE;
    // Ask for the size, then read; another writer may grow the value in between (ERROR_MORE_DATA), so
    // repeat with the new size. The bytes come back as stored, texts with whatever nulls they hold.
    // https://learn.microsoft.com/windows/win32/api/winreg/nf-winreg-regqueryvalueexw
    LSTATUS status = RegQueryValueExW(handle.Get(), wideName.c_str(), nullptr, &type, nullptr, &size);
    for (int attempt = 0; status == ERROR_SUCCESS || status == ERROR_MORE_DATA; ++attempt) {
        value.data.assign(size, 0);
        status = RegQueryValueExW(handle.Get(), wideName.c_str(), nullptr, &type,
                                  value.data.empty() ? nullptr : value.data.data(), &size);
        if (status == ERROR_SUCCESS) {
            value.data.resize(size);
            value.type = type;
            return value;
        }
        if (attempt == 8)
            break;
    }
    return MakeError(static_cast<DWORD>(status));
}

Result<void> Win32Registry::Set(Hive hive, std::string_view key, std::string_view name, RegValue const& value,
                                RegView view) {
    if (value.data.size() > std::numeric_limits<DWORD>::max())
        return MakeError(ERROR_INVALID_PARAMETER);
    UniqueKey handle;
    if (auto opened = OpenOrCreate(handle, hive, key, view, KEY_SET_VALUE); !opened)
        return opened;
    std::wstring const wideName = Wide(name);
    // The bytes are written as given: texts already carry their UTF-16LE form and terminating null.
    // https://learn.microsoft.com/windows/win32/api/winreg/nf-winreg-regsetvalueexw
    return FromStatus(RegSetValueExW(handle.Get(), wideName.c_str(), 0, value.type,
                                     value.data.empty() ? nullptr : value.data.data(),
                                     static_cast<DWORD>(value.data.size())));
}

Result<void> Win32Registry::DeleteValue(Hive hive, std::string_view key, std::string_view name,
                                        RegView view) {
    UniqueKey handle;
    if (auto opened = Open(handle, hive, key, view, KEY_SET_VALUE); !opened)
        return opened;
    std::wstring const wideName = Wide(name);
    return FromStatus(RegDeleteValueW(handle.Get(), wideName.c_str()));
}

Result<void> Win32Registry::CheckWritable(Hive hive, std::string_view key, RegView view) {
    UniqueKey handle;
    return Open(handle, hive, key, view, KEY_QUERY_VALUE | KEY_SET_VALUE);
}

Result<void> Win32Registry::DeleteTree(Hive hive, std::string_view key, RegView view) {
    // An empty path would name the whole hive; nothing in the program means that.
    if (key.empty())
        return MakeError(ERROR_INVALID_PARAMETER);
    UniqueKey handle;
    // RegDeleteTreeW needs to enumerate, query and delete below the key.
    // https://learn.microsoft.com/windows/win32/api/winreg/nf-winreg-regdeletetreew
    if (auto opened =
            Open(handle, hive, key, view, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE);
        !opened)
        return opened;
    // First empty the key (its values and subkeys), then delete the key itself in the requested view;
    // RegDeleteTreeW has no view parameter, RegDeleteKeyExW has.
    if (auto emptied = FromStatus(RegDeleteTreeW(handle.Get(), nullptr)); !emptied)
        return emptied;
    std::wstring const widePath = Wide(key);
    return FromStatus(RegDeleteKeyExW(RootOf(hive), widePath.c_str(), ViewFlag(view), 0));
}

} // namespace platform::win32
