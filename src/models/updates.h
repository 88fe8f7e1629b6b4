// Software updates offered by the Windows Package Manager: the rows of the update list, the outcome of one
// update, and the live progress the page follows while it runs.
#pragma once

#include "core/codec.h"

#include <string>
#include <tuple>

namespace models {

// One row of the update list.
struct SoftwareUpdate {
    std::string id;
    std::string name;
    std::string currentVersion;
    std::string latestVersion;
    std::string source = "winget";
    bool isPinned = false;
    bool needsReboot = false;
    std::string statusNotice;
    bool isRunning = false;
    std::string runningProcess;
    bool isBlocked = false;
    std::string blockReason;

    static constexpr auto kFields = std::tuple{
        core::field("id", &SoftwareUpdate::id),
        core::field("name", &SoftwareUpdate::name),
        core::field("currentVersion", &SoftwareUpdate::currentVersion),
        core::field("latestVersion", &SoftwareUpdate::latestVersion),
        core::field("source", &SoftwareUpdate::source),
        core::field("isPinned", &SoftwareUpdate::isPinned),
        core::field("needsReboot", &SoftwareUpdate::needsReboot),
        core::field("statusNotice", &SoftwareUpdate::statusNotice),
        core::field("isRunning", &SoftwareUpdate::isRunning),
        core::field("runningProcess", &SoftwareUpdate::runningProcess),
        core::field("isBlocked", &SoftwareUpdate::isBlocked),
        core::field("blockReason", &SoftwareUpdate::blockReason),
    };

    friend bool operator==(SoftwareUpdate const&, SoftwareUpdate const&) = default;
};

// The outcome of one update. `verified`: the installed version read afterwards differs from the one read
// before.
struct SoftwareUpdateResult {
    std::string packageId;
    std::string name;
    bool success = false;
    std::string previousVersion;
    std::string newVersion;
    bool verified = false;
    bool needsReboot = false;
    bool isRunning = false;
    std::string message;
    std::string logOutput;

    static constexpr auto kFields = std::tuple{
        core::field("packageId", &SoftwareUpdateResult::packageId),
        core::field("name", &SoftwareUpdateResult::name),
        core::field("success", &SoftwareUpdateResult::success),
        core::field("previousVersion", &SoftwareUpdateResult::previousVersion),
        core::field("newVersion", &SoftwareUpdateResult::newVersion),
        core::field("verified", &SoftwareUpdateResult::verified),
        core::field("needsReboot", &SoftwareUpdateResult::needsReboot),
        core::field("isRunning", &SoftwareUpdateResult::isRunning),
        core::field("message", &SoftwareUpdateResult::message),
        core::field("logOutput", &SoftwareUpdateResult::logOutput),
    };

    friend bool operator==(SoftwareUpdateResult const&, SoftwareUpdateResult const&) = default;
};

// The payload of "update:progress": one cleaned output line or a status sentence, and the stage it shows
// ("preparing", "downloading", "verifying", "extracting", "installing", "done", "error" or "progress").
struct SoftwareUpdateProgressEvent {
    std::string packageId;
    std::string line;
    std::string stage;

    static constexpr auto kFields = std::tuple{
        core::field("packageId", &SoftwareUpdateProgressEvent::packageId),
        core::field("line", &SoftwareUpdateProgressEvent::line),
        core::field("stage", &SoftwareUpdateProgressEvent::stage),
    };

    friend bool operator==(SoftwareUpdateProgressEvent const&, SoftwareUpdateProgressEvent const&) = default;
};

} // namespace models

template <>
struct core::JsonCodec<models::SoftwareUpdate> : core::RecordCodec<models::SoftwareUpdate> {};
template <>
struct core::JsonCodec<models::SoftwareUpdateResult> : core::RecordCodec<models::SoftwareUpdateResult> {};
template <>
struct core::JsonCodec<models::SoftwareUpdateProgressEvent>
    : core::RecordCodec<models::SoftwareUpdateProgressEvent> {};

// Compiled once, in updates.cpp.
extern template struct core::RecordCodec<models::SoftwareUpdate>;
extern template struct core::RecordCodec<models::SoftwareUpdateResult>;
extern template struct core::RecordCodec<models::SoftwareUpdateProgressEvent>;
