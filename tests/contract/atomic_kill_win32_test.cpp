// A writer process killed at any moment leaves the complete old file or the complete new one. The writer is
// a separate program, stopped by the runner's kill at random points of its writes.
#include "contract/contract_test.h"
#include "localstore/atomic.h"
#include "support/atomic_payload.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

namespace contract {

TEST_P(AtomicFileContract, AWriterKilledAtAnyPointLeavesAWholeFile) {
    std::string const target = At("history.json");
    ASSERT_TRUE(localstore::WriteJSON(pc.files, pc.crypto, target, testsupport::AtomicPayload(0)));

    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> delayMicroseconds(0, 20000);
    for (int round = 1; round <= 15; ++round) {
        std::stop_source stop;
        std::mutex mutex;
        std::condition_variable written;
        bool firstWritten = false;
        int const delay = delayMicroseconds(random);
        // The writer says "written" once its first version is complete, so every round interrupts a later
        // write rather than the start-up; the delay spreads the kill over different points of those writes.
        std::jthread killer([&] {
            std::unique_lock lock(mutex);
            written.wait(lock, [&] { return firstWritten; });
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            stop.request_stop();
        });
        platform::Command command;
        command.program = backend->TestTool("kelmira-atomic-writer");
        command.arguments = {target, std::to_string(std::int64_t{round} * 100000)};
        command.onOutput = [&](std::string_view) {
            std::lock_guard lock(mutex);
            firstWritten = true;
            written.notify_all();
        };
        auto run = pc.runner.Run(command, stop.get_token());
        ASSERT_TRUE(run) << run.error().text;
        {
            // A writer that ended without a word must not leave the killer waiting.
            std::lock_guard lock(mutex);
            firstWritten = true;
            written.notify_all();
        }
        killer.join();
        ASSERT_TRUE(run->cancelled) << run->output;

        auto text = pc.files.ReadFile(target);
        ASSERT_TRUE(text) << "round " << round;
        auto const version = testsupport::CompletePayloadVersion(*text);
        ASSERT_TRUE(version) << "round " << round << ": the file is not one whole version";
        EXPECT_EQ(*version / 100000, round) << "round " << round;
    }
}

} // namespace contract
