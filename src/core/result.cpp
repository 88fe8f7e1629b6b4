#include "core/result.h"

namespace core {

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    auto const first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    auto const last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

} // namespace core
