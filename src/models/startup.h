// A program started at sign-in, from a Run key or a Startup folder.
#pragma once

#include "core/codec.h"

#include <string>
#include <tuple>

namespace models {

// One start-up entry. `id` is the location label, a colon and the value or file name, so it stays the same
// across scans.
struct StartupEntry {
    std::string id;
    std::string name;
    std::string command;
    std::string location;
    bool enabled = false;
    std::string publisher;
    std::string description;
    std::string impact;
    bool isCrucial = false;

    static constexpr auto kFields = std::tuple{
        core::field("id", &StartupEntry::id),
        core::field("name", &StartupEntry::name),
        core::field("command", &StartupEntry::command),
        core::field("location", &StartupEntry::location),
        core::field("enabled", &StartupEntry::enabled),
        core::field("publisher", &StartupEntry::publisher),
        core::field("description", &StartupEntry::description),
        core::field("impact", &StartupEntry::impact),
        core::field("isCrucial", &StartupEntry::isCrucial),
    };

    friend bool operator==(StartupEntry const&, StartupEntry const&) = default;
};

} // namespace models

template <>
struct core::JsonCodec<models::StartupEntry> : core::RecordCodec<models::StartupEntry> {};

// Compiled once, in startup.cpp.
extern template struct core::RecordCodec<models::StartupEntry>;
