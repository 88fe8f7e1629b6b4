// The action history's entry: one line per change the program made, kept in the history file.
#pragma once

#include "core/codec.h"
#include "core/time.h"

#include <string>
#include <tuple>

namespace models {

// One entry of the action history. `timestamp` is set by the ledger when it records the entry.
struct ActionHistoryEntry {
    std::string id;
    core::Timestamp timestamp;
    std::string actionType;
    std::string summary;
    std::string details;
    bool canRollback = false;
    bool rolledBack = false;
    std::string batchId; // omitted when the action created no quarantine batch

    static constexpr auto kFields = std::tuple{
        core::field("id", &ActionHistoryEntry::id),
        core::field("timestamp", &ActionHistoryEntry::timestamp),
        core::field("actionType", &ActionHistoryEntry::actionType),
        core::field("summary", &ActionHistoryEntry::summary),
        core::field("details", &ActionHistoryEntry::details),
        core::field("canRollback", &ActionHistoryEntry::canRollback),
        core::field("rolledBack", &ActionHistoryEntry::rolledBack),
        core::field("batchId", &ActionHistoryEntry::batchId, core::FieldFlags::OmitEmpty),
    };

    friend bool operator==(ActionHistoryEntry const&, ActionHistoryEntry const&) = default;
};

} // namespace models

template <>
struct core::JsonCodec<models::ActionHistoryEntry> : core::RecordCodec<models::ActionHistoryEntry> {};

// Compiled once, in history.cpp.
extern template struct core::RecordCodec<models::ActionHistoryEntry>;
