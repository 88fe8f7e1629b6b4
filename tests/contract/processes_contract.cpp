// Process snapshots and identity: a change is made only to the process that was listed, never to whatever
// holds its id now.
#include "contract/contract_test.h"

#include <algorithm>

namespace contract {

TEST_P(ProcessesContract, TheRunningProgramDescribesItself) {
    auto& processes = pc.processes;
    std::uint32_t const self = pc.environment.CurrentPid();
    auto snapshot = processes.Snapshot();
    ASSERT_TRUE(snapshot) << snapshot.error().text;
    auto const found = std::find_if(snapshot->begin(), snapshot->end(),
                                    [&](platform::ProcessEntry const& entry) { return entry.pid == self; });
    ASSERT_NE(found, snapshot->end());

    auto details = processes.Details(self);
    ASSERT_TRUE(details) << details.error().text;
    EXPECT_EQ(details->identity.pid, self);
    EXPECT_GT(details->identity.creationTime, 0u);
    EXPECT_TRUE(core::winpath::EqualFold(details->imagePath, *pc.environment.ExecutablePath()))
        << details->imagePath;
    EXPECT_TRUE(core::winpath::EqualFold(found->exeName, core::winpath::Base(details->imagePath)))
        << found->exeName;
    EXPECT_EQ(details->sessionId, *processes.SessionOf(self));
    EXPECT_EQ(details->sessionId, processes.CurrentSessionId());
    EXPECT_EQ(details->userSid, processes.CurrentUserSid());
    EXPECT_TRUE(details->userSid.starts_with("S-1-")) << details->userSid;
    EXPECT_GT(details->workingSetBytes, 0u);
    auto workingSet = processes.WorkingSet(details->identity);
    ASSERT_TRUE(workingSet);
    EXPECT_GT(*workingSet, 0u);
}

TEST_P(ProcessesContract, ChangesCheckTheIdentityFirst) {
    auto& processes = pc.processes;
    auto details = processes.Details(pc.environment.CurrentPid());
    ASSERT_TRUE(details);
    platform::ProcessIdentity const self = details->identity;

    // Same id, another creation time: a reused id, which must never be acted on.
    platform::ProcessIdentity const stale{self.pid, self.creationTime + 1};
    for (auto const& result : {processes.SetPriorityClass(stale, platform::kPriorityAboveNormal),
                               processes.EmptyWorkingSet(stale), processes.Terminate(stale, 1)}) {
        ASSERT_FALSE(result);
        EXPECT_TRUE(platform::IsMissing(result.error())) << result.error().code;
    }

    ASSERT_TRUE(processes.SetPriorityClass(self, platform::kPriorityAboveNormal));
    EXPECT_EQ(processes.Details(self.pid)->priorityClass, platform::kPriorityAboveNormal);
    ASSERT_TRUE(processes.SetPriorityClass(self, platform::kPriorityNormal));
    EXPECT_EQ(processes.Details(self.pid)->priorityClass, platform::kPriorityNormal);
    EXPECT_TRUE(processes.EmptyWorkingSet(self));
}

TEST_P(ProcessesContract, AGoneProcessIsMissing) {
    // Process ids are multiples of four on Windows; this one is far above anything handed out.
    auto details = pc.processes.Details(0x7FFFFFF0);
    ASSERT_FALSE(details);
    EXPECT_TRUE(platform::IsMissing(details.error())) << details.error().code;
}

} // namespace contract
