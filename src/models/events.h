// A Windows event record as the event tools show it.
#pragma once

#include "core/codec.h"
#include "core/time.h"

#include <cstdint>
#include <string>
#include <tuple>

namespace models {

// One event, with the group it was selected for ("DisplayDriver", "KernelPower", ...).
struct EventLogEntry {
    core::Timestamp timeCreated;
    std::string provider;
    std::int64_t eventId = 0;
    std::string level;
    std::string message;
    std::string category;

    static constexpr auto kFields = std::tuple{
        core::field("timeCreated", &EventLogEntry::timeCreated),
        core::field("provider", &EventLogEntry::provider),
        core::field("eventId", &EventLogEntry::eventId),
        core::field("level", &EventLogEntry::level),
        core::field("message", &EventLogEntry::message),
        core::field("category", &EventLogEntry::category),
    };

    friend bool operator==(EventLogEntry const&, EventLogEntry const&) = default;
};

} // namespace models

template <>
struct core::JsonCodec<models::EventLogEntry> : core::RecordCodec<models::EventLogEntry> {};

// Compiled once, in events.cpp.
extern template struct core::RecordCodec<models::EventLogEntry>;
