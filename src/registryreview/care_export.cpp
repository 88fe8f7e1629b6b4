// The .reg file regedit writes for one value, byte for byte: "Windows Registry Editor Version 5.00", the
// key in brackets, then the value as dword:xxxxxxxx or hex(<type>): with its UTF-16LE bytes and NUL,
// wrapped after every 24 bytes. The whole text is UTF-16LE behind the byte-order mark FF FE.
#include "core/utf.h"
#include "platform/registry.h"
#include "registryreview/care.h"

#include <charconv>

namespace registryreview {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::size_t kBytesPerLine = 24;

void AppendHexByte(std::string& out, std::uint8_t byte) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
}

std::string NamePart(std::string_view name) {
    if (name.empty())
        return "@";
    std::string out = "\"";
    for (char c : name) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

} // namespace

core::Result<std::string> ExportBytes(models::RegistryReviewEntry const& entry) {
    if (entry.valueName.find_first_of("\r\n") != std::string::npos)
        return core::Error("value name cannot be exported");
    std::string data;
    if (entry.valueType == platform::kRegDword) {
        std::uint32_t count = 0;
        std::string_view const text = entry.valueData;
        auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            return core::Error("invalid shared DLL count: " + std::string(text.substr(0, 32)));
        data = "dword:";
        for (int shift = 28; shift >= 0; shift -= 4)
            data.push_back(kHex[(count >> shift) & 0x0F]);
    } else {
        char type[16];
        auto const written = std::to_chars(type, type + sizeof(type), entry.valueType, 16);
        data = "hex(" + std::string(type, written.ptr) + "):";
        std::vector<std::uint8_t> bytes = platform::RegValue::String(entry.command).data;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i > 0) {
                data.push_back(',');
                if (i % kBytesPerLine == 0)
                    data += "\\\r\n  ";
            }
            AppendHexByte(data, bytes[i]);
        }
    }
    std::string const text = "Windows Registry Editor Version 5.00\r\n\r\n[" + entry.key + "]\r\n" +
                             NamePart(entry.valueName) + "=" + data + "\r\n";
    std::string out = "\xFF\xFE";
    for (char16_t const unit : core::Utf8ToUtf16(text)) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    return out;
}

} // namespace registryreview
