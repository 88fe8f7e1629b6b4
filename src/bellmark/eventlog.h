// The event evidence query: crash, hang, driver-reset, power-loss and hardware-error events of a time
// window, read from the Windows System and Application logs through PowerShell, and the decoding of what
// PowerShell prints. Any thread; each query is an independent PowerShell run.
#pragma once

#include "core/result.h"
#include "core/time.h"
#include "models/events.h"
#include "platform/clock.h"
#include "platform/commands.h"
#include "platform/environment.h"

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace bellmark {

// A WMI or event log provider can hang; the query is killed after this long.
inline constexpr std::chrono::milliseconds kEventQueryTimeout{30'000};
// At most this many events per query: display driver resets and unexpected power loss; application hangs
// and crashes; hardware errors.
inline constexpr int kSystemEventLimit = 20;
inline constexpr int kApplicationEventLimit = 20;
inline constexpr int kHardwareEventLimit = 15;

class EventLog {
public:
    // `timeout` is kEventQueryTimeout but for tests that need a hung query killed quickly.
    EventLog(platform::IProcessRunner& runner, platform::IEnvironment& environment, platform::IClock& clock,
             std::chrono::milliseconds timeout = kEventQueryTimeout);

    // The matching events logged from `start` to `end`, newest first, as PowerShell printed them. A window
    // ending before it starts is refused ("invalid event time window"); a failed, killed or cancelled run
    // is "failed querying event log: <run error>"; output that is not the expected JSON is "invalid event
    // log response: <why>", and then no partial list is returned. No matching events is an empty list.
    // `stop` kills PowerShell early (shutdown). Any thread.
    core::Result<std::vector<models::EventLogEntry>>
    QueryEventWindow(core::Timestamp start, core::Timestamp end, std::stop_token stop = {}) const;

private:
    platform::IProcessRunner& m_runner;
    platform::IEnvironment& m_environment;
    platform::IClock& m_clock;
    std::chrono::milliseconds m_timeout;
};

// The event script for a window: both ends in UTC, in whole seconds (the fraction cut off, not rounded).
std::string EventWindowScript(core::Timestamp start, core::Timestamp end);

// Decodes the script's output: nothing, "null", a JSON array of event objects or a single event object
// ("TimeCreated", "ProviderName", "Id", "LevelDisplayName", "Message"). Anything else fails with "invalid
// event log response: <why>" and no events. `clock` gives the local offset for /Date(...)/ times.
core::Result<std::vector<models::EventLogEntry>> ParseEventLogOutput(std::string_view output,
                                                                     platform::IClock& clock);

// An event time as the query prints it, first match wins: "/Date(<ms>)/" with an optional, ignored
// "+hhmm" or "-hhmm" (milliseconds since 1970, shown in local time); RFC 3339; a date and time with an
// optional fraction and no offset (read as UTC). Anything else, empty text included, is the zero time.
core::Timestamp ParseEventTime(std::string_view text, platform::IClock& clock);

// The group an event was selected for, by its id: 17 to 20 "HardwareWHEA", 41 "KernelPower", 1000
// "AppError", 1002 "AppHang", 4101 "DisplayDriver", any other "System".
std::string_view EventCategory(std::int64_t eventId);

} // namespace bellmark
