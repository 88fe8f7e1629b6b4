/*
 * Runs at most one timed diagnostic recording and turns the event records of its window into a
 * saved incident. StartIncidentCapture validates the input, sets the recording and busy flags
 * under m_mutex, and starts a jthread. That thread waits out the window on its stop token, queries
 * events from the start to start plus duration, then under the mutex writes the summary, saves
 * through the collaborators and clears both flags. WaitForCaptureEnd blocks on m_idle until a
 * capture ends, and Shutdown stops and joins the worker outside the lock. StandardCollaborators
 * wires the event log, the incident files and an optional history ledger.
 */
#include "bellmark/coordinator.h"

#include "bellmark/eventlog.h"
#include "bellmark/incident_files.h"
#include "history/kinds.h"

#include <exception>
#include <utility>

namespace bellmark {
namespace {

constexpr std::string_view kBadDuration = "capture duration must be between 5 and 300 seconds";
constexpr std::string_view kDescriptionTooLong = "incident description is limited to 200 characters";
constexpr std::string_view kAlreadyRecording = "a diagnostic recording session is already active";

constexpr std::string_view kDisclaimer =
    "This capture queries selected Windows System and Application events. It "
    "does not measure FPS, frame times, or input latency.";
constexpr std::string_view kEvidenceFailed = "Could not read event evidence: ";
constexpr std::string_view kSaveFailed = "Evidence is visible here but could not be saved: ";
constexpr std::string_view kHistoryDetails =
    "Routine scans automatically paused and crash dumps protected during recording.";
constexpr std::string_view kInconclusive = "Inconclusive";
constexpr std::string_view kGuidedVerdict =
    "Event records alone cannot establish a performance improvement. Reproduce the same workload and compare "
    "independently measured frame times or latency. This result does not verify that a setting was changed.";

// Characters as the page counts them closely enough: code points, so text the page's 200-character field
// allows is never refused here.
std::size_t CodePoints(std::string_view text) {
    // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx): "é" is the two bytes C3
    // A9 and counts 1, while "ab" counts 2.
    std::size_t count = 0;
    for (char const c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

// RFC 3339 in the time's own offset, without a fraction.
std::string WholeSeconds(core::Timestamp const& time) {
    // Rebuilds the time with zero nanoseconds, keeping its seconds and offset, so a time 5.9
    // seconds past the minute prints as :05.
    return core::FormatRfc3339(core::Timestamp::FromUnixSeconds(time.UnixSeconds(), 0, time.OffsetSeconds()));
}

// Waits out the window on the stop token, so shutdown never waits for a sleeping capture.
bool WaitOnStopToken(std::chrono::seconds window, std::stop_token stop) {
    // The mutex and condition variable are local and never notified; with the always-false
    // predicate, only the timeout or a stop request ends the wait.
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    wakeUp.wait_for(lock, stop, window, [] { return false; });
    // True when the whole window elapsed, false when a stop cut it short.
    return !stop.stop_requested();
}

} // namespace

std::vector<std::string> SummaryLines(core::Result<std::vector<models::EventLogEntry>> const& events) {
    // The disclaimer always comes first, whether or not the query succeeded.
    std::vector<std::string> lines{std::string(kDisclaimer)};
    if (!events) {
        lines.push_back(std::string(kEvidenceFailed) + events.error().Message());
        return lines;
    }
    lines.push_back(
        "Found " + std::to_string(events->size()) +
        " matching event records in the capture window. A matching event does not by itself identify "
        "the cause.");
    // One line per record, in the order the query returned them.
    for (models::EventLogEntry const& event : *events) {
        lines.push_back(WholeSeconds(event.timeCreated) + " \u00b7 " + event.provider + " \u00b7 Event " +
                        std::to_string(event.eventId) + ": " + event.message);
    }
    return lines;
}

Collaborators StandardCollaborators(platform::Platform& platform, history::Ledger* ledger,
                                    std::chrono::milliseconds queryTimeout) {
    Collaborators collaborators;
    // Both helpers are captured by value, so each lambda keeps its own copy after this function
    // returns.
    EventLog const eventLog(platform.runner, platform.environment, platform.clock, queryTimeout);
    collaborators.queryEvents = [eventLog](core::Timestamp start, core::Timestamp end, std::stop_token stop) {
        return eventLog.QueryEventWindow(start, end, std::move(stop));
    };
    IncidentFiles const incidentFiles(platform.files, platform.crypto, platform.environment);
    collaborators.saveIncident = [incidentFiles](models::BellmarkIncident const& incident) {
        return incidentFiles.Save(incident);
    };
    // Without a ledger, recordHistory stays empty and StartBellmarkCapture records nothing.
    if (ledger != nullptr) {
        collaborators.recordHistory = [ledger](models::ActionHistoryEntry entry) {
            // The capture has started; a history file that cannot be written must not undo that.
            (void)ledger->Record(std::move(entry));
        };
    }
    return collaborators;
}

// Keeps the change text but always answers Inconclusive without a rollback; nothing is measured.
models::GuidedVerificationResult EvaluateGuidedChange(std::string change) {
    models::GuidedVerificationResult result;
    result.changeApplied = std::move(change);
    result.status = std::string(kInconclusive);
    result.verdictSummary = std::string(kGuidedVerdict);
    result.recommendRollback = false;
    return result;
}

// Always refused, whatever the id.
core::Result<std::string> RestoreGuidedChange(std::string const& /*id*/) {
    return core::Error(std::string(kRestoreRefused));
}

Coordinator::Coordinator(platform::Platform& platform, history::Ledger* ledger)
    : Coordinator(platform.clock, StandardCollaborators(platform, ledger)) {}

Coordinator::Coordinator(platform::IClock& clock, Collaborators collaborators)
    : m_clock(clock)
    , m_collaborators(std::move(collaborators)) {
    // A collaborator set without waitWindow gets the stop-token wait.
    if (!m_collaborators.waitWindow)
        m_collaborators.waitWindow = WaitOnStopToken;
}

Coordinator::~Coordinator() {
    // Stops and joins the worker, so its thread never outlives the members it uses.
    Shutdown();
}

core::Result<models::BellmarkIncident> Coordinator::StartBellmarkCapture(std::int64_t durationSeconds,
                                                                         std::string description) {
    // Only zero or negative falls back to the default; any other value meets the range check, so 3
    // is refused rather than raised to 5.
    if (durationSeconds <= 0)
        durationSeconds = kDefaultCaptureSeconds;
    auto incident = StartIncidentCapture(durationSeconds, description);
    // History is written only for a capture that actually started.
    if (incident && m_collaborators.recordHistory) {
        m_collaborators.recordHistory(history::NewEntry(history::kinds::BellmarkCapture, incident->id,
                                                        "Bellmark incident recording started (" +
                                                            std::to_string(durationSeconds) + "s) for " +
                                                            description,
                                                        std::string(kHistoryDetails)));
    }
    return incident;
}

core::Result<models::BellmarkIncident> Coordinator::StartIncidentCapture(std::int64_t durationSeconds,
                                                                         std::string description) {
    if (durationSeconds < kMinCaptureSeconds || durationSeconds > kMaxCaptureSeconds)
        return core::Error(std::string(kBadDuration));
    // Measured after trimming and in code points, so 200 accented letters (400 bytes) still pass.
    if (CodePoints(core::Trim(description)) > kMaxDescriptionCharacters)
        return core::Error(std::string(kDescriptionTooLong));

    std::unique_lock lock(m_mutex);
    // A second start while one runs fails instead of queueing.
    if (m_recording)
        return core::Error(std::string(kAlreadyRecording));
    // The previous capture's thread has finished its work (it cleared m_recording last); joining it here is
    // immediate.
    if (m_worker.joinable())
        m_worker.join();

    std::int64_t const now = m_clock.NowUnixNanos();
    models::BellmarkIncident incident;
    incident.timestamp = core::Timestamp::FromUnixNanos(now, m_clock.LocalOffsetSeconds(now));
    // The id is built from the whole Unix seconds of the start, as incident_<seconds>.
    incident.id = "incident_" + std::to_string(incident.timestamp.UnixSeconds());
    incident.trigger = std::string(kTrigger);
    incident.durationSeconds = durationSeconds;
    incident.gameOrProcess = std::move(description);
    incident.status = std::string(kStatusRecording);

    // Both flags are set before the thread exists, so a caller checking or waiting right after
    // this returns sees the capture running.
    m_recording = true;
    SetBusy(true);
    m_active = incident;
    // The worker gets copies of the id, start and duration, never a reference into m_active.
    m_worker = std::jthread([this, id = incident.id, start = incident.timestamp, durationSeconds](
                                std::stop_token stop) { RunCapture(stop, id, start, durationSeconds); });
    return incident;
}

bool Coordinator::IsRecordingActive() const {
    std::shared_lock lock(m_mutex);
    return m_recording;
}

std::optional<models::BellmarkIncident> Coordinator::LatestIncident() const {
    std::shared_lock lock(m_mutex);
    return m_active;
}

// Waits on the separate idle mutex, so m_mutex, which the worker needs to finish, stays free.
void Coordinator::WaitForCaptureEnd() const {
    std::unique_lock lock(m_idleMutex);
    m_idle.wait(lock, [this] { return !m_busy; });
}

void Coordinator::Shutdown() {
    std::jthread worker;
    {
        std::unique_lock lock(m_mutex);
        // Taking the handle leaves m_worker empty, so a later call, such as the destructor's,
        // finds nothing to join.
        worker = std::move(m_worker);
    }
    // Outside the lock: the capture's thread takes it to finish.
    if (worker.joinable()) {
        // Both the wait and the query watch the token, so the join returns promptly instead of
        // after up to 300 seconds.
        worker.request_stop();
        worker.join();
    }
}

void Coordinator::SetBusy(bool busy) {
    // Every caller here already holds m_mutex, so the lock order is m_mutex, then m_idleMutex.
    std::lock_guard idle(m_idleMutex);
    m_busy = busy;
    if (!busy)
        m_idle.notify_all();
}

void Coordinator::EndRecording() {
    // Every caller holds m_mutex; recording is cleared before waiters are woken, so a woken waiter
    // can start the next capture at once.
    m_recording = false;
    SetBusy(false);
}

void Coordinator::Finish(std::string const& id, std::string_view status, std::vector<std::string> lines) {
    // A capture never writes into an incident that is not its own.
    if (!m_active || m_active->id != id)
        return;
    m_active->status = std::string(status);
    m_active->eventLogSummary = std::move(lines);
    if (auto saved = m_collaborators.saveIncident(*m_active); !saved) {
        // The page still shows the evidence; the file, if any, keeps the outcome it was written with.
        m_active->status = std::string(kStatusSaveFailed);
        m_active->eventLogSummary.push_back(std::string(kSaveFailed) + saved.error().Message());
    }
}

void Coordinator::RunCapture(std::stop_token stop, std::string id, core::Timestamp start,
                             std::int64_t seconds) {
    // A capture cut short by shutdown is lost: nothing is analysed or saved.
    auto abandon = [this] {
        std::unique_lock lock(m_mutex);
        EndRecording();
    };
    try {
        // False means a stop was requested; the incident keeps its recording status and is not
        // saved.
        if (!m_collaborators.waitWindow(std::chrono::seconds(seconds), stop))
            return abandon();
        {
            std::unique_lock lock(m_mutex);
            if (!m_active || m_active->id != id) {
                // Nothing left to analyse, but the recording this capture started must still end.
                EndRecording();
                return;
            }
            // Set under the lock so LatestIncident shows the analysing state during the query.
            m_active->status = std::string(kStatusAnalyzing);
        }
        // The end is the start plus the duration, with the same nanoseconds and offset: a
        // 60-second capture from 10:00:00.5 queries up to 10:01:00.5.
        core::Timestamp const end = core::Timestamp::FromUnixSeconds(
            start.UnixSeconds() + seconds, start.Nanoseconds(), start.OffsetSeconds());
        auto const events = m_collaborators.queryEvents(start, end, stop);
        // A stop during the query discards its result, even a successful one.
        if (stop.stop_requested())
            return abandon();
        std::unique_lock lock(m_mutex);
        // A failed query still produces a summary with the failure line and is saved with failed
        // status.
        Finish(id, events ? kStatusCompleted : kStatusFailed, SummaryLines(events));
        EndRecording();
    } catch (std::exception const& error) {
        // Out of memory and the like: the recording must still end, or every gated operation stays refused
        // until the program restarts.
        std::unique_lock lock(m_mutex);
        Finish(id, kStatusFailed,
               {std::string(kDisclaimer), std::string(kEvidenceFailed) + "internal error: " + error.what()});
        EndRecording();
    } catch (...) {
        std::unique_lock lock(m_mutex);
        Finish(id, kStatusFailed,
               {std::string(kDisclaimer), std::string(kEvidenceFailed) + "internal error"});
        EndRecording();
    }
}

} // namespace bellmark
