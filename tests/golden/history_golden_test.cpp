// The action history: entries, and the history file as a list of them.
#include "golden.h"
#include "models/history.h"

#include <vector>

#include <gtest/gtest.h>

using golden::At;
using golden::ExpectGolden;

TEST(HistoryGolden, AnEntryWithoutABatchHasNoBatchKey) {
    models::ActionHistoryEntry entry;
    entry.id = "recycle_1740834309123456789";
    entry.timestamp = At("2025-03-01T15:05:09.123456789+02:00");
    entry.actionType = "RECYCLE_BIN_EMPTY";
    entry.summary = "Emptied the Recycle Bin (1.5 MB).";
    ExpectGolden(entry, R"({
        "id": "recycle_1740834309123456789",
        "timestamp": "2025-03-01T15:05:09.123456789+02:00",
        "actionType": "RECYCLE_BIN_EMPTY",
        "summary": "Emptied the Recycle Bin (1.5 MB).",
        "details": "",
        "canRollback": false,
        "rolledBack": false
    })");

    entry.id = "action_1740834309123456790";
    entry.actionType = "CLEANUP";
    entry.details = "12 files deleted, 1 quarantined.";
    entry.canRollback = true;
    entry.batchId = "batch_1740834309123456791";
    ExpectGolden(entry, R"({
        "id": "action_1740834309123456790", "timestamp": "2025-03-01T15:05:09.123456789+02:00",
        "actionType": "CLEANUP", "summary": "Emptied the Recycle Bin (1.5 MB).",
        "details": "12 files deleted, 1 quarantined.", "canRollback": true, "rolledBack": false,
        "batchId": "batch_1740834309123456791"
    })");
}

TEST(HistoryGolden, AHistoryFileReadAndWrittenBackIsTheSameText) {
    // As the data folder stores it: two-space indents, times in the offsets they were recorded in (winter
    // and summer in Kyiv, UTC, a half-hour zone), fractions of every length.
    std::string const file = R"([
  {
    "id": "recycle_1735689600000000000",
    "timestamp": "2025-01-01T02:00:00+02:00",
    "actionType": "RECYCLE_BIN_EMPTY",
    "summary": "Emptied the Recycle Bin.",
    "details": "",
    "canRollback": false,
    "rolledBack": false
  },
  {
    "id": "action_1751875200100000000",
    "timestamp": "2025-07-07T11:00:00.1+03:00",
    "actionType": "CLEANUP",
    "summary": "Cleaned 3 rules.",
    "details": "",
    "canRollback": true,
    "rolledBack": false,
    "batchId": "batch_1751875200100000001"
  },
  {
    "id": "restore_1751875200987654321",
    "timestamp": "2025-07-07T08:00:00.987654321Z",
    "actionType": "QUARANTINE_RESTORE",
    "summary": "Restored 1 file.",
    "details": "C:\\Temp\\a.tmp",
    "canRollback": false,
    "rolledBack": true,
    "batchId": "batch_1751875200100000001"
  },
  {
    "id": "startup_1751875200000001000",
    "timestamp": "2025-07-07T13:30:00.000001-05:30",
    "actionType": "STARTUP_DISABLE",
    "summary": "Disabled OneDrive at sign-in.",
    "details": "",
    "canRollback": true,
    "rolledBack": false
  }
])";
    auto parsed = core::ParseJson(file);
    ASSERT_TRUE(parsed) << parsed.error().Message();
    auto entries = core::JsonCodec<std::vector<models::ActionHistoryEntry>>::Decode(*parsed);
    ASSERT_TRUE(entries) << entries.error().Message();
    ASSERT_EQ(entries->size(), 4u);
    EXPECT_EQ((*entries)[3].timestamp.OffsetSeconds(), -19800);
    EXPECT_EQ(core::DumpJson(core::JsonCodec<std::vector<models::ActionHistoryEntry>>::Encode(*entries), 2),
              file);
}
