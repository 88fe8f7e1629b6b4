// UTF-8 and UTF-16 conversion. Invalid input is never fatal: ill-formed sequences become U+FFFD, so a file
// name that is not valid UTF-8 still converts.
#pragma once

#include <string>
#include <string_view>

namespace core {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// True when `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

} // namespace core
