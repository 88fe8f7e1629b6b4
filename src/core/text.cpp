#include "core/text.h"

#include <utf8proc.h>

namespace core {

std::string UnicodeLower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto const* bytes = reinterpret_cast<utf8proc_uint8_t const*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        utf8proc_int32_t cp = 0;
        auto const length = utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        if (length <= 0) {
            out.push_back(text[i]); // not UTF-8: kept as it is
            ++i;
            continue;
        }
        utf8proc_uint8_t encoded[4];
        auto const written = utf8proc_encode_char(utf8proc_tolower(cp), encoded);
        out.append(reinterpret_cast<char const*>(encoded), static_cast<std::size_t>(written));
        i += static_cast<std::size_t>(length);
    }
    return out;
}

} // namespace core
