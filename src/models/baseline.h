// Records of the "what changed" comparison: a saved baseline of installed applications and sign-in
// programs, and what differs between one and the machine today.
#pragma once

#include "core/codec.h"
#include "core/map_codec.h"
#include "core/time.h"
#include "models/software.h"
#include "models/startup.h"
#include "models/storage.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace models {

// One baseline: the content of its file and an item of the baseline list. A list that could not be read
// when the baseline was saved is null ("not captured"), which is not the same as an empty one.
struct BaselineSnapshot {
    std::string id; // "baseline_<unix seconds>"
    core::Timestamp timestamp;
    std::string label;
    std::string osVersion; // always "Windows"
    std::optional<std::vector<InstalledApp>> installedApps;
    std::optional<std::vector<StartupEntry>> startupEntries;
    std::map<std::string, std::int64_t> storageUsage; // always empty

    static constexpr auto kFields = std::tuple{
        core::field("id", &BaselineSnapshot::id),
        core::field("timestamp", &BaselineSnapshot::timestamp),
        core::field("label", &BaselineSnapshot::label),
        core::field("osVersion", &BaselineSnapshot::osVersion),
        core::field("installedApps", &BaselineSnapshot::installedApps),
        core::field("startupEntries", &BaselineSnapshot::startupEntries),
        core::field("storageUsage", &BaselineSnapshot::storageUsage),
    };

    friend bool operator==(BaselineSnapshot const&, BaselineSnapshot const&) = default;
};

// An application present in the baseline and today with another version.
struct AppUpdateDelta {
    std::string name;       // today's
    std::string oldVersion; // the baseline's
    std::string newVersion; // today's
    std::string publisher;  // today's

    static constexpr auto kFields = std::tuple{
        core::field("name", &AppUpdateDelta::name),
        core::field("oldVersion", &AppUpdateDelta::oldVersion),
        core::field("newVersion", &AppUpdateDelta::newVersion),
        core::field("publisher", &AppUpdateDelta::publisher),
    };

    friend bool operator==(AppUpdateDelta const&, AppUpdateDelta const&) = default;
};

// A pointer at the likeliest area to look into, never a confirmed cause.
struct InvestigationLead {
    std::string category;
    std::string summary;
    std::string confidence;
    std::string description;

    static constexpr auto kFields = std::tuple{
        core::field("category", &InvestigationLead::category),
        core::field("summary", &InvestigationLead::summary),
        core::field("confidence", &InvestigationLead::confidence),
        core::field("description", &InvestigationLead::description),
    };

    friend bool operator==(InvestigationLead const&, InvestigationLead const&) = default;
};

// What changed since a baseline. Every list is null when it has no element. `notCaptured` names the
// baseline lists that were not captured ("installedApps", "startupEntries"), whose categories were not
// compared; the key is left out when both were.
struct BaselineDelta {
    std::string baselineId;
    std::string baselineLabel;
    core::Timestamp baselineDate;
    core::Timestamp currentDate;
    std::optional<std::vector<StartupEntry>> newStartupItems;
    std::optional<std::vector<StartupEntry>> removedStartup;
    std::optional<std::vector<InstalledApp>> appsInstalled;
    std::optional<std::vector<InstalledApp>> appsRemoved;
    std::optional<std::vector<AppUpdateDelta>> appsUpdated;
    std::optional<std::vector<GrowthDelta>> storageGrowth; // always null
    std::optional<std::vector<InvestigationLead>> investigationLeads;
    std::vector<std::string> notCaptured; // omitted when empty

    static constexpr auto kFields = std::tuple{
        core::field("baselineId", &BaselineDelta::baselineId),
        core::field("baselineLabel", &BaselineDelta::baselineLabel),
        core::field("baselineDate", &BaselineDelta::baselineDate),
        core::field("currentDate", &BaselineDelta::currentDate),
        core::field("newStartupItems", &BaselineDelta::newStartupItems),
        core::field("removedStartup", &BaselineDelta::removedStartup),
        core::field("appsInstalled", &BaselineDelta::appsInstalled),
        core::field("appsRemoved", &BaselineDelta::appsRemoved),
        core::field("appsUpdated", &BaselineDelta::appsUpdated),
        core::field("storageGrowth", &BaselineDelta::storageGrowth),
        core::field("investigationLeads", &BaselineDelta::investigationLeads),
        core::field("notCaptured", &BaselineDelta::notCaptured, core::FieldFlags::OmitEmpty),
    };

    friend bool operator==(BaselineDelta const&, BaselineDelta const&) = default;
};

} // namespace models

template <>
struct core::JsonCodec<models::BaselineSnapshot> : core::RecordCodec<models::BaselineSnapshot> {};
template <>
struct core::JsonCodec<models::AppUpdateDelta> : core::RecordCodec<models::AppUpdateDelta> {};
template <>
struct core::JsonCodec<models::InvestigationLead> : core::RecordCodec<models::InvestigationLead> {};
template <>
struct core::JsonCodec<models::BaselineDelta> : core::RecordCodec<models::BaselineDelta> {};

// Compiled once, in baseline.cpp.
extern template struct core::RecordCodec<models::BaselineSnapshot>;
extern template struct core::RecordCodec<models::AppUpdateDelta>;
extern template struct core::RecordCodec<models::InvestigationLead>;
extern template struct core::RecordCodec<models::BaselineDelta>;
