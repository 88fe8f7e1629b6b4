/*
 * Emulates powershell.exe for the simulated PC. PowerShellTool checks the leading switches and
 * joins everything after -Command into one script. It matches that script against each known
 * template in kScripts, where %NAME% placeholders capture values. It then picks a ToolMode,
 * preferring the PC's "powershell.<name>" entry over the tool's own mode, and runs the matching
 * handler. EventWindowScript filters the PC's events by time window, log, id and provider, and
 * prints them the way Windows PowerShell 5.1's ConvertTo-Json does. The escaping, layout and
 * error-record helpers reproduce that output byte for byte, including CRLF line ends.
 */
#include "platform/sim/powershell.h"

#include "core/time.h"
#include "core/utf.h"
#include "core/winpath.h"
#include "platform/sim/service_tools.h"
#include "toolscripts/incident_evidence.h"
#include "toolscripts/service_query.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>

namespace platform::sim {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// Placeholder names may use only upper-case letters and underscores. "%end%" in a template is
// therefore matched as literal text.
bool IsPlaceholderChar(char c) {
    return (c >= 'A' && c <= 'Z') || c == '_';
}

// A substituted value may hold letters, digits and ": . + - ,", which is enough for a number or an
// RFC 3339 timestamp. A value ends at the first other character, such as a space or a quote.
bool IsValueChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' ||
           c == '.' || c == '+' || c == '-' || c == ',';
}

// The length of a %NAME% placeholder at the start of `text`, 0 when there is none.
std::size_t PlaceholderLength(std::string_view text) {
    // For "%END% x", the scan stops at the second '%' (index 4), so the result is 5. For "%%" or
    // "%end%" the scan does not move past index 1, so the result is 0 and the '%' counts as
    // ordinary text.
    if (text.size() < 3 || text[0] != '%')
        return 0;
    std::size_t end = 1;
    while (end < text.size() && IsPlaceholderChar(text[end]))
        ++end;
    return end > 1 && end < text.size() && text[end] == '%' ? end + 1 : 0;
}

bool IsDateTime(std::string_view text) {
    constexpr std::string_view kOpen = "/Date(";
    constexpr std::string_view kClose = ")/";
    // The size check guarantees at least one character between the markers, so digits.front() is
    // valid. "/Date(-)/" still fails, because the digits are empty once the sign is removed.
    if (!text.starts_with(kOpen) || !text.ends_with(kClose) || text.size() <= kOpen.size() + kClose.size())
        return false;
    std::string_view digits = text.substr(kOpen.size(), text.size() - kOpen.size() - kClose.size());
    if (digits.front() == '-')
        digits.remove_prefix(1);
    return !digits.empty() &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void AppendUnicodeEscape(std::string& out, unsigned value) {
    std::array<char, 8> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "\\u%04x", value);
    out += buffer.data();
}

// JavaScriptSerializer's escaping, which Windows PowerShell 5.1's ConvertTo-Json uses.
std::string PsString(std::string_view text) {
    if (IsDateTime(text))
        return "\"\\/" + std::string(text.substr(1, text.size() - 2)) + "\\/\"";
    std::string out = "\"";
    for (char const c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\'':
        case '<':
        case '>':
        case '&':
            AppendUnicodeEscape(out, static_cast<unsigned char>(c));
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                AppendUnicodeEscape(out, static_cast<unsigned char>(c));
            else
                out += c;
        }
    }
    return out + "\"";
}

std::string PsScalar(core::Json const& value) {
    if (value.is_string())
        return PsString(value.get_ref<std::string const&>());
    // Numbers, booleans and null are printed by core::DumpJson with no extra escaping.
    return core::DumpJson(value);
}

// No whitespace at all; members appear in the order items() yields them, and keys are escaped like
// string values.
std::string Compressed(core::Json const& value) {
    if (value.is_array()) {
        std::string out = "[";
        for (std::size_t i = 0; i < value.size(); ++i)
            out += (i == 0 ? "" : ",") + Compressed(value[i]);
        return out + "]";
    }
    if (value.is_object()) {
        std::string out = "{";
        bool first = true;
        for (auto const& [key, member] : value.items()) {
            out += (first ? "" : ",") + PsString(key) + ":" + Compressed(member);
            first = false;
        }
        return out + "}";
    }
    return PsScalar(value);
}

// PowerShell 5.1 indents a container's members four spaces past the column where the container's line
// began plus the width of the key in front of it ("\"key\":  "), so nested values drift right.
std::string Indented(core::Json const& value, std::size_t pad, std::size_t keyWidth) {
    // Worked example for a top-level object (pad 0, keyWidth 0): its members start at column 4.
    // Member "a" has the 6-character prefix "\"a\":  ". An object stored under "a" therefore puts
    // its own members at 4 + 6 + 4 = 14 spaces and its closing brace at 10.
    if (!value.is_array() && !value.is_object())
        return PsScalar(value);
    std::string const close(pad + keyWidth, ' ');
    std::string const inner(pad + keyWidth + 4, ' ');
    std::string out = value.is_array() ? "[" : "{";
    // An empty container still prints an opening line break, then a line break and the indent
    // before its closing bracket.
    out += kCrLf;
    bool first = true;
    if (value.is_array()) {
        for (core::Json const& item : value) {
            out += (first ? "" : ",\r\n") + inner + Indented(item, inner.size(), 0);
            first = false;
        }
    } else {
        for (auto const& [key, member] : value.items()) {
            std::string const name = PsString(key) + ":  ";
            out += (first ? "" : ",\r\n") + inner + name + Indented(member, inner.size(), name.size());
            first = false;
        }
    }
    out += kCrLf;
    out += close;
    return out + (value.is_array() ? "]" : "}");
}

// Keeps the unknown-script error short: at most 60 characters of the script, then " ...".
std::string ScriptExcerpt(std::string_view script) {
    constexpr std::size_t kWidth = 60;
    return script.size() <= kWidth ? std::string(script) : std::string(script.substr(0, kWidth)) + " ...";
}

std::string_view Value(ScriptValues const& values, std::string_view name) {
    auto const found = values.find(name);
    // A placeholder the template never captured gives an empty view, which the parsers then
    // reject.
    return found == values.end() ? std::string_view() : std::string_view(found->second);
}

// Nanoseconds since 1970, saturated for instants an int64 cannot count.
std::int64_t UnixNanos(core::Timestamp const& time) {
    if (auto const nanos = time.ToUnixNanos())
        return *nanos;
    // Instants beyond the int64 range clamp by sign, so a far-future END still includes every
    // event.
    return time.UnixSeconds() < 0 ? std::numeric_limits<std::int64_t>::min()
                                  : std::numeric_limits<std::int64_t>::max();
}

std::optional<int> PositiveInt(std::string_view text) {
    int value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a decimal int of at least 1. "", "0", "5x" and an overflowing number
    // all give nullopt.
    if (error != std::errc() || end != text.data() + text.size() || value < 1)
        return std::nullopt;
    return value;
}

// The three Get-WinEvent filters of the event script, with the placeholder of each one's limit.
struct EventFilter {
    std::string_view logName;
    std::array<std::int64_t, 2> ids; // {0, 0}: any id
    std::string_view provider;       // empty: any provider
    // The name of the placeholder that carries this filter's MaxEvents.
    std::string_view limit;
};

// The order matters: EventWindowScript indexes its limits array by position in this table.
constexpr EventFilter kEventFilters[] = {
    {"System", {4101, 41}, "", "SYSTEM_MAX"},
    {"Application", {1002, 1000}, "", "APPLICATION_MAX"},
    {"System", {0, 0}, "Microsoft-Windows-WHEA-Logger", "WHEA_MAX"},
};

bool Matches(EventFilter const& filter, SimEvent const& event) {
    // Log and provider names are compared case-insensitively.
    if (!core::winpath::EqualFold(event.logName, filter.logName))
        return false;
    if (!filter.provider.empty() && !core::winpath::EqualFold(event.provider, filter.provider))
        return false;
    // A first id of 0 accepts every id; otherwise an event matches if its id equals either of the
    // two listed ids.
    return filter.ids[0] == 0 || event.eventId == filter.ids[0] || event.eventId == filter.ids[1];
}

// Tried in this order, and the first template that matches wins. Each name also forms the mode key
// "powershell.<name>".
constexpr PowerShellScript kScripts[] = {
    {"events", toolscripts::kEventWindow, &EventWindowScript},
    {"services", toolscripts::kServiceQuery, &ServiceQueryScript},
};

} // namespace

// Walks the template one step at a time. A literal character must equal the script's next byte
// exactly. A placeholder greedily takes one or more value characters. Example: template "-Max %N%
// x" against "-Max 25 x" gives N = "25". Because the capture is greedy, a value character written
// directly after a placeholder in a template, as in "%N%,", is swallowed by the value and the
// match fails.
std::optional<ScriptValues> MatchScript(std::string_view scriptTemplate, std::string_view script) {
    ScriptValues values;
    std::size_t at = 0;
    for (std::size_t i = 0; i < scriptTemplate.size();) {
        if (std::size_t const length = PlaceholderLength(scriptTemplate.substr(i))) {
            std::size_t end = at;
            while (end < script.size() && IsValueChar(script[end]))
                ++end;
            if (end == at)
                return std::nullopt;
            std::string name(scriptTemplate.substr(i + 1, length - 2));
            std::string value(script.substr(at, end - at));
            // A placeholder used twice must stand for the same value both times.
            auto const [found, added] = values.emplace(std::move(name), value);
            if (!added && found->second != value)
                return std::nullopt;
            at = end;
            i += length;
            continue;
        }
        if (at >= script.size() || script[at] != scriptTemplate[i])
            return std::nullopt;
        ++at;
        ++i;
    }
    // Text left over after the template ends means the script is not this one.
    if (at != script.size())
        return std::nullopt;
    return values;
}

std::string PsConvertToJson(core::Json const& value, PsJsonLayout layout) {
    return layout == PsJsonLayout::Compressed ? Compressed(value) : Indented(value, 0, 0);
}

// Imitates the way PowerShell unrolls a pipeline: no objects give null, one object is passed
// through as itself, and two or more become an array.
core::Json PsPipeline(std::vector<core::Json> objects) {
    if (objects.empty())
        return core::Json(nullptr);
    if (objects.size() == 1)
        return std::move(objects.front());
    core::Json array = core::Json::array();
    for (core::Json& object : objects)
        array.push_back(std::move(object));
    return array;
}

std::string PsDateTime(std::int64_t unixNanos) {
    // Integer division rounds toward zero, so negatives need the correction below. Example:
    // -1,500,000 ns gives -1, the remainder -500,000 is negative, and the result is -2.
    std::int64_t milliseconds = unixNanos / 1'000'000;
    if (unixNanos % 1'000'000 < 0)
        --milliseconds; // DateTime ticks count down to the millisecond before, as floor does
    return "/Date(" + std::to_string(milliseconds) + ")/";
}

std::string PsAsciiEscape(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    for (char16_t const unit : core::Utf8ToUtf16(json)) {
        if (unit < 0x80)
            out += static_cast<char>(unit);
        else
            AppendUnicodeEscape(out, unit);
    }
    return out;
}

std::string PsErrorRecord(std::string_view message, std::string_view categoryInfo,
                          std::string_view fullyQualifiedErrorId) {
    std::string out(message);
    out += "\r\nAt line:1 char:1\r\n";
    out += "    + CategoryInfo          : " + std::string(categoryInfo) + "\r\n";
    out += "    + FullyQualifiedErrorId : " + std::string(fullyQualifiedErrorId) + "\r\n\r\n";
    return out;
}

std::span<PowerShellScript const> PowerShellScripts() {
    return kScripts;
}

std::int64_t PowerShellTool(ToolIo& io) {
    std::vector<std::string> const& args = io.Arguments();
    std::size_t i = 0;
    // Only -NoProfile, -NonInteractive and -NoLogo may come before -Command, in any case and
    // order. Repeating a switch is accepted.
    while (i < args.size() && !core::winpath::EqualFold(args[i], "-Command")) {
        bool const known = core::winpath::EqualFold(args[i], "-NoProfile") ||
                           core::winpath::EqualFold(args[i], "-NonInteractive") ||
                           core::winpath::EqualFold(args[i], "-NoLogo");
        if (!known) {
            // powershell.exe takes an unknown first word as the command itself.
            io.Err(PsErrorRecord("The term '" + args[i] +
                                     "' is not recognized as the name of a cmdlet, function, script file, or "
                                     "operable program. Check the spelling of the name, or if a path was "
                                     "included, verify that the path is correct and try again.",
                                 "ObjectNotFound: (" + args[i] + ":String) [], CommandNotFoundException",
                                 "CommandNotFoundException"));
            return 1;
        }
        ++i;
    }
    // Everything after -Command is the script, joined with spaces as powershell.exe joins it.
    std::string script;
    for (std::size_t j = i + 1; j < args.size(); ++j)
        script += (j == i + 1 ? "" : " ") + args[j];
    // Covers both a missing -Command and a -Command with nothing after it.
    if (i == args.size() || script.empty()) {
        io.Err(PsErrorRecord("Missing an argument for parameter 'Command'. Specify a parameter of type "
                             "'System.String' and try again.",
                             "InvalidArgument: (:) [], ParameterBindingException", "MissingArgument"));
        return 1;
    }

    for (PowerShellScript const& known : kScripts) {
        auto const values = MatchScript(known.scriptTemplate, script);
        if (!values)
            continue;
        std::string const modeKey = "powershell." + std::string(known.name);
        // A script-specific entry such as "powershell.events" overrides the tool's own mode. The
        // lookup runs inside the PC's lock, so it only copies the value out.
        ToolMode mode =
            io.Services()
                .pc
                .Read([&](PcState const& state) {
                    auto const found = state.toolModes.find(modeKey);
                    return found == state.toolModes.end() ? std::optional<ToolMode>() : found->second;
                })
                .value_or(io.Mode());
        // Hang produces no output until the run is stopped, then exits 0. Stub exits 0 silently.
        // Every other mode is handed to the script handler to interpret.
        if (mode == ToolMode::Hang) {
            io.WaitUntilStopped();
            return 0;
        }
        if (mode == ToolMode::Stub)
            return 0;
        return known.run(io, *values, mode);
    }

    // The first space-separated word names the unknown command in the category text; a script with
    // no space is used whole.
    std::string const word = script.substr(0, script.find(' '));
    io.Err(PsErrorRecord("The simulated PC does not know this script: " + ScriptExcerpt(script),
                         "NotImplemented: (" + word + ":String) [], RuntimeException", "UnknownScript"));
    return 1;
}

std::int64_t EventWindowScript(ToolIo& io, ScriptValues const& values, ToolMode mode) {
    // START and END must both parse as RFC 3339. A missing placeholder is empty, which fails here
    // as well.
    auto const start = core::ParseRfc3339(Value(values, "START"));
    auto const end = core::ParseRfc3339(Value(values, "END"));
    if (!start || !end) {
        io.Err(PsErrorRecord("Exception calling \"Parse\" with \"1\" argument(s): \"String was not "
                             "recognized as a valid DateTime.\"",
                             "NotSpecified: (:) [], MethodInvocationException", "FormatException"));
        return 1;
    }
    std::array<int, std::size(kEventFilters)> limits{};
    for (std::size_t i = 0; i < limits.size(); ++i) {
        auto const limit = PositiveInt(Value(values, kEventFilters[i].limit));
        if (!limit) {
            io.Err(PsErrorRecord(
                "Cannot validate argument on parameter 'MaxEvents'. The argument is less than "
                "the minimum allowed range of 1. Supply an argument that is greater than or "
                "equal to 1 and then try the command again.",
                "InvalidData: (:) [Get-WinEvent], ParameterBindingValidationException",
                "ParameterArgumentValidationError,Microsoft.PowerShell.Commands.GetWinEventCommand"));
            return 1;
        }
        limits[i] = *limit;
    }
    // Fail is checked only after the arguments are validated, so bad arguments still report their
    // own errors in this mode.
    if (mode == ToolMode::Fail) {
        // The event log service stopped: every query fails, and the script throws the collected messages.
        std::string const message = "The RPC server is unavailable; The RPC server is unavailable; The RPC "
                                    "server is unavailable";
        io.Err(PsErrorRecord(message, "OperationStopped: (" + message + ":String) [], RuntimeException",
                             message));
        return 1;
    }

    std::int64_t const from = UnixNanos(*start);
    std::int64_t const to = UnixNanos(*end);
    // Copies the events under the lock and filters them afterwards, so the lock is not held during
    // sorting.
    std::vector<SimEvent> const logged =
        io.Services().pc.Read([](PcState const& state) { return state.events; });
    std::vector<SimEvent> found;
    for (std::size_t f = 0; f < std::size(kEventFilters); ++f) {
        // Get-WinEvent reads each log backwards, newest first, and stops at its limit.
        std::vector<SimEvent> matches;
        for (auto event = logged.rbegin(); event != logged.rend(); ++event) {
            if (Matches(kEventFilters[f], *event) && event->timeUnixNanos >= from &&
                event->timeUnixNanos <= to)
                matches.push_back(*event);
        }
        // Newest first. The sort is stable and the input was reversed, so events with equal
        // timestamps put the later-logged one first before the limit cuts the list.
        std::stable_sort(matches.begin(), matches.end(), [](SimEvent const& a, SimEvent const& b) {
            return a.timeUnixNanos > b.timeUnixNanos;
        });
        if (matches.size() > static_cast<std::size_t>(limits[f]))
            matches.resize(static_cast<std::size_t>(limits[f]));
        found.insert(found.end(), matches.begin(), matches.end());
    }
    // Merges the three filters' results into one newest-first list, again keeping the existing
    // order among equal timestamps.
    std::stable_sort(found.begin(), found.end(),
                     [](SimEvent const& a, SimEvent const& b) { return a.timeUnixNanos > b.timeUnixNanos; });

    // Forced into an array by the script, so one event prints as an array too, and none as [].
    core::Json array = core::Json::array();
    for (SimEvent const& event : found) {
        core::Json object = core::Json::object();
        // Stored as "/Date(ms)/" so that PsString recognises it and escapes its slashes.
        object["TimeCreated"] = PsDateTime(event.timeUnixNanos);
        object["ProviderName"] = event.provider;
        object["Id"] = event.eventId;
        object["LevelDisplayName"] = event.level;
        object["Message"] = event.message;
        array.push_back(std::move(object));
    }
    // The output is compressed and then ASCII-only. A 10-byte result cut by Garbled keeps its
    // first 5 bytes and gets no CRLF.
    std::string const json = PsAsciiEscape(PsConvertToJson(array, PsJsonLayout::Compressed));
    // Garbled: cut off halfway, as a run killed mid-write leaves it; even "[]" loses its end.
    io.Out(mode == ToolMode::Garbled ? json.substr(0, json.size() / 2) : json + std::string(kCrLf));
    return 0;
}

} // namespace platform::sim
