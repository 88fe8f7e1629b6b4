#include "bellmark/eventlog.h"

#include "core/codec.h"
#include "core/json.h"
#include "sysproc/cmd.h"
#include "toolscripts/incident_evidence.h"

#include <charconv>
#include <limits>
#include <utility>

namespace bellmark {
namespace {

// One event as the script prints it; member names are PowerShell's property names.
struct PrintedEvent {
    std::string TimeCreated;
    std::string ProviderName;
    std::int64_t Id = 0;
    std::string LevelDisplayName;
    std::string Message;

    static constexpr auto kFields = std::tuple{
        core::field("TimeCreated", &PrintedEvent::TimeCreated),
        core::field("ProviderName", &PrintedEvent::ProviderName),
        core::field("Id", &PrintedEvent::Id),
        core::field("LevelDisplayName", &PrintedEvent::LevelDisplayName),
        core::field("Message", &PrintedEvent::Message),
    };
};

} // namespace
} // namespace bellmark

template <>
struct core::JsonCodec<bellmark::PrintedEvent> : core::RecordCodec<bellmark::PrintedEvent> {};

namespace bellmark {
namespace {

constexpr std::int64_t kNanosPerMilli = 1'000'000;

// UTC, whole seconds: the only form of data the script is ever given.
std::string UtcSeconds(core::Timestamp const& time) {
    return core::FormatRfc3339(core::Timestamp::FromUnixSeconds(time.UnixSeconds(), 0, 0));
}

void Fill(std::string& script, std::string_view placeholder, std::string_view value) {
    for (std::size_t at = script.find(placeholder); at != std::string::npos;
         at = script.find(placeholder, at + value.size()))
        script.replace(at, placeholder.size(), value);
}

bool AllDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (char const c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// "/Date(1740830400000)/" or "/Date(1740830400000+0100)/": the digits, without the offset.
std::optional<std::int64_t> DateMilliseconds(std::string_view text) {
    constexpr std::string_view kOpen = "/Date(";
    constexpr std::string_view kClose = ")/";
    if (!text.starts_with(kOpen) || !text.ends_with(kClose) || text.size() < kOpen.size() + kClose.size())
        return std::nullopt;
    std::string_view inner = text.substr(kOpen.size(), text.size() - kOpen.size() - kClose.size());
    std::size_t const sign = inner.find_first_of("+-");
    if (sign != std::string_view::npos) {
        if (!AllDigits(inner.substr(sign + 1)))
            return std::nullopt;
        inner = inner.substr(0, sign);
    }
    if (!AllDigits(inner))
        return std::nullopt;
    std::int64_t milliseconds = 0;
    auto const [end, error] = std::from_chars(inner.data(), inner.data() + inner.size(), milliseconds);
    if (error != std::errc() || end != inner.data() + inner.size())
        return std::nullopt;
    return milliseconds;
}

models::EventLogEntry ToEntry(PrintedEvent&& printed, platform::IClock& clock) {
    models::EventLogEntry entry;
    entry.timeCreated = ParseEventTime(printed.TimeCreated, clock);
    entry.provider = std::move(printed.ProviderName);
    entry.eventId = printed.Id;
    entry.level = std::move(printed.LevelDisplayName);
    entry.message = std::move(printed.Message);
    entry.category = std::string(EventCategory(printed.Id));
    return entry;
}

} // namespace

EventLog::EventLog(platform::IProcessRunner& runner, platform::IEnvironment& environment,
                   platform::IClock& clock, std::chrono::milliseconds timeout)
    : m_runner(runner)
    , m_environment(environment)
    , m_clock(clock)
    , m_timeout(timeout) {}

core::Result<std::vector<models::EventLogEntry>>
EventLog::QueryEventWindow(core::Timestamp start, core::Timestamp end, std::stop_token stop) const {
    if (end < start)
        return core::Error("invalid event time window");
    auto run = sysproc::HiddenCmdContext(
                   m_runner, std::move(stop), m_timeout, sysproc::PowerShellPath(m_environment),
                   {"-NoProfile", "-NonInteractive", "-Command", EventWindowScript(start, end)})
                   .StdoutOnly()
                   .Run();
    if (!run)
        return core::Error::Wrap("failed querying event log", run.error());
    return ParseEventLogOutput(run->output, m_clock);
}

std::string EventWindowScript(core::Timestamp start, core::Timestamp end) {
    std::string script(toolscripts::kEventWindow);
    Fill(script, "%START%", UtcSeconds(start));
    Fill(script, "%END%", UtcSeconds(end));
    Fill(script, "%SYSTEM_MAX%", std::to_string(kSystemEventLimit));
    Fill(script, "%APPLICATION_MAX%", std::to_string(kApplicationEventLimit));
    Fill(script, "%WHEA_MAX%", std::to_string(kHardwareEventLimit));
    return script;
}

core::Result<std::vector<models::EventLogEntry>> ParseEventLogOutput(std::string_view output,
                                                                     platform::IClock& clock) {
    // A run that found nothing may print "null" (an empty pipeline) or nothing at all (Wine's stub).
    std::string_view const trimmed = core::Trim(output);
    if (trimmed.empty() || trimmed == "null")
        return std::vector<models::EventLogEntry>();
    auto json = core::ParseJson(trimmed);
    if (!json)
        return core::Error::Wrap("invalid event log response", json.error());
    std::vector<PrintedEvent> printed;
    if (auto list = core::JsonCodec<std::vector<PrintedEvent>>::Decode(*json)) {
        printed = std::move(*list);
    } else if (auto one = core::JsonCodec<PrintedEvent>::Decode(*json)) {
        printed.push_back(std::move(*one));
    } else {
        return core::Error::Wrap("invalid event log response", list.error());
    }
    std::vector<models::EventLogEntry> entries;
    entries.reserve(printed.size());
    for (PrintedEvent& event : printed)
        entries.push_back(ToEntry(std::move(event), clock));
    return entries;
}

core::Timestamp ParseEventTime(std::string_view text, platform::IClock& clock) {
    if (auto const milliseconds = DateMilliseconds(text)) {
        std::int64_t const seconds = *milliseconds / 1000;
        int const nanoseconds = static_cast<int>(*milliseconds % 1000 * kNanosPerMilli);
        // The offset in force at that instant; an instant past what nanoseconds can count uses the last one.
        std::int64_t const instant =
            *milliseconds <= std::numeric_limits<std::int64_t>::max() / kNanosPerMilli
                ? *milliseconds * kNanosPerMilli
                : std::numeric_limits<std::int64_t>::max();
        return core::Timestamp::FromUnixSeconds(seconds, nanoseconds, clock.LocalOffsetSeconds(instant));
    }
    if (auto rfc3339 = core::ParseRfc3339(text))
        return *rfc3339;
    // PowerShell 7 prints a time of unspecified kind without an offset.
    if (!text.empty() && text.back() >= '0' && text.back() <= '9') {
        if (auto utc = core::ParseRfc3339(std::string(text) + "Z"))
            return *utc;
    }
    return core::Timestamp();
}

std::string_view EventCategory(std::int64_t eventId) {
    if (eventId >= 17 && eventId <= 20)
        return "HardwareWHEA";
    switch (eventId) {
    case 41:
        return "KernelPower";
    case 1000:
        return "AppError";
    case 1002:
        return "AppHang";
    case 4101:
        return "DisplayDriver";
    default:
        return "System";
    }
}

} // namespace bellmark
