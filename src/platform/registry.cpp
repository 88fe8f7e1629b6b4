#include "platform/registry.h"

#include "core/utf.h"
#include "core/winpath.h"

namespace platform {
namespace {

void AppendUtf16(std::vector<std::uint8_t>& out, std::string_view utf8) {
    for (char16_t const unit : core::Utf8ToUtf16(utf8)) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
}

void AppendNull(std::vector<std::uint8_t>& out) {
    out.push_back(0);
    out.push_back(0);
}

// The data as UTF-16 code units; an odd trailing byte (damaged data) is ignored.
std::u16string Units(std::vector<std::uint8_t> const& data) {
    std::u16string units;
    units.reserve(data.size() / 2);
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    return units;
}

std::uint64_t LittleEndian(std::vector<std::uint8_t> const& data, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes; i > 0; --i)
        value = (value << 8) | data[i - 1];
    return value;
}

RegValue Text(std::uint32_t type, std::string_view utf8) {
    RegValue value;
    value.type = type;
    AppendUtf16(value.data, utf8);
    AppendNull(value.data);
    return value;
}

RegValue Number(std::uint32_t type, std::uint64_t number, std::size_t bytes) {
    RegValue value;
    value.type = type;
    for (std::size_t i = 0; i < bytes; ++i)
        value.data.push_back(static_cast<std::uint8_t>((number >> (8 * i)) & 0xFF));
    return value;
}

} // namespace

RegValue RegValue::String(std::string_view utf8) {
    return Text(kRegSz, utf8);
}

RegValue RegValue::ExpandString(std::string_view utf8) {
    return Text(kRegExpandSz, utf8);
}

RegValue RegValue::MultiString(std::vector<std::string> const& utf8) {
    RegValue value;
    value.type = kRegMultiSz;
    for (std::string const& item : utf8) {
        AppendUtf16(value.data, item);
        AppendNull(value.data);
    }
    // The list ends with an empty string; an empty list is that terminator alone.
    AppendNull(value.data);
    return value;
}

RegValue RegValue::Dword(std::uint32_t number) {
    return Number(kRegDword, number, 4);
}

RegValue RegValue::Qword(std::uint64_t number) {
    return Number(kRegQword, number, 8);
}

RegValue RegValue::Binary(std::vector<std::uint8_t> bytes) {
    RegValue value;
    value.type = kRegBinary;
    value.data = std::move(bytes);
    return value;
}

std::optional<std::string> RegValue::AsString() const {
    if (type != kRegSz && type != kRegExpandSz)
        return std::nullopt;
    std::u16string units = Units(data);
    while (!units.empty() && units.back() == u'\0')
        units.pop_back();
    return core::Utf16ToUtf8(units);
}

std::optional<std::vector<std::string>> RegValue::AsMultiString() const {
    if (type != kRegMultiSz)
        return std::nullopt;
    std::u16string const units = Units(data);
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= units.size(); ++i) {
        if (i < units.size() && units[i] != u'\0')
            continue;
        // An empty string ends the list; text missing its final null still counts as an item.
        if (i == start)
            break;
        items.push_back(core::Utf16ToUtf8(std::u16string_view(units).substr(start, i - start)));
        start = i + 1;
    }
    return items;
}

std::optional<std::uint32_t> RegValue::AsDword() const {
    if (type == kRegDword && data.size() == 4)
        return static_cast<std::uint32_t>(LittleEndian(data, 4));
    if (type == kRegQword && data.size() == 8) {
        std::uint64_t const value = LittleEndian(data, 8);
        if (value <= 0xFFFFFFFFu)
            return static_cast<std::uint32_t>(value);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> RegValue::AsQword() const {
    if (type == kRegQword && data.size() == 8)
        return LittleEndian(data, 8);
    if (type == kRegDword && data.size() == 4)
        return LittleEndian(data, 4);
    return std::nullopt;
}

std::string_view HiveShortName(Hive hive) {
    switch (hive) {
    case Hive::ClassesRoot:
        return "HKCR";
    case Hive::CurrentUser:
        return "HKCU";
    case Hive::LocalMachine:
        return "HKLM";
    case Hive::Users:
        return "HKU";
    }
    return "HKCU";
}

std::optional<Hive> ParseHive(std::string_view name) {
    using core::winpath::EqualFold;
    struct Alias {
        std::string_view shortName;
        std::string_view longName;
        Hive hive;
    };
    static constexpr Alias kAliases[] = {
        {"HKCR", "HKEY_CLASSES_ROOT", Hive::ClassesRoot},
        {"HKCU", "HKEY_CURRENT_USER", Hive::CurrentUser},
        {"HKLM", "HKEY_LOCAL_MACHINE", Hive::LocalMachine},
        {"HKU", "HKEY_USERS", Hive::Users},
    };
    for (Alias const& alias : kAliases) {
        if (EqualFold(name, alias.shortName) || EqualFold(name, alias.longName))
            return alias.hive;
    }
    return std::nullopt;
}

} // namespace platform
