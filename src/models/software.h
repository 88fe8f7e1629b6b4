// An installed application as the software inventory lists it.
#pragma once

#include "core/codec.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace models {

// One installed application, with its registered texts as found (the install date is not parsed).
struct InstalledApp {
    std::string name;
    std::string version;
    std::string publisher;
    std::string installDate;
    std::string installLocation;
    std::string uninstallString;
    std::int64_t estimatedSizeKb = 0;
    std::string formattedSize; // empty when the size is 0
    std::string source;

    static constexpr auto kFields = std::tuple{
        core::field("name", &InstalledApp::name),
        core::field("version", &InstalledApp::version),
        core::field("publisher", &InstalledApp::publisher),
        core::field("installDate", &InstalledApp::installDate),
        core::field("installLocation", &InstalledApp::installLocation),
        core::field("uninstallString", &InstalledApp::uninstallString),
        core::field("estimatedSizeKb", &InstalledApp::estimatedSizeKb),
        core::field("formattedSize", &InstalledApp::formattedSize),
        core::field("source", &InstalledApp::source),
    };

    friend bool operator==(InstalledApp const&, InstalledApp const&) = default;
};

} // namespace models

template <>
struct core::JsonCodec<models::InstalledApp> : core::RecordCodec<models::InstalledApp> {};

// Compiled once, in software.cpp.
extern template struct core::RecordCodec<models::InstalledApp>;

namespace models {

// A data folder left behind by an uninstalled application, as a leftover review or scan offers it.
struct AppLeftoverFolder {
    std::string path;
    std::int64_t sizeBytes = 0;
    std::string formattedSize;
    std::string locationType; // where it was found ("LOCALAPPDATA", "APPDATA", "ProgramData", ...)

    static constexpr auto kFields = std::tuple{
        core::field("path", &AppLeftoverFolder::path),
        core::field("sizeBytes", &AppLeftoverFolder::sizeBytes),
        core::field("formattedSize", &AppLeftoverFolder::formattedSize),
        core::field("locationType", &AppLeftoverFolder::locationType),
    };

    friend bool operator==(AppLeftoverFolder const&, AppLeftoverFolder const&) = default;
};

// One leftover review: the folders offered and the one-time token that lets a removal act on them (empty
// when no plan was kept).
struct SoftwareLeftoverReview {
    std::string token;
    std::string appName;
    std::vector<AppLeftoverFolder> folders;
    std::vector<std::string> notes;

    static constexpr auto kFields = std::tuple{
        core::field("token", &SoftwareLeftoverReview::token),
        core::field("appName", &SoftwareLeftoverReview::appName),
        core::field("folders", &SoftwareLeftoverReview::folders),
        core::field("notes", &SoftwareLeftoverReview::notes),
    };

    friend bool operator==(SoftwareLeftoverReview const&, SoftwareLeftoverReview const&) = default;
};

// What a leftover removal did. `batchId` names the recovery batch; empty for a permanent removal.
struct SoftwareCleanupResult {
    std::int64_t removedFiles = 0;
    std::int64_t bytes = 0;
    std::string batchId;
    std::vector<std::string> errors;

    static constexpr auto kFields = std::tuple{
        core::field("removedFiles", &SoftwareCleanupResult::removedFiles),
        core::field("bytes", &SoftwareCleanupResult::bytes),
        core::field("batchId", &SoftwareCleanupResult::batchId),
        core::field("errors", &SoftwareCleanupResult::errors),
    };

    friend bool operator==(SoftwareCleanupResult const&, SoftwareCleanupResult const&) = default;
};

} // namespace models

template <>
struct core::JsonCodec<models::AppLeftoverFolder> : core::RecordCodec<models::AppLeftoverFolder> {};
template <>
struct core::JsonCodec<models::SoftwareLeftoverReview> : core::RecordCodec<models::SoftwareLeftoverReview> {};
template <>
struct core::JsonCodec<models::SoftwareCleanupResult> : core::RecordCodec<models::SoftwareCleanupResult> {};

extern template struct core::RecordCodec<models::AppLeftoverFolder>;
extern template struct core::RecordCodec<models::SoftwareLeftoverReview>;
extern template struct core::RecordCodec<models::SoftwareCleanupResult>;
