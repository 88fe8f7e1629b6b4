// The documents the interrupted-write tests write over and over: each version is large enough that a
// write takes many system calls, and its every element carries the version, so a file that mixes two
// versions or stops early is recognised.
#pragma once

#include "core/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace testsupport {

inline constexpr int kPayloadEntries = 400;

inline core::Json AtomicPayload(std::int64_t version) {
    core::Json entries = core::Json::array();
    for (int i = 0; i < kPayloadEntries; ++i) {
        core::Json entry = core::Json::object();
        entry["version"] = version;
        entry["index"] = i;
        entry["summary"] = std::string(64 + (version % 7) * 8, static_cast<char>('a' + version % 26));
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The version a file holds when it is one complete payload; nullopt when it is anything else.
inline std::optional<std::int64_t> CompletePayloadVersion(std::string const& text) {
    auto parsed = core::ParseJson(text);
    if (!parsed || !parsed->is_array() || parsed->empty() || !(*parsed)[0].contains("version"))
        return std::nullopt;
    auto const* version = (*parsed)[0]["version"].get_ptr<core::Json::number_integer_t const*>();
    if (version == nullptr || *parsed != AtomicPayload(*version))
        return std::nullopt;
    return *version;
}

} // namespace testsupport
