// The action history on a small simulated PC: bounded, newest first, never replacing a file it cannot read.
#include "core/codec.h"
#include "core/time.h"
#include "history/kinds.h"
#include "history/ledger.h"
#include "platform/sim/clock.h"
#include "support/test_pc.h"

#include <set>
#include <thread>

#include <gtest/gtest.h>

namespace {

constexpr char kFile[] = R"(C:\Users\Ann\AppData\Local\Kelmira\history.json)";

class LedgerTest : public ::testing::Test {
protected:
    std::unique_ptr<history::Ledger> Open() {
        auto& p = pc.Platform();
        auto ledger = history::Ledger::Open(p.files, p.crypto, p.clock, p.environment);
        EXPECT_TRUE(ledger) << (ledger ? "" : ledger.error().Message());
        return ledger ? std::move(*ledger) : nullptr;
    }
    models::ActionHistoryEntry Entry(std::string id) {
        return history::NewEntry(history::kinds::StartupToggle, std::move(id), "Disabled Contoso Updater");
    }
    std::string FileText() { return *pc.Platform().files.ReadFile(kFile); }

    // 2025-03-01T12:00:00Z, shown with a +02:00 offset.
    platform::sim::ManualClock clock{platform::sim::ManualClock::kDefaultStart, 7200};
    TestPc pc{&clock};
};

TEST_F(LedgerTest, RecordsNewestFirstWithTheTimeOfRecording) {
    auto ledger = Open();
    auto empty = ledger->List();
    ASSERT_TRUE(empty);
    ASSERT_TRUE(empty->has_value());
    EXPECT_TRUE((*empty)->empty());

    auto first = Entry("startup_1");
    first.timestamp = *core::ParseRfc3339("1999-12-31T23:59:59Z"); // ignored: the ledger stamps it
    ASSERT_TRUE(ledger->Record(first));
    clock.Advance(std::chrono::seconds(5));
    ASSERT_TRUE(ledger->Record(Entry("startup_2")));

    auto listed = ledger->List();
    ASSERT_TRUE(listed);
    ASSERT_EQ((*listed)->size(), 2u);
    EXPECT_EQ((**listed)[0].id, "startup_2");
    EXPECT_EQ(core::FormatRfc3339((**listed)[0].timestamp), "2025-03-01T14:00:05+02:00");
    EXPECT_EQ(core::FormatRfc3339((**listed)[1].timestamp), "2025-03-01T14:00:00+02:00");
    // The file is the same list, two-space indented, without a batchId key for an entry without a batch.
    EXPECT_EQ(FileText().substr(0, 45), "[\n  {\n    \"id\": \"startup_2\",\n    \"timestamp\":");
    EXPECT_EQ(FileText().find("batchId"), std::string::npos);
}

TEST_F(LedgerTest, KeepsTheNewestFiveHundred) {
    auto ledger = Open();
    for (int i = 1; i <= 501; ++i)
        ASSERT_TRUE(ledger->Record(Entry("startup_" + std::to_string(i))));
    auto listed = ledger->List();
    ASSERT_TRUE(listed);
    ASSERT_EQ((*listed)->size(), 500u);
    EXPECT_EQ((**listed).front().id, "startup_501");
    EXPECT_EQ((**listed).back().id, "startup_2");
}

TEST_F(LedgerTest, AnUnreadableFileIsReportedAndNeverReplaced) {
    auto ledger = Open();
    ASSERT_TRUE(ledger->Record(Entry("startup_1")));
    std::string const whole = FileText();
    // A file cut off in the middle (a crash of an older version, a full disk), and other shapes.
    for (std::string const& damaged : {whole.substr(0, whole.size() / 2), std::string("{\"id\":1}"),
                                       std::string("[{\"id\": 5}]"), std::string("garbage")}) {
        pc.Builder().TextFile(kFile, damaged);
        auto listed = ledger->List();
        ASSERT_FALSE(listed) << damaged;
        EXPECT_TRUE(
            listed.error().Message().starts_with("history file is invalid; existing data was not replaced: "))
            << listed.error().Message();
        auto recorded = ledger->Record(Entry("startup_2"));
        ASSERT_FALSE(recorded);
        EXPECT_EQ(recorded.error().Message(), listed.error().Message());
        EXPECT_EQ(FileText(), damaged);
    }
    // A file holding null is a list never made, not an error.
    pc.Builder().TextFile(kFile, "null");
    auto listed = ledger->List();
    ASSERT_TRUE(listed);
    EXPECT_FALSE(listed->has_value());
}

TEST_F(LedgerTest, ConcurrentRecordsLoseNothing) {
    auto ledger = Open();
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 50; ++t)
            threads.emplace_back(
                [&, t] { EXPECT_TRUE(ledger->Record(Entry("startup_" + std::to_string(t)))); });
    }
    auto listed = ledger->List();
    ASSERT_TRUE(listed);
    std::set<std::string> ids;
    for (auto const& entry : **listed)
        ids.insert(entry.id);
    EXPECT_EQ(ids.size(), 50u);
    // And the file on disk is one valid list holding all of them.
    auto reread = core::ParseJson(FileText());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->size(), 50u);
}

TEST(HistoryKinds, EntriesTakeTheirFlagsFromTheirKind) {
    auto const cleanupKept = history::NewEntry(history::kinds::Cleanup, "action_1", "Cleaned 3 files");
    auto const cleanupQuarantined =
        history::NewEntry(history::kinds::Cleanup, "action_2", "Cleaned 3 files", "", true, "batch_7");
    auto const restore = history::NewEntry(history::kinds::QuarantineRestore, "restore_1", "Restored");
    EXPECT_EQ(cleanupKept.actionType, "CLEANUP");
    EXPECT_FALSE(cleanupKept.canRollback);
    EXPECT_TRUE(cleanupQuarantined.canRollback);
    EXPECT_EQ(cleanupQuarantined.batchId, "batch_7");
    EXPECT_TRUE(restore.rolledBack);
    EXPECT_FALSE(restore.canRollback);

    platform::sim::ManualClock clock;
    std::string const id = history::NewId(history::kinds::EmptyDirRemove, clock);
    EXPECT_TRUE(id.starts_with("empty_dir_")) << id;
    EXPECT_NE(history::NewId(history::kinds::EmptyDirRemove, clock), id);
}

} // namespace
