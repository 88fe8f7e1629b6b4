// Small text helpers shared by modules that compare names the way Windows tools and rule tables do.
#pragma once

#include <string>
#include <string_view>

namespace core {

// Lower-cases ASCII letters only; every other byte (UTF-8 included) stays as it is. For ids, rule patterns
// and tool names, which are ASCII; file names that need case folding use core::winpath::FoldCase.
inline std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Lower-cases by Unicode's simple case mapping ("ÜNAL" -> "ünal"), code point by code point; bytes that are
// not well-formed UTF-8 stay as they are. For keys that must be the same however a name's case is written.
std::string UnicodeLower(std::string_view text);

} // namespace core
