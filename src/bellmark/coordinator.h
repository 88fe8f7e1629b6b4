// The Bellmark incident coordinator: starts a timed capture, waits out its window on a background thread,
// queries the event evidence, keeps the latest incident for the page and saves each finished one. While a
// capture records or analyses, IsRecordingActive() is true and disk-heavy work must not start.
//
// Lock order: the maintenance gate (held by App around StartBellmarkCapture), then m_mutex, then
// m_idleMutex, which is a leaf. The evidence query runs without m_mutex, so the page keeps polling.
#pragma once

#include "bellmark/eventlog.h"
#include "core/result.h"
#include "core/time.h"
#include "history/ledger.h"
#include "models/bellmark.h"
#include "models/events.h"
#include "models/history.h"
#include "platform/platform.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bellmark {

inline constexpr std::int64_t kMinCaptureSeconds = 5;
inline constexpr std::int64_t kMaxCaptureSeconds = 300;
// What the facade starts when the page asks for 0 seconds or less.
inline constexpr std::int64_t kDefaultCaptureSeconds = 60;
inline constexpr std::size_t kMaxDescriptionCharacters = 200;

inline constexpr std::string_view kTrigger = "User-Triggered Incident Capture";
inline constexpr std::string_view kStatusRecording = "Recording";
inline constexpr std::string_view kStatusAnalyzing = "Analyzing";
inline constexpr std::string_view kStatusCompleted = "Completed";
inline constexpr std::string_view kStatusFailed = "Failed";
inline constexpr std::string_view kStatusSaveFailed = "SaveFailed";

// The evidence query: the events logged from `start` to `end`, or why they could not be read. `stop`
// fires at shutdown. Called on the capture's background thread.
using EventQuery = std::function<core::Result<std::vector<models::EventLogEntry>>(
    core::Timestamp start, core::Timestamp end, std::stop_token stop)>;
// Stores a finished incident. Called on the capture's background thread, holding the coordinator's lock:
// it must not call back into the coordinator.
using IncidentSaver = std::function<core::Result<void>(models::BellmarkIncident const& incident)>;
// Records a history entry; failures are the recorder's to ignore. Called on the thread that started the
// capture.
using HistoryRecorder = std::function<void(models::ActionHistoryEntry entry)>;
// Waits out a capture window. Returns false when `stop` fired first. Called on the capture's background
// thread.
using WindowWait = std::function<bool(std::chrono::seconds window, std::stop_token stop)>;

struct Collaborators {
    EventQuery queryEvents;
    IncidentSaver saveIncident;
    HistoryRecorder recordHistory; // empty: no history
    WindowWait waitWindow;         // empty: a wait on the stop token for the whole window
};

// The production wiring: the event query through PowerShell (killed after `queryTimeout`), incident files
// under the data folder, history into `ledger` (null: none, as when history.json could not be opened).
Collaborators StandardCollaborators(platform::Platform& platform, history::Ledger* ledger,
                                    std::chrono::milliseconds queryTimeout = kEventQueryTimeout);

// The fixed answer of the guided verification note for any change.
models::GuidedVerificationResult EvaluateGuidedChange(std::string change);
// The guided verification note never holds a change to undo: always fails with this sentence.
inline constexpr std::string_view kRestoreRefused =
    "this diagnostic note does not contain a reversible change; "
    "restore the setting from its original control";
core::Result<std::string> RestoreGuidedChange(std::string const& id);

class Coordinator {
public:
    // The production coordinator on `platform`; `ledger` may be null.
    Coordinator(platform::Platform& platform, history::Ledger* ledger);
    // `clock` gives the capture's start time and id.
    Coordinator(platform::IClock& clock, Collaborators collaborators);
    // Stops a capture in progress (nothing is saved) and waits for its thread.
    ~Coordinator();
    Coordinator(Coordinator const&) = delete;
    Coordinator& operator=(Coordinator const&) = delete;

    // The facade's start. The caller holds the maintenance gate, which has already refused while another
    // maintenance operation runs or a capture records; it may release the gate as soon as this returns.
    // A duration of 0 or less becomes 60 seconds. After a successful start, records the history entry
    // (the incident id as entry id; a failure to record is ignored). Returns a copy of the new incident,
    // or StartIncidentCapture's refusal. Any thread.
    core::Result<models::BellmarkIncident> StartBellmarkCapture(std::int64_t durationSeconds,
                                                                std::string description);

    // Starts a capture of `durationSeconds` (5 to 300) described by `description` (at most 200 characters
    // once trimmed; kept untrimmed). Refuses a bad duration or description, or a second capture while one
    // records, without touching the active incident. The new incident replaces the previous one and is
    // "Recording" until its window has passed; then it is "Analyzing" while the evidence is read, and
    // finally "Completed", "Failed" (the evidence could not be read) or "SaveFailed" (its file could not be
    // written). Returns a copy. Any thread; takes m_mutex for writing.
    core::Result<models::BellmarkIncident> StartIncidentCapture(std::int64_t durationSeconds,
                                                                std::string description);

    // True from a successful start until the capture's evidence is analysed and saved. What the
    // maintenance gate, the cleanup and storage scans and the game session ask. Any thread; read lock.
    bool IsRecordingActive() const;

    // A copy of the latest incident, nothing before the first capture of this run. Any thread; read lock.
    std::optional<models::BellmarkIncident> LatestIncident() const;

    // Blocks until no capture is recording. For tests and for callers that must see a capture's end.
    void WaitForCaptureEnd() const;

    // Abandons a capture in progress, killing its query (a capture cut short is lost, not saved), and
    // waits for its thread. Later starts work again. Any thread but the capture's own.
    void Shutdown();

private:
    // The capture's background thread.
    void RunCapture(std::stop_token stop, std::string id, core::Timestamp start, std::int64_t seconds);
    // Finishes the capture with `id` unless another has replaced it; called with m_mutex held for writing.
    void Finish(std::string const& id, std::string_view status, std::vector<std::string> lines);
    // Clears the recording flag after a capture was abandoned or finished, and wakes WaitForCaptureEnd;
    // called with m_mutex held for writing.
    void EndRecording();
    // Mirrors m_recording for WaitForCaptureEnd, which must not wait on m_mutex: a start holds that lock
    // while it joins the previous capture's thread.
    void SetBusy(bool busy);

    platform::IClock& m_clock;
    Collaborators m_collaborators;

    mutable std::shared_mutex m_mutex; // guards m_recording, m_active and m_worker
    bool m_recording = false;
    std::optional<models::BellmarkIncident> m_active;
    std::jthread m_worker;

    mutable std::mutex m_idleMutex; // guards m_busy; nothing else is locked while it is held
    mutable std::condition_variable m_idle;
    bool m_busy = false;
};

// The summary lines of a capture whose evidence query returned `events`, or failed with `failure`.
std::vector<std::string> SummaryLines(core::Result<std::vector<models::EventLogEntry>> const& events);

} // namespace bellmark
