#include "core/display_width.h"

#include <algorithm>
#include <utf8proc.h>

namespace core {

std::vector<DisplayCluster> DisplayClusters(std::string_view text) {
    std::vector<DisplayCluster> clusters;
    auto const* bytes = reinterpret_cast<utf8proc_uint8_t const*>(text.data());
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t state = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        utf8proc_int32_t cp = 0;
        auto const length = utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        if (length <= 0) {
            clusters.push_back({i, 1, 1});
            previous = -1;
            state = 0;
            ++i;
            continue;
        }
        bool const joins =
            previous >= 0 && !clusters.empty() && !utf8proc_grapheme_break_stateful(previous, cp, &state);
        int const width = std::max(0, utf8proc_charwidth(cp));
        if (joins) {
            DisplayCluster& last = clusters.back();
            last.length += static_cast<std::size_t>(length);
            last.width = std::max(last.width, static_cast<std::size_t>(width));
        } else {
            clusters.push_back({i, static_cast<std::size_t>(length), static_cast<std::size_t>(width)});
        }
        previous = cp;
        i += static_cast<std::size_t>(length);
    }
    return clusters;
}

std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (DisplayCluster const& cluster : DisplayClusters(text))
        width += cluster.width;
    return width;
}

std::string_view CutAtCodePoint(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the code point that was split; a code
    // point has at most three, so stray ones in text that is not UTF-8 do not eat the line.
    while (end > 0 && maxBytes - end < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace core
