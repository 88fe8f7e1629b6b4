// Records of the gaming and memory tools: processes offered for RAM trimming, a trim's outcome, the game
// session settings, the system timer and the primary display's refresh rate.
#pragma once

#include "core/codec.h"
#include "core/time.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace models {

// One process offered for RAM trimming. `identity` (id and creation time) is checked again before any
// change, because a process id may be reused by the time the user acts.
struct MemoryProcess {
    std::uint32_t pid = 0;
    std::string identity;
    std::string name;
    std::string path;
    std::uint64_t workingSetBytes = 0;
    bool foreground = false;

    static constexpr auto kFields = std::tuple{
        core::field("pid", &MemoryProcess::pid),
        core::field("identity", &MemoryProcess::identity),
        core::field("name", &MemoryProcess::name),
        core::field("path", &MemoryProcess::path),
        core::field("workingSetBytes", &MemoryProcess::workingSetBytes),
        core::field("foreground", &MemoryProcess::foreground),
    };

    friend bool operator==(MemoryProcess const&, MemoryProcess const&) = default;
};

// The outcome of a RAM trim. `errors` is [] when there was nothing to report.
struct MemoryTrimResult {
    core::Timestamp recordedAt;
    std::string mode;
    std::int64_t targetMB = 0;
    std::int64_t attempted = 0;
    std::int64_t trimmed = 0;
    std::uint64_t workingSetReductionBytes = 0;
    std::vector<std::string> errors;

    static constexpr auto kFields = std::tuple{
        core::field("recordedAt", &MemoryTrimResult::recordedAt),
        core::field("mode", &MemoryTrimResult::mode),
        core::field("targetMB", &MemoryTrimResult::targetMB),
        core::field("attempted", &MemoryTrimResult::attempted),
        core::field("trimmed", &MemoryTrimResult::trimmed),
        core::field("workingSetReductionBytes", &MemoryTrimResult::workingSetReductionBytes),
        core::field("errors", &MemoryTrimResult::errors),
    };

    friend bool operator==(MemoryTrimResult const&, MemoryTrimResult const&) = default;
};

// The game session settings: which game to watch for and which background programs to trim.
struct GameSessionConfig {
    bool enabled = false;
    std::string gamePath;
    std::vector<std::string> trimPaths;
    bool trimOnStart = false;
    bool aboveNormal = false;
    std::int64_t memoryThreshold = 0;
    std::int64_t trimTargetMB = 0;

    static constexpr auto kFields = std::tuple{
        core::field("enabled", &GameSessionConfig::enabled),
        core::field("gamePath", &GameSessionConfig::gamePath),
        core::field("trimPaths", &GameSessionConfig::trimPaths),
        core::field("trimOnStart", &GameSessionConfig::trimOnStart),
        core::field("aboveNormal", &GameSessionConfig::aboveNormal),
        core::field("memoryThreshold", &GameSessionConfig::memoryThreshold),
        core::field("trimTargetMB", &GameSessionConfig::trimTargetMB),
    };

    friend bool operator==(GameSessionConfig const&, GameSessionConfig const&) = default;
};

// The state of the system timer, in milliseconds.
struct TimerResolutionInfo {
    bool available = false;
    bool requestActive = false;
    double currentResolutionMs = 0;
    double minResolutionMs = 0;
    double maxResolutionMs = 0;
    bool isOptimal = false;
    std::string explanation;

    static constexpr auto kFields = std::tuple{
        core::field("available", &TimerResolutionInfo::available),
        core::field("requestActive", &TimerResolutionInfo::requestActive),
        core::field("currentResolutionMs", &TimerResolutionInfo::currentResolutionMs),
        core::field("minResolutionMs", &TimerResolutionInfo::minResolutionMs),
        core::field("maxResolutionMs", &TimerResolutionInfo::maxResolutionMs),
        core::field("isOptimal", &TimerResolutionInfo::isOptimal),
        core::field("explanation", &TimerResolutionInfo::explanation),
    };

    friend bool operator==(TimerResolutionInfo const&, TimerResolutionInfo const&) = default;
};

// The primary display's current mode against the fastest refresh rate it offers at that resolution.
struct DisplayRefreshRateInfo {
    std::string currentResolution;
    std::int64_t currentRefreshRateHz = 0;
    std::int64_t maxSupportedRefreshRateHz = 0;
    bool isBottlenecked = false;
    std::int64_t missedSmoothnessPct = 0;

    static constexpr auto kFields = std::tuple{
        core::field("currentResolution", &DisplayRefreshRateInfo::currentResolution),
        core::field("currentRefreshRateHz", &DisplayRefreshRateInfo::currentRefreshRateHz),
        core::field("maxSupportedRefreshRateHz", &DisplayRefreshRateInfo::maxSupportedRefreshRateHz),
        core::field("isBottlenecked", &DisplayRefreshRateInfo::isBottlenecked),
        core::field("missedSmoothnessPct", &DisplayRefreshRateInfo::missedSmoothnessPct),
    };

    friend bool operator==(DisplayRefreshRateInfo const&, DisplayRefreshRateInfo const&) = default;
};

} // namespace models

template <>
struct core::JsonCodec<models::MemoryProcess> : core::RecordCodec<models::MemoryProcess> {};
template <>
struct core::JsonCodec<models::MemoryTrimResult> : core::RecordCodec<models::MemoryTrimResult> {};
template <>
struct core::JsonCodec<models::GameSessionConfig> : core::RecordCodec<models::GameSessionConfig> {};
template <>
struct core::JsonCodec<models::TimerResolutionInfo> : core::RecordCodec<models::TimerResolutionInfo> {};
template <>
struct core::JsonCodec<models::DisplayRefreshRateInfo> : core::RecordCodec<models::DisplayRefreshRateInfo> {};

// Compiled once, in gaming.cpp.
extern template struct core::RecordCodec<models::MemoryProcess>;
extern template struct core::RecordCodec<models::MemoryTrimResult>;
extern template struct core::RecordCodec<models::GameSessionConfig>;
extern template struct core::RecordCodec<models::TimerResolutionInfo>;
extern template struct core::RecordCodec<models::DisplayRefreshRateInfo>;
