// What starts with Windows: programs at sign-in, the curated background services, scheduled tasks.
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

// One curated Windows service as it is now, beside the start type recommended for it.
struct ServiceEntry {
    bool canRestore = false;
    std::string originalStartType; // "Automatic", "Automatic (delayed)", "Manual", "Disabled" or ""
    std::string name;              // as Windows reports it
    std::string displayName;
    std::string status;    // "Stopped", "Starting", "Stopping", "Running", "Continuing", "Pausing", "Paused"
    std::string startType; // "Auto", "Manual" or "Disabled"
    std::string description;
    std::string category;
    std::string impact;
    std::string recommendedState;
    bool isOptimized = false;

    static constexpr auto kFields = std::tuple{
        core::field("canRestore", &ServiceEntry::canRestore),
        core::field("originalStartType", &ServiceEntry::originalStartType),
        core::field("name", &ServiceEntry::name),
        core::field("displayName", &ServiceEntry::displayName),
        core::field("status", &ServiceEntry::status),
        core::field("startType", &ServiceEntry::startType),
        core::field("description", &ServiceEntry::description),
        core::field("category", &ServiceEntry::category),
        core::field("impact", &ServiceEntry::impact),
        core::field("recommendedState", &ServiceEntry::recommendedState),
        core::field("isOptimized", &ServiceEntry::isOptimized),
    };

    friend bool operator==(ServiceEntry const&, ServiceEntry const&) = default;
};

// One Task Scheduler task, from the tool's verbose listing.
struct ScheduledTaskEntry {
    std::string taskName;
    std::string taskPath; // starts with a backslash
    std::string status;
    bool isEnabled = false;
    std::string action;
    std::string author;
    std::string description;
    std::string category; // "Telemetry", "Third-Party Updater", "Maintenance", "Third-Party" or "System"
    std::string impact;
    bool isSafeToToggle = false;

    static constexpr auto kFields = std::tuple{
        core::field("taskName", &ScheduledTaskEntry::taskName),
        core::field("taskPath", &ScheduledTaskEntry::taskPath),
        core::field("status", &ScheduledTaskEntry::status),
        core::field("isEnabled", &ScheduledTaskEntry::isEnabled),
        core::field("action", &ScheduledTaskEntry::action),
        core::field("author", &ScheduledTaskEntry::author),
        core::field("description", &ScheduledTaskEntry::description),
        core::field("category", &ScheduledTaskEntry::category),
        core::field("impact", &ScheduledTaskEntry::impact),
        core::field("isSafeToToggle", &ScheduledTaskEntry::isSafeToToggle),
    };

    friend bool operator==(ScheduledTaskEntry const&, ScheduledTaskEntry const&) = default;
};

} // namespace models

template <>
struct core::JsonCodec<models::StartupEntry> : core::RecordCodec<models::StartupEntry> {};

template <>
struct core::JsonCodec<models::ServiceEntry> : core::RecordCodec<models::ServiceEntry> {};
template <>
struct core::JsonCodec<models::ScheduledTaskEntry> : core::RecordCodec<models::ScheduledTaskEntry> {};

// Compiled once, in startup.cpp.
extern template struct core::RecordCodec<models::StartupEntry>;
extern template struct core::RecordCodec<models::ServiceEntry>;
extern template struct core::RecordCodec<models::ScheduledTaskEntry>;
