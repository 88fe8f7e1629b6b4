// The recycle bin: its size and items, emptying with one history entry, and "nothing to empty" codes that
// count as success only when the bin is empty afterwards.
#include "cleaner/recycle_bin.h"
#include "platform/sim/builder.h"
#include "unit/cleaner/cleaner_fixture.h"

namespace {

TEST_F(CleanerTest, EmptyingTheBinRecordsWhatItHeldAndReturnsItEmpty) {
    seed.RecycledFile(R"(C:\Users\Ann\Documents\old.docx)", 1024 * 1024);
    seed.RecycledFile(R"(C:\Users\Ann\Pictures\a.png)", 512 * 1024);
    seed.RecycledFolder(R"(C:\Users\Ann\Downloads\setup)", 2, 256 * 1024);

    auto info = engine->GetRecycleBinInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (models::RecycleBinInfo{2 * 1024 * 1024, "2.0 MB", 3}));

    auto emptied = engine->EmptyRecycleBin();
    ASSERT_TRUE(emptied) << emptied.error().Message();
    EXPECT_EQ(*emptied, (models::RecycleBinInfo{0, "0 B", 0}));
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].summary, "Emptied Recycle Bin (2.0 MB, 3 items)");
    EXPECT_EQ(recorded[0].details, "Windows Recycle Bin emptied across all volumes");

    // Already empty: success, nothing recorded.
    ASSERT_TRUE(engine->EmptyRecycleBin());
    EXPECT_EQ(recorded.size(), 1u);
}

TEST_F(CleanerTest, AFailureCodeIsSuccessOnlyWhenTheBinIsInFactEmpty) {
    // No bin folder at all: the shell's "file not found" answer, and nothing is left.
    EXPECT_TRUE(cleaner::EmptyRecycleBin(pc.Platform().recycleBin));

    // An item that cannot be deleted: E_FAIL with the item still there is a failure.
    std::string const stuck = seed.RecycledFile(R"(C:\Users\Ann\stuck.bin)", 100);
    pc.Builder().Attributes(stuck, platform::kAttrReadOnly);
    seed.RecycledFile(R"(C:\Users\Ann\free.bin)", 50);
    auto emptied = engine->EmptyRecycleBin();
    ASSERT_FALSE(emptied);
    EXPECT_EQ(emptied.error().Message(), "SHEmptyRecycleBin failed with code 0x80004005");
    EXPECT_TRUE(recorded.empty());
    auto left = engine->GetRecycleBinInfo();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->numItems, 1);
}

TEST_F(CleanerTest, QuickCleanCountsTheBinAndRecordsOnlyWhenSomethingWasCleaned) {
    auto nothing = engine->QuickClean({"recycle_bin"});
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->filesDeleted, 0);
    EXPECT_TRUE(recorded.empty());

    seed.RecycledFile(R"(C:\Users\Ann\old.txt)", 3000);
    seed.UserTempFile("a.tmp", 10);
    auto cleaned = engine->QuickClean({"recycle_bin", "USER_TEMP", "system_logs"});
    ASSERT_TRUE(cleaned);
    EXPECT_EQ(cleaned->reclaimedBytes, 3000);
    EXPECT_EQ(cleaned->filesDeleted, 1);
    EXPECT_EQ(cleaned->filesQuarantined, 1);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].summary, "1-Click Cleaned 2 files (2.9 KB reclaimed, 10 B quarantined)");
    EXPECT_EQ(recorded[0].details, "1-Click Quick Clean across 3 categories");
}

} // namespace
