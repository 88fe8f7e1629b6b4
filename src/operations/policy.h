// What the operation table does before an operation runs: take the maintenance gate, refuse while incident
// evidence is recorded, both, or neither. Every refusal sentence lives here, once.
#pragma once

#include "core/result.h"

#include <memory>
#include <mutex>
#include <string_view>

namespace operations {

// The gate's own refusals.
inline constexpr std::string_view kGateBusy = "another maintenance operation is already running";
inline constexpr std::string_view kGatePaused = "maintenance is paused while diagnostic evidence is recorded";

// The refusals of the operations that stop by themselves while evidence is recorded.
inline constexpr std::string_view kCleanupScanPaused =
    "cleanup scan is paused while a Bellmark diagnostic session is active";
inline constexpr std::string_view kCleanupExecutionBlocked =
    "cleanup execution is blocked while a Bellmark diagnostic session is active";
inline constexpr std::string_view kOptimizationPaused =
    "optimization paused: Bellmark diagnostic recording is active";
inline constexpr std::string_view kStorageCrawlPaused =
    "storage scanning is paused while a Bellmark diagnostic session is active";
inline constexpr std::string_view kStorageScanPaused =
    "storage scanning is paused while diagnostics are recording";

// Declared on every Bind line. The recording refusal is checked first, before anything else happens (so
// its own sentence is what the user reads), then the gate is taken and held until the operation returns.
class Policy {
public:
    // Runs as called: reads, and changes that need no gate.
    static constexpr Policy Free() { return Policy(false, {}); }
    // Takes the maintenance gate: at most one such operation runs at a time, none while recording.
    static constexpr Policy Gated() { return Policy(true, {}); }
    // Refuses with `sentence` while evidence is recorded, takes no gate.
    static constexpr Policy PausedWhileRecording(std::string_view sentence) {
        return Policy(false, sentence);
    }
    // Refuses with `sentence` while evidence is recorded, then takes the gate.
    static constexpr Policy GatedAndPausedWhileRecording(std::string_view sentence) {
        return Policy(true, sentence);
    }

    constexpr bool TakesGate() const { return m_gated; }
    // Empty when recording does not stop the operation by itself.
    constexpr std::string_view RecordingRefusal() const { return m_recordingRefusal; }

    friend constexpr bool operator==(Policy const&, Policy const&) = default;

private:
    constexpr Policy(bool gated, std::string_view recordingRefusal)
        : m_gated(gated)
        , m_recordingRefusal(recordingRefusal) {}

    bool m_gated;
    std::string_view m_recordingRefusal;
};

// Holds the maintenance gate; released when destroyed, on every path out of an operation.
class Lease {
public:
    explicit Lease(std::unique_lock<std::mutex> lock)
        : m_lock(std::move(lock)) {}

private:
    std::unique_lock<std::mutex> m_lock;
};

// The maintenance gate and the recording state, as the table applies them. Implemented by App.
class IGate {
public:
    virtual ~IGate() = default;
    // Never waits: fails with the settings load error, kGateBusy or kGatePaused.
    virtual core::Result<Lease> BeginMaintenance() = 0;
    virtual bool IsRecordingActive() const = 0;
};

} // namespace operations
