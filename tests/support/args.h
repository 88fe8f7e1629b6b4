// The page's positional arguments for calls through the operation table: one element per value, each
// converted by its own codec. A brace list would let nlohmann-json guess, and {{"user_temp", "app_cache"}}
// would become an object.
#pragma once

#include "core/codec.h"
#include "core/json.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace argsdetail {

// String literals and views travel as std::string; every other type as itself.
template <typename T>
struct ArgType {
    using Type = T;
};
template <std::size_t N>
struct ArgType<char[N]> {
    using Type = std::string;
};
template <>
struct ArgType<char const*> {
    using Type = std::string;
};
template <>
struct ArgType<std::string_view> {
    using Type = std::string;
};

} // namespace argsdetail

template <typename... T>
core::Json Args(T const&... values) {
    core::Json params = core::Json::array();
    (params.push_back(core::JsonCodec<typename argsdetail::ArgType<T>::Type>::Encode(
         typename argsdetail::ArgType<T>::Type(values))),
     ...);
    return params;
}
