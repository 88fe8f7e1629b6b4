// The Windows registry by key path. Reads report a missing key or value as 2, which callers treat as "no
// value"; writes to HKLM need elevation (5 otherwise).
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class Hive {
    ClassesRoot,
    CurrentUser,
    LocalMachine,
    Users,
};

enum class RegView {
    Default,
    Registry64, // KEY_WOW64_64KEY
};

// Registry value types by their Windows numbers.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;

// A value as stored: its type and raw bytes (texts as UTF-16LE with the terminating null, numbers
// little-endian), exactly what RegQueryValueExW returns.
struct RegValue {
    std::uint32_t type = kRegNone;
    std::vector<std::uint8_t> data;

    static RegValue String(std::string_view utf8);
    static RegValue ExpandString(std::string_view utf8);
    static RegValue MultiString(std::vector<std::string> const& utf8);
    static RegValue Dword(std::uint32_t value);
    static RegValue Qword(std::uint64_t value);
    static RegValue Binary(std::vector<std::uint8_t> bytes);

    // The text of a REG_SZ or REG_EXPAND_SZ value (trailing nulls dropped); nullopt for other types.
    std::optional<std::string> AsString() const;
    std::optional<std::vector<std::string>> AsMultiString() const;
    // REG_DWORD, or a REG_QWORD that fits.
    std::optional<std::uint32_t> AsDword() const;
    std::optional<std::uint64_t> AsQword() const;

    friend bool operator==(RegValue const&, RegValue const&) = default;
};

// At most this many names come back from one key listing: a key with more (hundreds of thousands of class
// registrations on some machines) is read only this far, which bounds every caller's work.
inline constexpr std::size_t kMaxRegistryNames = 50000;

// Every method may be called from any thread. `key` is a path below the hive, such as
// "Software\Microsoft\Windows\CurrentVersion\Run", compared ignoring case.
class IRegistry {
public:
    virtual ~IRegistry() = default;

    // true when the key exists; false when missing.
    virtual Result<bool> KeyExists(Hive hive, std::string_view key, RegView view) = 0;
    // Creates the key and any missing parents; an existing key is success.
    virtual Result<void> CreateKey(Hive hive, std::string_view key, RegView view) = 0;
    // Names in the order the registry gives them, at most kMaxRegistryNames. A missing key: 2.
    virtual Result<std::vector<std::string>> SubkeyNames(Hive hive, std::string_view key, RegView view) = 0;
    virtual Result<std::vector<std::string>> ValueNames(Hive hive, std::string_view key, RegView view) = 0;
    // A missing key or value: 2. "" names the key's default value.
    virtual Result<RegValue> Query(Hive hive, std::string_view key, std::string_view name, RegView view) = 0;
    // Creates the key when it is missing.
    virtual Result<void> Set(Hive hive, std::string_view key, std::string_view name, RegValue const& value,
                             RegView view) = 0;
    // A missing value or key: 2, which a deleting caller counts as done.
    virtual Result<void> DeleteValue(Hive hive, std::string_view key, std::string_view name,
                                     RegView view) = 0;
    // Deletes the key with everything below it. Missing: 2.
    virtual Result<void> DeleteTree(Hive hive, std::string_view key, RegView view) = 0;
    // Opens the existing key for querying and setting values and closes it again: success means a value
    // there may be written or deleted now. Missing: 2; not allowed: 5.
    virtual Result<void> CheckWritable(Hive hive, std::string_view key, RegView view) = 0;
};

// "HKCU", "HKLM", "HKCR", "HKU".
std::string_view HiveShortName(Hive hive);
// Parses "HKCU", "HKEY_CURRENT_USER" and the other hive names, ignoring case.
std::optional<Hive> ParseHive(std::string_view name);

} // namespace platform
