// Records of the Bellmark incident capture: the incident the Diagnostics page polls and the incident files
// hold, and the fixed answer of the guided verification note.
#pragma once

#include "core/codec.h"
#include "core/time.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace models {

// One user-triggered capture. `eventLogSummary` is [] while recording, never null; `status` moves from
// "Recording" through "Analyzing" to "Completed", "Failed" or "SaveFailed".
struct BellmarkIncident {
    std::string id; // "incident_<unix seconds of the start>"
    core::Timestamp timestamp;
    std::string trigger;
    std::int64_t durationSeconds = 0;
    std::string gameOrProcess; // the user's description as given, untrimmed, possibly empty
    std::vector<std::string> eventLogSummary;
    std::string status;

    static constexpr auto kFields = std::tuple{
        core::field("id", &BellmarkIncident::id),
        core::field("timestamp", &BellmarkIncident::timestamp),
        core::field("trigger", &BellmarkIncident::trigger),
        core::field("durationSeconds", &BellmarkIncident::durationSeconds),
        core::field("gameOrProcess", &BellmarkIncident::gameOrProcess),
        core::field("eventLogSummary", &BellmarkIncident::eventLogSummary),
        core::field("status", &BellmarkIncident::status),
    };

    friend bool operator==(BellmarkIncident const&, BellmarkIncident const&) = default;
};

// What the guided verification note says about a change: always inconclusive, because event records
// cannot show that a setting made a game run better.
struct GuidedVerificationResult {
    std::string changeApplied;
    std::string baselineConditions;
    std::string retestConditions;
    std::string status;
    std::string verdictSummary;
    bool recommendRollback = false;

    static constexpr auto kFields = std::tuple{
        core::field("changeApplied", &GuidedVerificationResult::changeApplied),
        core::field("baselineConditions", &GuidedVerificationResult::baselineConditions),
        core::field("retestConditions", &GuidedVerificationResult::retestConditions),
        core::field("status", &GuidedVerificationResult::status),
        core::field("verdictSummary", &GuidedVerificationResult::verdictSummary),
        core::field("recommendRollback", &GuidedVerificationResult::recommendRollback),
    };

    friend bool operator==(GuidedVerificationResult const&, GuidedVerificationResult const&) = default;
};

} // namespace models

template <>
struct core::JsonCodec<models::BellmarkIncident> : core::RecordCodec<models::BellmarkIncident> {};
template <>
struct core::JsonCodec<models::GuidedVerificationResult>
    : core::RecordCodec<models::GuidedVerificationResult> {};

// Compiled once, in bellmark.cpp.
extern template struct core::RecordCodec<models::BellmarkIncident>;
extern template struct core::RecordCodec<models::GuidedVerificationResult>;
