// Starting tools: arguments arrive intact without a shell, output is collected and streamed, and a tool
// that hangs is killed with its children at its time-out or on a stop request.
#include "contract/contract_test.h"
#include "sysproc/cmd.h"

#include <chrono>
#include <thread>

namespace contract {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> BracketedLines(std::string const& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
            lines.push_back(line.substr(1, line.size() - 2));
        start = end + 1;
    }
    return lines;
}

// Reads the "pid <n>" lines that kelmira-sleep --pids prints and checks that none of those processes is
// still there: the tool and the copy it started were killed together.
void ExpectAllGone(platform::IProcessApi& processes, std::string const& output, std::size_t expected) {
    std::vector<std::uint32_t> pids;
    std::size_t at = 0;
    while ((at = output.find("pid ", at)) != std::string::npos) {
        at += 4;
        pids.push_back(static_cast<std::uint32_t>(std::stoul(output.substr(at))));
    }
    EXPECT_EQ(pids.size(), expected) << output;
    for (std::uint32_t const pid : pids) {
        auto details = processes.Details(pid);
        EXPECT_TRUE(!details && platform::IsMissing(details.error())) << "pid " << pid << " is still running";
    }
}

} // namespace

TEST_P(RunnerContract, ArgumentsArriveIntactWithoutAShell) {
    std::vector<std::string> const arguments = {
        "plain",  "with space", R"(say "hi")",       "a&b|c", R"(trailing\)", R"(C:\Program Files\x\)", "",
        "%PATH%", "^caret",     "\xc3\xa9t\xc3\xa9",
    };
    std::string streamed;
    auto command = sysproc::HiddenCmd(pc.runner, backend->TestTool("kelmira-echo-args"), arguments);
    command.OnOutput([&](std::string_view chunk) { streamed += chunk; });
    auto run = command.Run();
    ASSERT_TRUE(run) << run.error().Message();
    EXPECT_EQ(run->exitCode, 0);
    EXPECT_EQ(BracketedLines(run->output), arguments) << run->output;
    EXPECT_EQ(streamed, run->output);
}

TEST_P(RunnerContract, AHungToolIsKilledAtItsTimeOut) {
    std::string const tool = backend->TestTool("kelmira-sleep");
    auto run = sysproc::HiddenCmdContext(pc.runner, {}, 300ms, tool, {}).Run();
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().Message(), "kelmira-sleep.exe timed out after 300 ms and was stopped");

    // With --pids the tool and the copy it started print their ids, so the test can look for exactly those
    // (other tests may run the same tool at the same time). The longer time-out lets both start and print
    // even on a loaded machine.
    platform::Command command;
    command.program = tool;
    command.arguments = {"--pids"};
    command.timeout = 2000ms;
    auto raw = pc.runner.Run(command, {});
    ASSERT_TRUE(raw) << raw.error().text;
    EXPECT_TRUE(raw->timedOut);
    EXPECT_FALSE(raw->cancelled);
    EXPECT_EQ(raw->exitCode, -1);
    ExpectAllGone(pc.processes, raw->output, 2);
}

TEST_P(RunnerContract, AStopOfTheStartedProcessOnlyLeavesWhatItStarted) {
    // A package manager's time-out must not end the installer it started: only the tool itself goes.
    platform::Command command;
    command.program = backend->TestTool("kelmira-sleep");
    command.arguments = {"--pids"};
    command.timeout = 2000ms;
    command.stopScope = platform::StopScope::StartedProcessOnly;
    auto raw = pc.runner.Run(command, {});
    ASSERT_TRUE(raw) << raw.error().text;
    EXPECT_TRUE(raw->timedOut);
    EXPECT_EQ(raw->exitCode, -1);
    std::vector<std::uint32_t> pids;
    for (std::size_t at = 0; (at = raw->output.find("pid ", at)) != std::string::npos;) {
        at += 4;
        pids.push_back(static_cast<std::uint32_t>(std::stoul(raw->output.substr(at))));
    }
    ASSERT_EQ(pids.size(), 2u) << raw->output;
    auto tool = pc.processes.Details(pids[0]);
    EXPECT_TRUE(!tool && platform::IsMissing(tool.error())) << "the tool is still running";
    auto child = pc.processes.Details(pids[1]);
    ASSERT_TRUE(child) << "the child was ended with the tool";
    EXPECT_TRUE(pc.processes.Terminate(child->identity, 1));
}

TEST_P(RunnerContract, AStopRequestKillsTheToolAndItsChildren) {
    // The stop comes once both copies have said they run, from the output callback's thread.
    std::stop_source stop;
    std::string seen;
    platform::Command command;
    command.program = backend->TestTool("kelmira-sleep");
    command.arguments = {"--pids"};
    command.onOutput = [&](std::string_view chunk) {
        seen += chunk;
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = seen.find("pid ", at)) != std::string::npos; at += 4)
            ++lines;
        if (lines == 2 && seen.ends_with('\n'))
            stop.request_stop();
    };
    auto raw = pc.runner.Run(command, stop.get_token());
    ASSERT_TRUE(raw) << raw.error().text;
    EXPECT_TRUE(raw->cancelled);
    EXPECT_EQ(raw->exitCode, -1);
    ExpectAllGone(pc.processes, raw->output, 2);

    // A stop requested before the start runs nothing and says so.
    std::stop_source already;
    already.request_stop();
    auto refused = sysproc::HiddenCmdContext(pc.runner, already.get_token(), 0ms, command.program, {}).Run();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Message(), "kelmira-sleep.exe was cancelled");
}

TEST_P(RunnerContract, ProgramsAreStartedOnlyByAbsolutePath) {
    auto missing =
        sysproc::HiddenCmd(pc.runner, pc.environment.SystemDirectory() + R"(\kelmira-no-such-tool.exe)", {})
            .Run();
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().Message().starts_with("start kelmira-no-such-tool.exe: "))
        << missing.error().Message();

    platform::Command bare;
    bare.program = "kelmira-echo-args.exe";
    auto refused = pc.runner.Run(bare, {});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(platform::IsMissing(refused.error())) << refused.error().code;
}

} // namespace contract
