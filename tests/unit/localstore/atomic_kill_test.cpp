// A writer killed at any moment leaves the complete old file or the complete new one. The writer is a
// forked copy of this test process working on the same simulated PC, killed with SIGKILL at random points.
#include "localstore/atomic.h"
#include "support/atomic_payload.h"
#include "support/forked_child.h"
#include "support/test_pc.h"

#include <chrono>
#include <random>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

constexpr char kTarget[] = R"(C:\Users\Ann\AppData\Local\Kelmira\history.json)";

// Writes versions from `firstVersion` on until killed; tells the parent through `ready` once the first one
// is complete, so every round interrupts a later write rather than the start-up.
[[noreturn]] void WriteForever(TestPc const& pc, std::int64_t firstVersion, int ready) {
    auto sim = pc.Reopen();
    auto& platform = sim->Platform();
    for (std::int64_t version = firstVersion;; ++version) {
        (void)localstore::WriteJSON(platform.files, platform.crypto, kTarget,
                                    testsupport::AtomicPayload(version));
        if (version == firstVersion) {
            char const done = 1;
            (void)!write(ready, &done, 1);
        }
    }
}

} // namespace

TEST(WriteJSON, AWriterKilledAtAnyPointLeavesAWholeFile) {
    TestPc pc;
    auto& platform = pc.Platform();
    ASSERT_TRUE(
        localstore::WriteJSON(platform.files, platform.crypto, kTarget, testsupport::AtomicPayload(0)));

    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> delayMicroseconds(0, 5000);
    for (int round = 1; round <= 40; ++round) {
        pid_t const child = testsupport::ForkWhenReady(
            [&](int ready) { WriteForever(pc, std::int64_t{round} * 100000, ready); });
        ASSERT_NE(child, -1);
        // The delay only spreads the kill over different points of later writes; any point must be safe.
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ASSERT_TRUE(testsupport::KillChild(child)) << "round " << round;

        auto text = pc.Reopen()->Platform().files.ReadFile(kTarget);
        ASSERT_TRUE(text) << "round " << round;
        auto const version = testsupport::CompletePayloadVersion(*text);
        ASSERT_TRUE(version) << "round " << round << ": the file is not one whole version";
        EXPECT_EQ(*version / 100000, round) << "round " << round;
    }
}
