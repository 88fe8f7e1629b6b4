// The one JSON mapping of every value that crosses the bridge or lives in a file: flags, integers, numbers,
// texts, times, lists, optional values and records described by a field table. Nothing here throws, whatever
// the input; a failed decode names the key and the list item it failed at.
#pragma once

#include "core/json.h"
#include "core/result.h"
#include "core/time.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace core {

// JsonCodec<T> maps one type: `static Json Encode(T const&)` and `static Result<T> Decode(Json const&)`.
// Decoding reads null as the type's empty value (false, 0, "", [], the zero time, a default record), the
// same value a missing key leaves, because the page sends null for lists and values it never filled.
// Records get theirs from RecordCodec:
//     template <> struct core::JsonCodec<models::X> : core::RecordCodec<models::X> {};
template <typename T>
struct JsonCodec;

// How a field of a record is written.
enum class FieldFlags : std::uint8_t {
    None,
    // The key is left out when the value is empty: an empty text or list, or an absent optional value.
    // Reading a record back, the missing key leaves the same empty value.
    OmitEmpty,
};

// One row of a record's field table: the JSON key, the member it maps to and how it is written.
template <typename Record, typename Member>
struct Field {
    std::string_view key;
    Member Record::*member = nullptr;
    FieldFlags flags = FieldFlags::None;
};

namespace detail {

template <typename T>
inline constexpr bool kIsVector = false;
template <typename T, typename Allocator>
inline constexpr bool kIsVector<std::vector<T, Allocator>> = true;

template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

} // namespace detail

// Member types that have an empty value, so FieldFlags::OmitEmpty means something for them. Decided by the
// type alone: a list of the record being defined has an incomplete element type at that point.
template <typename T>
concept Omittable = std::is_same_v<T, std::string> || detail::kIsVector<T> || detail::kIsOptional<T>;

// A field written always, empty or not.
template <typename Record, typename Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::*member) {
    return Field<Record, Member>{key, member, FieldFlags::None};
}

// A field with flags. Only members that can be empty take them, so OmitEmpty on a number does not compile
// instead of being silently ignored.
template <typename Record, Omittable Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::*member, FieldFlags flags) {
    return Field<Record, Member>{key, member, flags};
}

namespace detail {

inline Error TooDeep() {
    return Error("JSON nested more than " + std::to_string(kMaxNestingDepth) + " levels deep");
}

// Decodes a value that sits inside `depth` lists and objects. ParseJson already bounds the depth of parsed
// text, but a Json built in code is not bounded, and decoding a recursive record recurses with it. Codecs of
// lists, optional values and records take the depth; scalar codecs do not need it.
template <typename T>
Result<T> DecodeAtDepth(Json const& json, int depth) {
    if constexpr (requires { JsonCodec<T>::DecodeAtDepth(json, depth); })
        return JsonCodec<T>::DecodeAtDepth(json, depth);
    else
        return JsonCodec<T>::Decode(json);
}

// A line break and the indentation of `depth` levels, as the indented dump writes them.
inline void AppendBreak(std::string& out, int indent, int depth) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(depth), ' ');
}

template <typename T>
bool IsEmpty(T const& value) {
    if constexpr (kIsOptional<T>)
        return !value.has_value();
    else
        return value.empty();
}

// Integers are JSON numbers. A whole number written with a fraction or exponent ("3.0", "1e3") is accepted;
// a fraction or a value the type cannot hold is refused.
template <typename T>
struct IntegerCodec {
    static Json Encode(T value) { return Json(value); }

    static Result<T> Decode(Json const& json) {
        if (json.is_null())
            return T{};
        // Unsigned first: nlohmann-json counts an unsigned value as an integer too, and would hand out its
        // bits as a negative int64.
        if (auto const* value = json.get_ptr<Json::number_unsigned_t const*>())
            return Narrow(*value);
        if (auto const* value = json.get_ptr<Json::number_integer_t const*>())
            return Narrow(*value);
        if (auto const* value = json.get_ptr<Json::number_float_t const*>()) {
            double const number = *value;
            if (!std::isfinite(number) || std::trunc(number) != number)
                return Error("expected a whole number");
            // max() + 1.0 is a power of two, exact in a double even where max() itself is not.
            if (number >= static_cast<double>(std::numeric_limits<T>::min()) &&
                number < static_cast<double>(std::numeric_limits<T>::max()) + 1.0)
                return static_cast<T>(number);
            return OutOfRange();
        }
        return Error("expected a whole number");
    }

private:
    template <typename V>
    static Result<T> Narrow(V value) {
        if (std::in_range<T>(value))
            return static_cast<T>(value);
        return OutOfRange();
    }

    static Error OutOfRange() {
        return Error("expected a whole number from " + std::to_string(std::numeric_limits<T>::min()) +
                     " to " + std::to_string(std::numeric_limits<T>::max()));
    }
};

template <typename Tuple>
constexpr bool KeysAreUnique(Tuple const& fields) {
    return std::apply(
        [](auto const&... each) {
            std::array<std::string_view, sizeof...(each)> const keys{each.key...};
            for (std::size_t i = 0; i < keys.size(); ++i) {
                for (std::size_t j = i + 1; j < keys.size(); ++j) {
                    if (keys[i] == keys[j])
                        return false;
                }
            }
            return true;
        },
        fields);
}

} // namespace detail

template <>
struct JsonCodec<bool> {
    static Json Encode(bool value) { return Json(value); }
    static Result<bool> Decode(Json const& json) {
        if (json.is_null())
            return false;
        if (auto const* value = json.get_ptr<Json::boolean_t const*>())
            return *value;
        return Error("expected true or false");
    }
};

template <>
struct JsonCodec<std::int64_t> : detail::IntegerCodec<std::int64_t> {};
template <>
struct JsonCodec<std::int32_t> : detail::IntegerCodec<std::int32_t> {};
template <>
struct JsonCodec<std::uint32_t> : detail::IntegerCodec<std::uint32_t> {};
template <>
struct JsonCodec<std::uint64_t> : detail::IntegerCodec<std::uint64_t> {};

template <>
struct JsonCodec<double> {
    // JSON has no NaN or infinity; nlohmann-json would print null for them, so the value is null already.
    static Json Encode(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }
    static Result<double> Decode(Json const& json) {
        if (json.is_null())
            return 0.0;
        if (auto const* value = json.get_ptr<Json::number_float_t const*>())
            return *value;
        if (auto const* value = json.get_ptr<Json::number_unsigned_t const*>()) // before integer, as above
            return static_cast<double>(*value);
        if (auto const* value = json.get_ptr<Json::number_integer_t const*>())
            return static_cast<double>(*value);
        return Error("expected a number");
    }
};

template <>
struct JsonCodec<std::string> {
    static Json Encode(std::string const& value) { return Json(value); }
    static Result<std::string> Decode(Json const& json) {
        if (json.is_null())
            return std::string();
        if (auto const* value = json.get_ptr<Json::string_t const*>())
            return *value;
        return Error("expected a text");
    }
};

// Encoding only, so a text literal can be passed where a value is encoded by its deduced type.
template <std::size_t N>
struct JsonCodec<char[N]> {
    static Json Encode(char const (&value)[N]) { return Json(std::string(value)); }
};

template <>
struct JsonCodec<Timestamp> {
    static Json Encode(Timestamp const& value) { return Json(FormatRfc3339(value)); }
    static Result<Timestamp> Decode(Json const& json) {
        if (json.is_null())
            return Timestamp();
        if (auto const* value = json.get_ptr<Json::string_t const*>())
            return ParseRfc3339(*value);
        return Error("expected a time text");
    }
};

// Passed through unchanged: a value whose shape the receiver decides.
template <>
struct JsonCodec<Json> {
    static Json Encode(Json const& value) { return value; }
    static Result<Json> Decode(Json const& json) { return json; }
};

// A list is always an array, [] when empty; null reads as an empty list. A list that may be "never
// created" (null) is a std::optional<std::vector<T>>.
template <typename T>
struct JsonCodec<std::vector<T>> {
    static Json Encode(std::vector<T> const& values) {
        Json array = Json::array();
        for (auto const& value : values)
            array.push_back(JsonCodec<T>::Encode(value));
        return array;
    }
    static Result<std::vector<T>> Decode(Json const& json) { return DecodeAtDepth(json, 0); }

    static Result<std::vector<T>> DecodeAtDepth(Json const& json, int depth) {
        if (json.is_null())
            return std::vector<T>();
        auto const* items = json.get_ptr<Json::array_t const*>();
        if (items == nullptr)
            return Error("expected a list");
        if (depth >= kMaxNestingDepth)
            return detail::TooDeep();
        std::vector<T> values;
        values.reserve(items->size());
        for (std::size_t i = 0; i < items->size(); ++i) {
            auto value = detail::DecodeAtDepth<T>((*items)[i], depth + 1);
            if (!value) // Counted from 1, as the user would count them.
                return Error::Wrap("item " + std::to_string(i + 1), value.error());
            values.push_back(std::move(*value));
        }
        return values;
    }
};

// Absent is null, and null reads as absent: for a list, "never created" as opposed to [].
template <typename T>
struct JsonCodec<std::optional<T>> {
    static Json Encode(std::optional<T> const& value) {
        return value ? JsonCodec<T>::Encode(*value) : Json(nullptr);
    }
    static Result<std::optional<T>> Decode(Json const& json) { return DecodeAtDepth(json, 0); }

    static Result<std::optional<T>> DecodeAtDepth(Json const& json, int depth) {
        if (json.is_null())
            return std::optional<T>();
        auto value = detail::DecodeAtDepth<T>(json, depth);
        if (!value)
            return std::move(value).error();
        return std::optional<T>(std::move(*value));
    }
};

// The codec of a record, driven by its `static constexpr std::tuple kFields` of core::field rows. Encodes
// the keys in table order. Decoding ignores unknown keys, leaves missing and null keys at the member's
// default, refuses anything but an object (or null), and names the key that failed:
// "items: item 2: sizeBytes: expected a whole number".
template <typename Record>
struct RecordCodec {
    static_assert(detail::KeysAreUnique(Record::kFields), "a field table names the same key twice");

    static Json Encode(Record const& record) {
        Json object = Json::object();
        std::apply([&](auto const&... each) { (EncodeField(object, record, each), ...); }, Record::kFields);
        return object;
    }
    static Result<Record> Decode(Json const& json) { return DecodeAtDepth(json, 0); }

    // Appends the record as DumpJson(Encode(record), indent) writes it, byte for byte, without building a
    // Json: texts, numbers, flags, times, lists, optional values and records are written directly, any
    // other member through its codec. For records written once per file of a large batch, and files that
    // list thousands of them.
    static void Append(std::string& out, Record const& record, int indent = -1) {
        AppendAt(out, record, indent, 0);
    }

    static void AppendAt(std::string& out, Record const& record, int indent, int depth) {
        out.push_back('{');
        bool first = true;
        std::apply([&](auto const&... each) { (AppendField(out, first, record, each, indent, depth), ...); },
                   Record::kFields);
        if (!first && indent >= 0)
            detail::AppendBreak(out, indent, depth);
        out.push_back('}');
    }

    static Result<Record> DecodeAtDepth(Json const& json, int depth) {
        if (json.is_null())
            return Record{};
        auto const* object = json.get_ptr<Json::object_t const*>();
        if (object == nullptr)
            return Error("expected an object");
        if (depth >= kMaxNestingDepth)
            return detail::TooDeep();
        Record record{};
        std::optional<Error> failure;
        // The fold stops at the first field that fails.
        std::apply(
            [&](auto const&... each) { (DecodeField(*object, record, each, depth + 1, failure) && ...); },
            Record::kFields);
        if (failure)
            return std::move(*failure);
        return record;
    }

private:
    template <typename F>
    static void EncodeField(Json& object, Record const& record, F const& row) {
        auto const& value = record.*(row.member);
        using Member = std::decay_t<decltype(value)>;
        if constexpr (Omittable<Member>) {
            if (row.flags == FieldFlags::OmitEmpty && detail::IsEmpty(value))
                return;
        }
        object[std::string(row.key)] = JsonCodec<Member>::Encode(value);
    }

    template <typename F>
    static void AppendField(std::string& out, bool& first, Record const& record, F const& row, int indent,
                            int depth) {
        auto const& value = record.*(row.member);
        using Member = std::decay_t<decltype(value)>;
        if constexpr (Omittable<Member>) {
            if (row.flags == FieldFlags::OmitEmpty && detail::IsEmpty(value))
                return;
        }
        if (!first)
            out.push_back(',');
        first = false;
        if (indent >= 0)
            detail::AppendBreak(out, indent, depth + 1);
        AppendJsonString(out, row.key);
        out += indent >= 0 ? ": " : ":";
        AppendValue(out, value, indent, depth + 1);
    }

    template <typename T>
    static void AppendValue(std::string& out, T const& value, int indent, int depth) {
        if constexpr (std::is_same_v<T, std::string>) {
            AppendJsonString(out, value);
        } else if constexpr (std::is_same_v<T, bool>) {
            out += value ? "true" : "false";
        } else if constexpr (std::is_integral_v<T>) {
            std::array<char, 24> digits{};
            auto const written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
            out.append(digits.data(), written.ptr);
        } else if constexpr (std::is_same_v<T, Timestamp>) {
            AppendJsonString(out, FormatRfc3339(value));
        } else if constexpr (detail::kIsOptional<T>) {
            if (value)
                AppendValue(out, *value, indent, depth);
            else
                out += "null";
        } else if constexpr (detail::kIsVector<T>) {
            out.push_back('[');
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (i > 0)
                    out.push_back(',');
                if (indent >= 0)
                    detail::AppendBreak(out, indent, depth + 1);
                AppendValue(out, value[i], indent, depth + 1);
            }
            if (!value.empty() && indent >= 0)
                detail::AppendBreak(out, indent, depth);
            out.push_back(']');
        } else if constexpr (std::is_base_of_v<RecordCodec<T>, JsonCodec<T>>) {
            JsonCodec<T>::AppendAt(out, value, indent, depth);
        } else {
            // Its own codec decides; the dump's line breaks are indented to where the value sits (a break
            // inside a text is always escaped, so each one in the dump starts a line).
            std::string const text = DumpJson(JsonCodec<T>::Encode(value), indent);
            for (char const c : text) {
                out.push_back(c);
                if (c == '\n')
                    out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(depth), ' ');
            }
        }
    }

    template <typename F>
    static bool DecodeField(Json::object_t const& object, Record& record, F const& row, int depth,
                            std::optional<Error>& failure) {
        using Member = std::decay_t<decltype(record.*(row.member))>;
        for (auto const& [key, value] : object) {
            if (key != row.key)
                continue;
            if (value.is_null())
                return true;
            auto decoded = detail::DecodeAtDepth<Member>(value, depth);
            if (!decoded) {
                failure = Error::Wrap(row.key, decoded.error());
                return false;
            }
            record.*(row.member) = std::move(*decoded);
            return true;
        }
        return true; // Missing: the member keeps its default.
    }
};

} // namespace core
