// Text as a console shows it: grapheme clusters (Unicode text segmentation), each as wide as the console
// draws it (East Asian wide and full-width characters take two columns, combining marks none of their
// own). Tools that pad table columns for the console pad by these widths, not by bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace core {

struct DisplayCluster {
    std::size_t offset = 0; // in bytes
    std::size_t length = 0; // in bytes
    std::size_t width = 0;  // in console columns
};

// The clusters of `text` in order. A byte that is not well-formed UTF-8 is a cluster of its own, one
// column wide.
std::vector<DisplayCluster> DisplayClusters(std::string_view text);
std::size_t DisplayWidth(std::string_view text);
// The longest start of `text` of at most `maxBytes` bytes that does not split a code point.
std::string_view CutAtCodePoint(std::string_view text, std::size_t maxBytes);

} // namespace core
