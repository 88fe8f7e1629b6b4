// What the cleanup relies on from each backend: removing a tree never follows a junction, quarantine
// stores and restores through renames that never replace, and the recycle bin answers the shell's codes.
#include "cleaner/quarantine.h"
#include "cleaner/recycle_bin.h"
#include "cleaner/tree.h"
#include "contract/contract_test.h"

namespace contract {
namespace {

void WriteText(platform::IFileSystem& files, std::string const& path, std::string const& text) {
    ASSERT_TRUE(files.CreateDirectories(core::winpath::Parent(path)));
    auto writer = files.Create(path, platform::CreateMode::Truncate);
    ASSERT_TRUE(writer) << path << ": " << writer.error().text;
    ASSERT_TRUE((*writer)->Write(text));
    ASSERT_TRUE((*writer)->Close());
}

std::optional<std::string> Content(platform::IFileSystem& files, std::string const& path) {
    auto text = files.ReadFile(path);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

} // namespace

TEST_P(CleanerContract, RemovingATreeNeverFollowsAJunctionInsideItOrAtItsTop) {
    auto& files = pc.files;
    WriteText(files, At(R"(victim\keep.txt)"), "keep");
    WriteText(files, At(R"(tree\a.txt)"), "a");
    WriteText(files, At(R"(tree\sub\b.txt)"), "b");
    if (!backend->MakeFolderLink(At(R"(tree\sub\through)"), At("victim")) ||
        !backend->MakeFolderLink(At("top"), At("victim")))
        GTEST_SKIP() << "this backend cannot make folder links";

    EXPECT_EQ(cleaner::TreeBytes(files, At("tree")), 2); // the link's target is not counted
    ASSERT_TRUE(cleaner::RemoveTree(files, At("tree")));
    ASSERT_TRUE(cleaner::RemoveTree(files, At("top")));
    EXPECT_FALSE(files.Lstat(At("tree")));
    EXPECT_FALSE(files.Lstat(At("top")));
    EXPECT_EQ(Content(files, At(R"(victim\keep.txt)")), "keep");
}

TEST_P(CleanerContract, QuarantineKeepsSameNamedFilesAndRestoresWithoutReplacing) {
    auto& files = pc.files;
    WriteText(files, At(R"(x\index)"), "first");
    WriteText(files, At(R"(y\index)"), "second");
    auto store = cleaner::QuarantineManager::Create(pc, At("Quarantine"));
    ASSERT_TRUE(store) << store.error().Message();

    models::QuarantineBatchManifest manifest;
    manifest.batchId = "batch_1";
    for (char const* source : {R"(x\index)", R"(y\index)"}) {
        auto staged = (*store)->StageFile("batch_1", "user_temp", At(source));
        ASSERT_TRUE(staged) << staged.error().Message();
        manifest.items.push_back(*staged);
    }
    ASSERT_NE(manifest.items[0].quarantinePath, manifest.items[1].quarantinePath);
    ASSERT_TRUE((*store)->SaveBatchManifest(manifest));
    EXPECT_FALSE(files.Lstat(At(R"(x\index)")));

    WriteText(files, At(R"(x\index)"), "reappeared");
    auto restored = (*store)->RestoreBatch("batch_1");
    ASSERT_TRUE(restored) << restored.error().Message();
    EXPECT_EQ(restored->count, 1);
    EXPECT_EQ(Content(files, At(R"(x\index)")), "reappeared");
    EXPECT_EQ(Content(files, At(R"(y\index)")), "second");
    EXPECT_EQ(Content(files, manifest.items[0].quarantinePath), "first");
}

TEST_P(CleanerContract, RecycleBinQueriesAndEmpties) {
    auto counts = pc.recycleBin.Query();
    ASSERT_TRUE(counts) << counts.error().code;
    EXPECT_GE(counts->sizeBytes, 0);
    EXPECT_GE(counts->itemCount, 0);
    // Emptying is tried only where the bin is the test's own: never a real user's on Windows.
    if (backend->Name() != "sim" && !backend->IsWine())
        GTEST_SKIP() << "would empty the user's recycle bin";
    auto emptied = cleaner::EmptyRecycleBin(pc.recycleBin);
    ASSERT_TRUE(emptied) << emptied.error().Message();
    auto after = pc.recycleBin.Query();
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, (platform::RecycleBinCounts{0, 0}));
}

} // namespace contract
