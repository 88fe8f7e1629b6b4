// Size texts for the page.
#pragma once

#include <cstdint>
#include <string>

namespace core {

// "%d B" below 1024, otherwise one decimal and K, M, G, T, P or E followed by "B" ("1.5 KB").
std::string formatBytes(std::int64_t bytes);

} // namespace core
