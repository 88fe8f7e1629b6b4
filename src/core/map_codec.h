// The JSON mapping of a dictionary keyed by text (std::map<std::string, T>), beside the record codec of
// core/codec.h: included by the records that hold one, so the many files that hold none do not carry it.
#pragma once

#include "core/codec.h"

#include <map>
#include <string>
#include <utility>

namespace core {

// A JSON object, {} when empty; null reads as an empty dictionary. Keys come back in the map's order, so
// a decoded dictionary encodes the same whatever order the text held them in. A value that fails names
// its key: "C:\Games: expected a whole number".
template <typename T, typename Compare, typename Allocator>
struct JsonCodec<std::map<std::string, T, Compare, Allocator>> {
    using Map = std::map<std::string, T, Compare, Allocator>;

    static Json Encode(Map const& values) {
        Json object = Json::object();
        for (auto const& [key, value] : values)
            object[key] = JsonCodec<T>::Encode(value);
        return object;
    }
    static Result<Map> Decode(Json const& json) { return DecodeAtDepth(json, 0); }

    static Result<Map> DecodeAtDepth(Json const& json, int depth) {
        if (json.is_null())
            return Map();
        auto const* object = json.get_ptr<Json::object_t const*>();
        if (object == nullptr)
            return Error("expected an object");
        if (depth >= kMaxNestingDepth)
            return detail::TooDeep();
        Map values;
        for (auto const& [key, item] : *object) {
            auto value = detail::DecodeAtDepth<T>(item, depth + 1);
            if (!value)
                return Error::Wrap(key, value.error());
            values.insert_or_assign(key, std::move(*value));
        }
        return values;
    }
};

} // namespace core
