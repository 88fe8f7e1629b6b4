#include "core/json.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace core {
namespace {

// Builds the value as the parser reads it. nlohmann-json's own builder inserts each key through the
// ordered map, which first looks for the key among those already there: an object of n keys costs n²
// comparisons (80,000 keys took minutes). Here keys are appended, and a repeated key is found once the
// object is complete, by sorting.
class Builder {
public:
    bool null() { return Add(Json(nullptr)); }
    bool boolean(bool value) { return Add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return Add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return Add(Json(value)); }
    bool number_float(Json::number_float_t value, Json::string_t const& /*text*/) { return Add(Json(value)); }
    bool string(Json::string_t& value) { return Add(Json(std::move(value))); }
    bool binary(Json::binary_t& /*value*/) { return Fail("invalid JSON"); }

    bool start_object(std::size_t /*count*/) { return Open(Json::object()); }
    bool key(Json::string_t& name) {
        if (Objects().size() >= kMaxObjectKeys)
            return Fail("JSON object has more than " + std::to_string(kMaxObjectKeys) + " keys");
        m_key = std::move(name);
        return true;
    }
    bool end_object() {
        if (HasRepeatedKey(Objects()))
            return Fail("JSON object has the same key twice");
        m_open.pop_back();
        return true;
    }
    bool start_array(std::size_t /*count*/) { return Open(Json::array()); }
    bool end_array() {
        m_open.pop_back();
        return true;
    }

    bool parse_error(std::size_t /*position*/, std::string const& /*token*/,
                     nlohmann::detail::exception const& /*error*/) {
        return Fail("invalid JSON");
    }

    std::optional<std::string> const& Error() const { return m_error; }
    Json& Root() { return m_root; }

private:
    // The ordered map is a vector of pairs underneath; appending to it directly skips the key search.
    using Pairs = Json::object_t::Container;

    Pairs& Objects() { return static_cast<Pairs&>(m_open.back()->get_ref<Json::object_t&>()); }

    static bool HasRepeatedKey(Pairs const& pairs) {
        constexpr std::size_t kSmall = 16;
        if (pairs.size() <= kSmall) {
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                for (std::size_t j = i + 1; j < pairs.size(); ++j) {
                    if (pairs[i].first == pairs[j].first)
                        return true;
                }
            }
            return false;
        }
        std::vector<std::string_view> names;
        names.reserve(pairs.size());
        for (auto const& pair : pairs)
            names.emplace_back(pair.first);
        std::sort(names.begin(), names.end());
        return std::adjacent_find(names.begin(), names.end()) != names.end();
    }

    bool Fail(std::string why) {
        if (!m_error)
            m_error = std::move(why);
        return false;
    }

    // Places `value` in the open container (or makes it the root); returns where it now lives.
    Json* Place(Json&& value) {
        if (++m_values > kMaxJsonValues) {
            Fail("JSON holds more than " + std::to_string(kMaxJsonValues) + " values");
            return nullptr;
        }
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json& container = *m_open.back();
        if (container.is_array()) {
            auto& items = container.get_ref<Json::array_t&>();
            items.push_back(std::move(value));
            return &items.back();
        }
        Pairs& pairs = Objects();
        pairs.emplace_back(std::move(m_key), std::move(value));
        return &pairs.back().second;
    }

    bool Add(Json&& value) { return Place(std::move(value)) != nullptr; }

    // A container stays where it was placed while it is open: only the innermost open container grows.
    bool Open(Json&& container) {
        if (m_open.size() >= static_cast<std::size_t>(kMaxNestingDepth))
            return Fail("JSON nested more than " + std::to_string(kMaxNestingDepth) + " levels deep");
        Json* placed = Place(std::move(container));
        if (placed == nullptr)
            return false;
        m_open.push_back(placed);
        return true;
    }

    Json m_root;
    std::vector<Json*> m_open;
    Json::string_t m_key;
    std::size_t m_values = 0;
    std::optional<std::string> m_error;
};

} // namespace

Result<Json> ParseJson(std::string_view text) {
    Builder builder;
    bool const parsed =
        Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                        /*strict=*/true);
    if (builder.Error())
        return Error(*builder.Error());
    if (!parsed)
        return Error("invalid JSON");
    return std::move(builder.Root());
}

std::string DumpJson(Json const& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF): the
// same bytes nlohmann-json's writer copies through unchanged.
bool IsWellFormedUtf8(std::string_view text) {
    std::size_t i = 0;
    std::size_t const size = text.size();
    auto byte = [&](std::size_t at) {
        return static_cast<unsigned char>(text[at]);
    };
    auto trailing = [&](std::size_t at, unsigned char low, unsigned char high) {
        return at < size && byte(at) >= low && byte(at) <= high;
    };
    while (i < size) {
        unsigned char const lead = byte(i);
        if (lead < 0x80) {
            ++i;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            if (!trailing(i + 1, 0x80, 0xBF))
                return false;
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            unsigned char const low = lead == 0xE0 ? 0xA0 : 0x80;
            unsigned char const high = lead == 0xED ? 0x9F : 0xBF;
            if (!trailing(i + 1, low, high) || !trailing(i + 2, 0x80, 0xBF))
                return false;
            i += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            unsigned char const low = lead == 0xF0 ? 0x90 : 0x80;
            unsigned char const high = lead == 0xF4 ? 0x8F : 0xBF;
            if (!trailing(i + 1, low, high) || !trailing(i + 2, 0x80, 0xBF) || !trailing(i + 3, 0x80, 0xBF))
                return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    // ASCII needs no validation; only a text holding other bytes is checked, once, before copying.
    bool const ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii && !IsWellFormedUtf8(text)) {
        // Rare (a name read from a Linux folder): the library's own replacement rules decide the bytes.
        out += DumpJson(Json(std::string(text)));
        return;
    }
    constexpr char kHex[] = "0123456789abcdef";
    // The bytes that are escaped: control characters, the quote and the backslash.
    static constexpr auto kEscaped = [] {
        std::array<bool, 256> escaped{};
        for (std::size_t c = 0; c < 0x20; ++c)
            escaped[c] = true;
        escaped['"'] = true;
        escaped['\\'] = true;
        return escaped;
    }();
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    std::size_t run = 0; // start of the bytes copied as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const code = static_cast<unsigned char>(text[i]);
        if (!kEscaped[code])
            continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (code) {
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += "\\u00";
            out.push_back(kHex[code >> 4]);
            out.push_back(kHex[code & 0xF]);
            break;
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

} // namespace core
