#include "core/size_text.h"

#include <cstdio>

namespace core {

std::string formatBytes(std::int64_t bytes) {
    constexpr std::int64_t kUnit = 1024;
    if (bytes < kUnit)
        return std::to_string(bytes) + " B";
    // Find the largest unit that keeps the value at or above 1, dividing as integers so no precision is
    // lost before the last step.
    std::int64_t div = kUnit;
    int exp = 0;
    for (std::int64_t n = bytes / kUnit; n >= kUnit; n /= kUnit) {
        div *= kUnit;
        ++exp;
    }
    constexpr char kUnits[] = "KMGTPE";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %cB", static_cast<double>(bytes) / static_cast<double>(div),
                  kUnits[exp]);
    return text;
}

} // namespace core
