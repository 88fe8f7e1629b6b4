// The simulated PC's powershell.exe: how it recognises the program's scripts, the exact text Windows
// PowerShell 5.1 prints for them, and its scripted failures.
#include "bellmark/eventlog.h"
#include "core/json.h"
#include "platform/sim/clock.h"
#include "platform/sim/powershell.h"
#include "support/printers.h"
#include "support/test_pc.h"
#include "toolscripts/incident_evidence.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using platform::sim::ManualClock;
using platform::sim::PsJsonLayout;
using platform::sim::SimEvent;
using platform::sim::ToolMode;

constexpr std::int64_t kStart = ManualClock::kDefaultStart; // 2025-03-01T12:00:00Z
constexpr std::int64_t kSecond = 1'000'000'000;
constexpr char kPowerShell[] = R"(C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe)";

std::string Fill(std::string text, std::vector<std::pair<std::string, std::string>> const& values) {
    for (auto const& [name, value] : values) {
        std::string const placeholder = "%" + name + "%";
        for (std::size_t at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at))
            text.replace(at, placeholder.size(), value);
    }
    return text;
}

// The event script for the window 12:00:00Z to 12:01:00Z with the given limits.
std::string EventScript(std::string const& systemMax = "20", std::string const& applicationMax = "20",
                        std::string const& wheaMax = "15") {
    return Fill(std::string(toolscripts::kEventWindow), {{"START", "2025-03-01T12:00:00Z"},
                                                         {"END", "2025-03-01T12:01:00Z"},
                                                         {"SYSTEM_MAX", systemMax},
                                                         {"APPLICATION_MAX", applicationMax},
                                                         {"WHEA_MAX", wheaMax}});
}

class PowerShellEmulator : public ::testing::Test {
protected:
    platform::RunResult Run(std::vector<std::string> arguments,
                            platform::OutputMode mode = platform::OutputMode::StdoutOnly,
                            std::chrono::milliseconds timeout = 0ms) {
        platform::Command command;
        command.program = kPowerShell;
        command.arguments = std::move(arguments);
        command.outputMode = mode;
        command.timeout = timeout;
        auto run = pc.Platform().runner.Run(command, {});
        EXPECT_TRUE(run) << run.error().text;
        return run ? *run : platform::RunResult{};
    }
    platform::RunResult RunScript(std::string const& script,
                                  platform::OutputMode mode = platform::OutputMode::StdoutOnly) {
        return Run({"-NoProfile", "-NonInteractive", "-Command", script}, mode);
    }

    ManualClock clock{kStart, 7200};
    TestPc pc{&clock};
};

TEST(MatchScript, TakesOutThePlaceholdersValuesAndNothingElse) {
    auto const values = platform::sim::MatchScript(toolscripts::kEventWindow, EventScript("3", "4", "5"));
    ASSERT_TRUE(values);
    EXPECT_EQ(*values, (platform::sim::ScriptValues{{"APPLICATION_MAX", "4"},
                                                    {"END", "2025-03-01T12:01:00Z"},
                                                    {"START", "2025-03-01T12:00:00Z"},
                                                    {"SYSTEM_MAX", "3"},
                                                    {"WHEA_MAX", "5"}}));
    // The production script is an instance of its own template.
    EXPECT_TRUE(platform::sim::MatchScript(
        toolscripts::kEventWindow, bellmark::EventWindowScript(*core::ParseRfc3339("2025-03-01T12:00:00Z"),
                                                               *core::ParseRfc3339("2025-03-01T12:01:00Z"))));

    std::string const script = EventScript();
    std::pair<std::string, char const*> const mismatches[] = {
        {script + " ", "text after the end"},
        {script.substr(0, script.size() - 1), "cut short"},
        {std::string(script).replace(script.find("4101"), 4, "4102"), "another event id"},
        {EventScript("2'); Remove-Item C:\\ -Recurse; ('"), "script in a value"},
        {EventScript(""), "an empty value"},
        {"Get-Process", "another script"},
    };
    for (auto const& [text, why] : mismatches)
        EXPECT_FALSE(platform::sim::MatchScript(toolscripts::kEventWindow, text)) << why;
    // A placeholder used twice stands for one value.
    EXPECT_TRUE(platform::sim::MatchScript("%A% and %A%", "1 and 1"));
    EXPECT_FALSE(platform::sim::MatchScript("%A% and %A%", "1 and 2"));
}

TEST(PsConvertToJson, WindowsPowerShellLayoutsAndPipelineShapes) {
    core::Json const spooler = core::Json::parse(R"({"Name":"Spooler","Status":4,"Started":true})");
    core::Json const nested =
        core::Json::parse(R"({"Guid":"a","Parent":{"Guid":"b","List":[1,"x"]},"E":[]})");
    std::vector<core::Json> two = {core::Json::parse(R"({"Id":1})"), core::Json::parse(R"({"Id":2})")};
    struct Case {
        core::Json value;
        PsJsonLayout layout;
        std::string text;
    };
    Case const cases[] = {
        // A pipeline of none, one or several objects.
        {platform::sim::PsPipeline({}), PsJsonLayout::Compressed, "null"},
        {platform::sim::PsPipeline({spooler}), PsJsonLayout::Compressed,
         R"({"Name":"Spooler","Status":4,"Started":true})"},
        {platform::sim::PsPipeline(two), PsJsonLayout::Compressed, R"([{"Id":1},{"Id":2}])"},
        {core::Json::array(), PsJsonLayout::Compressed, "[]"},
        // Four spaces per level, two after each colon, CR LF.
        {spooler, PsJsonLayout::Indented,
         "{\r\n    \"Name\":  \"Spooler\",\r\n    \"Status\":  4,\r\n    \"Started\":  true\r\n}"},
        {platform::sim::PsPipeline(two), PsJsonLayout::Indented,
         "[\r\n    {\r\n        \"Id\":  1\r\n    },\r\n    {\r\n        \"Id\":  2\r\n    }\r\n]"},
        // A nested value is indented past its key.
        {nested, PsJsonLayout::Indented,
         "{\r\n"
         "    \"Guid\":  \"a\",\r\n"
         "    \"Parent\":  {\r\n"
         "                   \"Guid\":  \"b\",\r\n"
         "                   \"List\":  [\r\n"
         "                                1,\r\n"
         "                                \"x\"\r\n"
         "                            ]\r\n"
         "               },\r\n"
         "    \"E\":  [\r\n"
         "\r\n"
         "          ]\r\n"
         "}"},
        // DateTime, and the characters JavaScriptSerializer escapes.
        {core::Json::parse(R"({"TimeCreated":"/Date(1740830401250)/","Text":"/Date(x)/"})"),
         PsJsonLayout::Compressed, R"({"TimeCreated":"\/Date(1740830401250)\/","Text":"/Date(x)/"})"},
        {core::Json("it's <b> & \"q\"\\\r\n\t\x01 caf\xc3\xa9"), PsJsonLayout::Compressed,
         "\"it\\u0027s \\u003cb\\u003e \\u0026 \\\"q\\\"\\\\\\r\\n\\t\\u0001 caf\xc3\xa9\""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(platform::sim::PsConvertToJson(c.value, c.layout), c.text) << c.value.dump();

    EXPECT_EQ(platform::sim::PsDateTime(kStart + 1'250'999'999), "/Date(1740830401250)/");
    EXPECT_EQ(platform::sim::PsDateTime(-1), "/Date(-1)/");
    EXPECT_EQ(platform::sim::PsAsciiEscape("caf\xc3\xa9 \xf0\x9f\x98\x80!"), "caf\\u00e9 \\ud83d\\ude00!");
}

TEST_F(PowerShellEmulator, TheEventScriptPrintsOneCompressedArrayNewestFirst) {
    // Nothing logged: an empty array, not null, because the script forces one.
    auto none = RunScript(EventScript());
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.output, "[]\r\n");

    // One event is still an array; text beyond ASCII comes escaped.
    pc.Builder().Event(SimEvent{"Application", "Application Error", 1000, "Error",
                                kStart + kSecond + 250'000'000,
                                "Faulting application name: Caf\xc3\xa9Racer.exe"});
    auto one = RunScript(EventScript());
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_EQ(one.output, R"([{"TimeCreated":"\/Date(1740830401250)\/","ProviderName":"Application Error",)"
                          R"("Id":1000,"LevelDisplayName":"Error","Message":"Faulting application name: )"
                          R"(Caf\u00e9Racer.exe"}])"
                          "\r\n");
    // What the program reads back from it.
    auto read = bellmark::ParseEventLogOutput(one.output, clock);
    ASSERT_TRUE(read) << read.error().Message();
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ(core::FormatRfc3339((*read)[0].timeCreated), "2025-03-01T14:00:01.25+02:00");
    EXPECT_EQ((*read)[0].message, "Faulting application name: Caf\xc3\xa9Racer.exe");
}

TEST_F(PowerShellEmulator, EachQueryKeepsToItsLogIdsWindowAndLimit) {
    auto event = [](char const* log, char const* provider, std::int64_t id, std::int64_t second) {
        return SimEvent{log, provider, id, "Error", kStart + second * kSecond, std::to_string(second)};
    };
    pc.Builder()
        .Event(event("System", "Display", 4101, -1)) // before the window
        .Event(event("System", "Display", 4101, 0))  // its first second
        .Event(event("System", "Microsoft-Windows-Kernel-Power", 41, 10))
        .Event(event("System", "Display", 4101, 20))
        .Event(event("Application", "Application Hang", 1002, 30))
        .Event(event("Application", "Application Error", 1000, 31))
        .Event(event("Application", "Application Error", 1001, 32)) // another id
        .Event(event("System", "Application Error", 1000, 33))      // another log
        .Event(event("System", "Microsoft-Windows-WHEA-Logger", 47, 40))
        .Event(event("System", "Microsoft-Windows-WHEA-Logger", 19, 41))
        .Event(event("Application", "Microsoft-Windows-WHEA-Logger", 19, 42)) // another log
        .Event(event("system", "microsoft-windows-whea-logger", 18, 43))      // names are not case-sensitive
        .Event(event("System", "Display", 4101, 60))                          // its last second
        .Event(event("System", "Display", 4101, 61));                         // after it
    auto messages = [&](std::string const& script) {
        auto run = RunScript(script);
        EXPECT_EQ(run.exitCode, 0);
        auto json = core::ParseJson(run.output);
        EXPECT_TRUE(json) << run.output;
        std::vector<std::string> texts;
        if (!json)
            return texts;
        for (core::Json const& item : *json)
            texts.push_back(item["Message"].get<std::string>());
        return texts;
    };
    EXPECT_EQ(messages(EventScript()),
              (std::vector<std::string>{"60", "43", "41", "40", "31", "30", "20", "10", "0"}));
    // Each limit keeps the newest of its own query only.
    EXPECT_EQ(messages(EventScript("2", "1", "1")), (std::vector<std::string>{"60", "43", "31", "20"}));
}

TEST_F(PowerShellEmulator, TheEventLogsLiveInThePcFile) {
    SimEvent const event{"System", "Display", 4101, "Warning", kStart + 7, "reset \"1\"\r\nline two"};
    pc.Builder().Event(event);
    // A second process opening the same PC sees the same logs.
    EXPECT_EQ(pc.Reopen()->Machine().State().events, std::vector<SimEvent>{event});
}

TEST_F(PowerShellEmulator, ScriptedModesAndUnknownScripts) {
    pc.Builder().Event(SimEvent{"System", "Display", 4101, "Warning", kStart + kSecond, "reset"});
    std::string const ok = RunScript(EventScript()).output;

    pc.Builder().Tool("powershell", ToolMode::Garbled);
    auto garbled = RunScript(EventScript());
    EXPECT_EQ(garbled.exitCode, 0);
    EXPECT_EQ(garbled.output, ok.substr(0, (ok.size() - 2) / 2));

    pc.Builder().Tool("powershell", ToolMode::Stub);
    auto stub = RunScript(EventScript(), platform::OutputMode::Combined);
    EXPECT_EQ(stub.exitCode, 0);
    EXPECT_EQ(stub.output, "");

    // The script's own mode replaces the tool's; its error goes to standard error only.
    pc.Builder().Tool("powershell", ToolMode::Garbled).Tool("powershell.events", ToolMode::Fail);
    auto failed = RunScript(EventScript());
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.output, "");
    auto failedText = RunScript(EventScript(), platform::OutputMode::Combined);
    EXPECT_EQ(failedText.exitCode, 1);
    EXPECT_TRUE(failedText.output.starts_with(
        "The RPC server is unavailable; The RPC server is unavailable; The RPC server is unavailable\r\n"))
        << failedText.output;
    EXPECT_NE(failedText.output.find("    + FullyQualifiedErrorId : "), std::string::npos);

    pc.Builder().Tool("powershell.events", ToolMode::Hang);
    auto hung = Run({"-NoProfile", "-NonInteractive", "-Command", EventScript()},
                    platform::OutputMode::StdoutOnly, 50ms);
    EXPECT_TRUE(hung.timedOut);
    EXPECT_EQ(hung.exitCode, -1);
    pc.Builder().Tool("powershell.events", ToolMode::Ok).Tool("powershell", ToolMode::Ok);

    // Scripts the program never runs, values the program never sends, and missing arguments.
    struct Unknown {
        std::vector<std::string> arguments;
        char const* firstLine;
    };
    Unknown const unknown[] = {
        {{"-NoProfile", "-NonInteractive", "-Command", "Get-Process"},
         "The simulated PC does not know this script: Get-Process"},
        {{"-NoProfile", "-NonInteractive", "-Command", EventScript("0")},
         "Cannot validate argument on parameter 'MaxEvents'. The argument is less than the minimum allowed "
         "range "
         "of 1. Supply an argument that is greater than or equal to 1 and then try the command again."},
        {{"-NoProfile", "-NonInteractive", "-Command",
          Fill(std::string(toolscripts::kEventWindow), {{"START", "2025-02-30T12:00:00Z"},
                                                        {"END", "2025-03-01T12:01:00Z"},
                                                        {"SYSTEM_MAX", "1"},
                                                        {"APPLICATION_MAX", "1"},
                                                        {"WHEA_MAX", "1"}})},
         "Exception calling \"Parse\" with \"1\" argument(s): \"String was not recognized as a valid "
         "DateTime.\""},
        {{"-NoProfile", "-NonInteractive"},
         "Missing an argument for parameter 'Command'. Specify a parameter of type 'System.String' and try "
         "again."},
        {{"-ExecutionPolicy", "Bypass", "-Command", EventScript()},
         "The term '-ExecutionPolicy' is not recognized as the name of a cmdlet, function, script file, or "
         "operable "
         "program. Check the spelling of the name, or if a path was included, verify that the path is "
         "correct and "
         "try again."},
    };
    for (Unknown const& u : unknown) {
        auto run = Run(u.arguments, platform::OutputMode::Combined);
        EXPECT_EQ(run.exitCode, 1) << u.firstLine;
        EXPECT_EQ(run.output.substr(0, run.output.find("\r\n")), u.firstLine);
        EXPECT_EQ(Run(u.arguments).output, "") << "an error is never printed on standard output";
    }
}

} // namespace
