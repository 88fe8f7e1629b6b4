// A recovery copy killed at any moment loses nothing: every file missing from its place is listed in a
// batch and comes back byte for byte, and no stored file is left unlisted. The cleaner is a forked copy of
// this test process working on the same simulated PC, killed with SIGKILL at random points of its run.
#include "cleaner/engine.h"
#include "cleaner/quarantine.h"
#include "core/winpath.h"
#include "support/forked_child.h"
#include "support/test_pc.h"

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

constexpr char kTemp[] = R"(C:\Users\Ann\AppData\Local\Temp)";
constexpr int kFolders = 24;
constexpr int kFilesPerFolder = 25;
constexpr int kLooseFiles = 200;

models::CleanScanItem Item(std::string path) {
    models::CleanScanItem item;
    item.ruleId = "user_temp";
    item.path = std::move(path);
    return item;
}

// Cleans every folder and loose file with a recovery copy until killed; tells the parent once it starts.
[[noreturn]] void CleanUntilKilled(TestPc const& pc, int ready) {
    auto sim = pc.Reopen();
    auto& platform = sim->Platform();
    auto store = cleaner::QuarantineManager::Create(platform);
    if (!store)
        _exit(2);
    cleaner::Engine engine(platform, nullptr, nullptr, store->get(), nullptr);
    std::vector<models::CleanScanItem> items;
    for (int f = 0; f < kFolders; ++f)
        items.push_back(Item(std::string(kTemp) + "\\d" + std::to_string(f)));
    for (int l = 0; l < kLooseFiles; ++l)
        items.push_back(Item(std::string(kTemp) + "\\loose" + std::to_string(l) + ".tmp"));
    char const go = 1;
    (void)!write(ready, &go, 1);
    (void)engine.ExecuteCleanWithMode(items, {}, models::CleanupMode::Quarantine);
    _exit(0);
}

} // namespace

TEST(RecoveryCopy, AKilledRunLosesNoFile) {
    TestPc pc;
    std::map<std::string, std::string> originals;
    for (int f = 0; f < kFolders; ++f) {
        for (int i = 0; i < kFilesPerFolder; ++i) {
            std::string const path =
                std::string(kTemp) + "\\d" + std::to_string(f) + "\\sub\\f" + std::to_string(i) + ".tmp";
            originals[path] = "folder " + std::to_string(f) + " file " + std::to_string(i);
        }
    }
    for (int l = 0; l < kLooseFiles; ++l)
        originals[std::string(kTemp) + "\\loose" + std::to_string(l) + ".tmp"] = "loose " + std::to_string(l);
    for (auto const& [path, content] : originals)
        pc.Builder().TextFile(path, content);

    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> delayMicroseconds(0, 400000);
    int interrupted = 0;
    for (int round = 1; round <= 20; ++round) {
        pid_t const child = testsupport::ForkWhenReady([&](int ready) { CleanUntilKilled(pc, ready); });
        ASSERT_NE(child, -1);
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        if (testsupport::KillChild(child))
            ++interrupted;

        auto sim = pc.Reopen();
        auto& files = sim->Platform().files;
        auto store = cleaner::QuarantineManager::Create(sim->Platform());
        ASSERT_TRUE(store);
        auto batches = (*store)->ListBatches();
        ASSERT_TRUE(batches) << batches.error().Message();
        std::set<std::string> listed;
        for (auto const& batch : *batches) {
            std::set<std::string> ids;
            for (auto const& item : batch.items) {
                ids.insert(item.id);
                if (!item.restored)
                    listed.insert(item.originalPath);
            }
            // No stored file without its record.
            ASSERT_TRUE(
                files.ListDir((*store)->BaseDir() + "\\" + batch.batchId, [&](platform::FileInfo const& e) {
                    if (e.name != cleaner::kManifestName && e.name != cleaner::kJournalName) {
                        EXPECT_TRUE(ids.contains(e.name)) << "round " << round << ": unlisted " << e.name;
                    }
                    return true;
                }));
        }
        for (auto const& [path, content] : originals) {
            if (!files.Lstat(path)) {
                EXPECT_TRUE(listed.contains(path)) << "round " << round << ": lost " << path;
            }
        }
        for (auto const& batch : *batches) {
            auto restored = (*store)->RestoreBatch(batch.batchId);
            ASSERT_TRUE(restored) << restored.error().Message();
            EXPECT_FALSE(restored->errors.has_value()) << "round " << round;
            ASSERT_TRUE((*store)->PurgeBatch(batch.batchId));
        }
        for (auto const& [path, content] : originals) {
            auto text = files.ReadFile(path);
            ASSERT_TRUE(text) << "round " << round << ": " << path << " did not come back";
            EXPECT_EQ(*text, content) << path;
        }
    }
    // Printed, not asserted: how many rounds the kill landed inside the run rather than after it.
    std::printf("%d of 20 runs were cut off\n", interrupted);
}
