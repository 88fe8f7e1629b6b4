// The simulated process table: Windows' access rules, identity checks, and persistence in the PC.
#include "support/printers.h"
#include "support/test_pc.h"

#include <gtest/gtest.h>

namespace {

using platform::ProcessIdentity;

std::uint32_t CodeOf(platform::Result<void> const& result) {
    return result ? 0 : result.error().code;
}

class SimProcesses : public ::testing::Test {
protected:
    SimProcesses() {
        platform::sim::SimProcess game;
        game.imagePath = R"(C:\Games\Orbit\orbit.exe)";
        game.workingSetBytes = 3ull << 30;
        game.foreground = true;
        gamePid = pc.Builder().Process(game);

        platform::sim::SimProcess service;
        service.imagePath = R"(C:\Program Files\Vendor\updater.exe)";
        service.userSid = "S-1-5-18";
        service.sessionId = 0;
        servicePid = pc.Builder().Process(service);
    }

    ProcessIdentity Identity(std::uint32_t pid) {
        return pc.Sim().Machine().Read([pid](platform::sim::PcState const& state) {
            for (auto const& process : state.processes) {
                if (process.pid == pid)
                    return ProcessIdentity{pid, process.creationTime};
            }
            return ProcessIdentity{};
        });
    }

    TestPc pc;
    platform::IProcessApi& processes = pc.Platform().processes;
    std::uint32_t gamePid = 0;
    std::uint32_t servicePid = 0;
};

TEST_F(SimProcesses, AccessFollowsOwnershipProtectionAndElevation) {
    EXPECT_EQ(processes.ForegroundPid(), gamePid);
    auto game = processes.Details(gamePid);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->userSid, processes.CurrentUserSid());
    EXPECT_EQ(game->imagePath, R"(C:\Games\Orbit\orbit.exe)");

    // Another user's process and the protected System process refuse a non-elevated caller.
    EXPECT_EQ(processes.Details(servicePid).error().code, platform::kErrorAccessDenied);
    EXPECT_EQ(processes.Details(4).error().code, platform::kErrorAccessDenied);
    EXPECT_EQ(CodeOf(processes.Terminate(Identity(servicePid), 1)), platform::kErrorAccessDenied);
    // Its session is still readable, as ProcessIdToSessionId allows.
    EXPECT_EQ(*processes.SessionOf(servicePid), 0u);

    pc.Builder().Elevated(true);
    EXPECT_TRUE(processes.Details(servicePid));
    EXPECT_EQ(processes.Details(4).error().code, platform::kErrorAccessDenied);
    EXPECT_TRUE(processes.Terminate(Identity(servicePid), 1));
    EXPECT_EQ(processes.Details(servicePid).error().code, platform::kErrorFileNotFound);
}

TEST_F(SimProcesses, ChangesLandOnlyOnTheListedProcessAndPersist) {
    ProcessIdentity const game = Identity(gamePid);
    ASSERT_TRUE(processes.EmptyWorkingSet(game));
    EXPECT_EQ(*processes.WorkingSet(game), platform::sim::kTrimmedWorkingSetBytes);
    // Realtime needs a privilege a normal user lacks: Windows quietly gives "high".
    ASSERT_TRUE(processes.SetPriorityClass(game, 0x100));
    EXPECT_EQ(processes.Details(gamePid)->priorityClass, platform::kPriorityHigh);
    EXPECT_EQ(CodeOf(processes.SetPriorityClass(game, 0x12345)), platform::kErrorInvalidParameter);

    auto other = pc.Reopen();
    EXPECT_EQ(other->Processes().Details(gamePid)->priorityClass, platform::kPriorityHigh);

    ASSERT_TRUE(processes.Terminate(game, 0));
    // The id is now free: a process that reuses it is a different process.
    platform::sim::SimProcess reused;
    reused.pid = gamePid;
    reused.imagePath = R"(C:\Windows\notepad.exe)";
    reused.creationTime = game.creationTime + 10'000'000;
    pc.Builder().Process(reused);
    EXPECT_EQ(CodeOf(processes.Terminate(game, 0)), platform::kErrorFileNotFound);
    EXPECT_EQ(processes.Details(gamePid)->imagePath, R"(C:\Windows\notepad.exe)");
}

} // namespace
