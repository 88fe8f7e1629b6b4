// Registry references to files, as the registry review scan reports them.
#pragma once

#include "core/codec.h"
#include "core/time.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace models {

// One registry value that refers to a file, with the result of checking that file.
struct RegistryReviewEntry {
    std::string id;
    std::string category;
    std::string scope;
    std::string valueName;
    std::uint32_t valueType = 0; // REG_SZ is 1, REG_EXPAND_SZ 2, REG_DWORD 4
    std::string valueData;
    bool requiresElevation = false;
    bool cleanable = false;
    std::string name;
    std::string key;
    std::string command;
    std::string target;
    std::string status;
    std::string detail;

    static constexpr auto kFields = std::tuple{
        core::field("id", &RegistryReviewEntry::id),
        core::field("category", &RegistryReviewEntry::category),
        core::field("scope", &RegistryReviewEntry::scope),
        core::field("valueName", &RegistryReviewEntry::valueName),
        core::field("valueType", &RegistryReviewEntry::valueType),
        core::field("valueData", &RegistryReviewEntry::valueData),
        core::field("requiresElevation", &RegistryReviewEntry::requiresElevation),
        core::field("cleanable", &RegistryReviewEntry::cleanable),
        core::field("name", &RegistryReviewEntry::name),
        core::field("key", &RegistryReviewEntry::key),
        core::field("command", &RegistryReviewEntry::command),
        core::field("target", &RegistryReviewEntry::target),
        core::field("status", &RegistryReviewEntry::status),
        core::field("detail", &RegistryReviewEntry::detail),
    };

    friend bool operator==(RegistryReviewEntry const&, RegistryReviewEntry const&) = default;
};

// The result of a registry scan; `notices` name the parts that could not be scanned.
struct RegistryReviewReport {
    core::Timestamp scannedAt;
    std::vector<RegistryReviewEntry> entries;
    std::vector<std::string> notices;

    static constexpr auto kFields = std::tuple{
        core::field("scannedAt", &RegistryReviewReport::scannedAt),
        core::field("entries", &RegistryReviewReport::entries),
        core::field("notices", &RegistryReviewReport::notices),
    };

    friend bool operator==(RegistryReviewReport const&, RegistryReviewReport const&) = default;
};

// A recovery record: the reference as re-checked just before it was removed, kept in its own file so the
// value can be put back exactly. `state` is "prepared", "cleaned" or "restored".
struct RegistryCareBackup {
    std::string id; // 32 lower-case hex digits, also the file name
    core::Timestamp createdAt;
    RegistryReviewEntry entry;
    std::string state;

    static constexpr auto kFields = std::tuple{
        core::field("id", &RegistryCareBackup::id),
        core::field("createdAt", &RegistryCareBackup::createdAt),
        core::field("entry", &RegistryCareBackup::entry),
        core::field("state", &RegistryCareBackup::state),
    };

    friend bool operator==(RegistryCareBackup const&, RegistryCareBackup const&) = default;
};

} // namespace models

template <>
struct core::JsonCodec<models::RegistryReviewEntry> : core::RecordCodec<models::RegistryReviewEntry> {};
template <>
struct core::JsonCodec<models::RegistryReviewReport> : core::RecordCodec<models::RegistryReviewReport> {};
template <>
struct core::JsonCodec<models::RegistryCareBackup> : core::RecordCodec<models::RegistryCareBackup> {};

// Compiled once, in registry_review.cpp.
extern template struct core::RecordCodec<models::RegistryReviewEntry>;
extern template struct core::RecordCodec<models::RegistryReviewReport>;
extern template struct core::RecordCodec<models::RegistryCareBackup>;
