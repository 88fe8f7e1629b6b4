// The execution trusts nothing the page sends back: every item is approved again against its own rule,
// every path below it is checked again, and nothing is removed through a link.
#include "core/winpath.h"
#include "platform/sim/builder.h"
#include "unit/cleaner/cleaner_fixture.h"

namespace {

using demo::CacheKind;
using platform::sim::LinkKind;

TEST_F(CleanerTest, ItemsThatWereNeverPreviewedAreRefused) {
    std::string const temp = seed.UserTemp();
    std::string const inTemp = seed.UserTempFile(R"(sub\inner.tmp)", 10);
    std::string const dump = seed.CrashDump("app.dmp", 20);
    std::string const document = std::string(kProfile) + R"(\Documents\cv.docx)";
    pc.Builder().File(document, 30);

    std::vector<std::pair<std::string, std::string>> const refused = {
        {"user_temp", temp},                                       // the target itself
        {"user_temp", temp + R"(\..\CrashDumps\app.dmp)"},         // ".." out of the target
        {"user_temp", temp + R"(\sub\..\..\CrashDumps\app.dmp)"},  // the same, deeper
        {"user_temp", dump},                                       // another rule's target
        {"user_temp", document},                                   // outside every target
        {"user_temp", inTemp},                                     // below an item, never previewed as one
        {"user_temp", temp + R"(\sub.)"},                          // Windows would read it as "sub"
        {"user_temp", R"(sub\inner.tmp)"},                         // relative
        {"no_such_rule", temp + R"(\sub)"},                        // unknown rule
        {"user_temp", temp + R"(\sub\inner.lock)"},                // excluded name
        {"user_temp", R"(C:\Users\Ann\AppData\Local\CrashDumps)"}, // another rule's target folder
    };
    std::vector<models::CleanScanItem> items;
    std::vector<std::string> expected;
    for (auto const& [rule, path] : refused) {
        items.push_back(Item(rule, path));
        expected.push_back("Path is not an approved cleanup target: " + path);
    }
    auto result = engine->ExecuteCleanWithMode(items, {}, models::CleanupMode::Permanent);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->errors, expected);
    EXPECT_EQ(result->filesSkipped, static_cast<std::int64_t>(refused.size()));
    EXPECT_EQ(result->filesDeleted, 0);
    for (auto const& path : {inTemp, dump, document})
        EXPECT_TRUE(Exists(path)) << path;
}

TEST_F(CleanerTest, AFolderProtectedAfterThePreviewIsLeftAlone) {
    std::string const kept = seed.UserTempFile(R"(work\keep\plan.txt)", 10);
    std::string const other = seed.UserTempFile(R"(other\x.tmp)", 10);
    auto preview = engine->ScanSelectedRulesPreview({"user_temp"});
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->items.size(), 2u);

    protectedFolders.push_back(seed.UserTemp() + R"(\work\keep)");
    auto result = engine->ExecuteCleanWithMode(preview->items, {}, models::CleanupMode::Permanent);
    ASSERT_TRUE(result);
    EXPECT_TRUE(Exists(kept));
    EXPECT_FALSE(Exists(other));
    EXPECT_EQ(result->filesDeleted, 1);
    EXPECT_EQ(result->filesSkipped, 1);
    EXPECT_FALSE(result->errors.has_value());
}

TEST_F(CleanerTest, DeletionNeverFollowsALinkInsideAnItemOrAtItsTop) {
    std::string const temp = seed.UserTemp();
    std::string const precious = std::string(kProfile) + R"(\Projects\precious.txt)";
    pc.Builder().TextFile(precious, "keep me");
    seed.UserTempFile(R"(cache\a.tmp)", 10);
    pc.Builder().Link(temp + R"(\cache\through)", std::string(kProfile) + R"(\Projects)", LinkKind::Junction);
    pc.Builder().Link(temp + R"(\cache\sym)", std::string(kProfile) + R"(\Projects)", LinkKind::SymbolicLink);
    pc.Builder().Link(temp + R"(\top)", std::string(kProfile) + R"(\Projects)", LinkKind::Junction);

    for (auto const mode : {models::CleanupMode::Permanent, models::CleanupMode::Quarantine}) {
        auto result = engine->ExecuteCleanWithMode(
            {Item("user_temp", temp + R"(\cache)"), Item("user_temp", temp + R"(\top)")}, {}, mode);
        ASSERT_TRUE(result) << models::CleanupModeName(mode);
        EXPECT_EQ(Content(precious), "keep me") << models::CleanupModeName(mode);
        EXPECT_TRUE(Exists(temp + R"(\cache\through)")) << models::CleanupModeName(mode);
        EXPECT_TRUE(Exists(temp + R"(\top)")) << models::CleanupModeName(mode);
        EXPECT_FALSE(Exists(temp + R"(\cache\a.tmp)")) << models::CleanupModeName(mode);
        seed.UserTempFile(R"(cache\a.tmp)", 10); // again for the next mode
    }
}

TEST_F(CleanerTest, PermanentModeRemovesEmptiedFoldersAndKeepsThoseWithALockedFile) {
    std::string const temp = seed.UserTemp();
    seed.UserTempFile(R"(gone\a\b\c.tmp)", 10);
    seed.UserTempFile(R"(gone\d.tmp)", 10);
    seed.UserTempFile(R"(half\free.tmp)", 10);
    std::string const locked =
        seed.UserTempFile(R"(half\in\locked.tmp)", 10, platform::sim::FileOptions{.inUse = true});
    // Read-only junk goes like any other: only a file in use stays.
    std::string const readOnly = seed.UserTempFile(R"(half\in\read-only.tmp)", 10,
                                                   platform::sim::FileOptions{platform::kAttrReadOnly});
    auto result = engine->ExecuteCleanWithMode(
        {Item("user_temp", temp + R"(\gone)"), Item("user_temp", temp + R"(\half)")}, {},
        models::CleanupMode::Permanent);
    ASSERT_TRUE(result);
    EXPECT_FALSE(Exists(temp + R"(\gone)"));
    EXPECT_TRUE(Exists(locked));
    EXPECT_FALSE(Exists(temp + R"(\half\free.tmp)"));
    EXPECT_FALSE(Exists(readOnly));
    EXPECT_EQ(result->filesDeleted, 4);
    EXPECT_EQ(result->filesSkipped, 1);
    EXPECT_EQ(result->errors, (std::vector<std::string>{"Delete failed for " + locked +
                                                        ": The process cannot access the file because it is "
                                                        "being used by another process"}));
    EXPECT_TRUE(result->quarantineBatchId.empty()); // nothing quarantined: no batch
}

TEST_F(CleanerTest, QuarantineModeQuarantinesOnlyRulesThatSupportItAndSkipsRunningPrograms) {
    std::string const userFile = seed.UserTempFile("a.tmp", 10);
    std::string const windowsFile = seed.WindowsTempFile("w.tmp", 20);
    std::string const discordFile = seed.CacheFile(CacheKind::Discord, "f_1", 30);
    auto result = engine->ExecuteCleanWithMode(
        {Item("user_temp", userFile), Item("windows_temp", windowsFile), Item("discord_cache", discordFile)},
        {"discord.exe"}, models::CleanupMode::Quarantine);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->filesQuarantined, 1);
    EXPECT_EQ(result->quarantinedBytes, 10);
    EXPECT_EQ(result->filesDeleted, 1);
    EXPECT_EQ(result->reclaimedBytes, 20);
    EXPECT_EQ(result->filesSkipped, 1);
    EXPECT_FALSE(result->errors.has_value());
    EXPECT_TRUE(Exists(discordFile));
    EXPECT_FALSE(result->quarantineBatchId.empty());
    EXPECT_TRUE(Exists(quarantine->ManifestPath(result->quarantineBatchId)));

    // A mode other than the two is refused while the page's arguments are decoded, before anything runs.
    EXPECT_EQ(core::JsonCodec<models::CleanupMode>::Decode(core::Json("shred")).error().Message(),
              "unknown cleanup mode: shred");
}

TEST_F(CleanerTest, WithoutAQuarantineStoreQuarantinableItemsStayInPlace) {
    cleaner::Engine bare(pc.Platform(), nullptr, nullptr, nullptr, nullptr);
    std::string const file = seed.UserTempFile("a.tmp", 10);
    auto result = bare.ExecuteCleanWithMode({Item("user_temp", file)}, {}, models::CleanupMode::Quarantine);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->errors, (std::vector<std::string>{"Quarantine is unavailable; file left unchanged"}));
    EXPECT_TRUE(Exists(file));
}

TEST_F(CleanerTest, ExecuteCleanupWithModeRecordsOneEntryWhateverTheCounts) {
    auto result = engine->ExecuteCleanupWithMode({}, models::CleanupMode::Permanent);
    ASSERT_TRUE(result);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].actionType, "CLEANUP");
    EXPECT_EQ(recorded[0].id, result->actionLogId);
    EXPECT_EQ(recorded[0].summary, "Cleaned 0 files (0 B reclaimed, 0 B quarantined)");
    EXPECT_EQ(recorded[0].details, "Cleanup mode: permanent. 0 files skipped. Recovery batch: ");
    EXPECT_FALSE(recorded[0].canRollback);
}

TEST_F(CleanerTest, ShaderResetCleansOnlyTheNamedVendor) {
    std::string const nvidia = seed.CacheFile(CacheKind::NvidiaDx, "a.bin", 10);
    std::string const amd = seed.CacheFile(CacheKind::AmdDx, "b.bin", 10);
    auto all = engine->ResetShaderCache("All"); // only "all" selects both
    ASSERT_TRUE(all);
    EXPECT_TRUE(Exists(nvidia));
    auto reset = engine->ResetShaderCache("NVIDIA");
    ASSERT_TRUE(reset);
    EXPECT_FALSE(Exists(nvidia));
    EXPECT_TRUE(Exists(amd));
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1].summary, "Troubleshooting: Reset NVIDIA shader cache (1 files)");
    EXPECT_TRUE(recorded[1].canRollback);
}

} // namespace

// Another program swaps a folder of an item for a junction after every check has passed, at the moment the
// first file is about to go (as it could in C:\Windows\Temp, where standard users may make folders while an
// elevated clean runs): nothing outside the checked folder is deleted, moved or written.
class SwapDuringRun : public CleanerTest {
protected:
    // At the first removal below `folder`, moves it aside and puts a junction to `target` in its place.
    void SwapAtFirstRemoval(std::string folder, std::string target) {
        pc.Sim().Files().SetBeforeRemoveHook([this, folder, target](std::string const& path) {
            if (swapped || !core::winpath::IsInside(path, folder))
                return;
            swapped = true;
            ASSERT_TRUE(Files().Rename(folder, folder + ".old", platform::RenameMode::NoReplace));
            pc.Builder().Link(folder, target, LinkKind::Junction);
        });
    }

    bool swapped = false;
};

TEST_F(SwapDuringRun, DeletionStaysInTheFolderThatWasChecked) {
    std::string const evil = seed.WindowsTemp() + R"(\evil)";
    std::string const system = R"(C:\Windows\System32\drivers)";
    for (auto const* name : {R"(a.tmp)", R"(b.tmp)", R"(inner\c.tmp)"}) {
        seed.WindowsTempFile(std::string(R"(evil\)") + name, 10);
        pc.Builder().TextFile(system + "\\" + name, "system file");
    }
    SwapAtFirstRemoval(evil, system);
    auto result =
        engine->ExecuteCleanWithMode({Item("windows_temp", evil)}, {}, models::CleanupMode::Permanent);
    ASSERT_TRUE(result);
    ASSERT_TRUE(swapped);
    for (auto const* name : {R"(a.tmp)", R"(b.tmp)", R"(inner\c.tmp)"})
        EXPECT_EQ(Content(system + "\\" + name), "system file") << name;
    EXPECT_EQ(result->filesDeleted, 3); // all of them from the folder that was moved aside
    EXPECT_FALSE(Exists(evil + R"(.old\inner\c.tmp)"));
}

TEST_F(SwapDuringRun, ARecoveryCopyTakesOnlyFromTheFolderThatWasChecked) {
    std::string const folder = seed.UserTemp() + R"(\build)";
    std::string const documents = std::string(kProfile) + R"(\Documents)";
    for (auto const* name : {R"(a.tmp)", R"(inner\b.tmp)"}) {
        seed.UserTempFile(std::string(R"(build\)") + name, 10);
        pc.Builder().TextFile(documents + "\\" + name, "mine");
    }
    SwapAtFirstRemoval(folder, documents);
    auto result =
        engine->ExecuteCleanWithMode({Item("user_temp", folder)}, {}, models::CleanupMode::Quarantine);
    ASSERT_TRUE(result);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(Content(documents + R"(\a.tmp)"), "mine");
    EXPECT_EQ(Content(documents + R"(\inner\b.tmp)"), "mine");
    EXPECT_EQ(result->filesQuarantined, 2);
}

TEST_F(SwapDuringRun, ARestoreWritesOnlyIntoTheFolderItChecked) {
    std::string const folder = seed.UserTemp() + R"(\build)";
    seed.UserTempFile(R"(build\inner\b.tmp)", 10);
    seed.UserTempFile(R"(build\keep.tmp)", 10, platform::sim::FileOptions{.inUse = true});
    auto cleaned =
        engine->ExecuteCleanWithMode({Item("user_temp", folder)}, {}, models::CleanupMode::Quarantine);
    ASSERT_TRUE(cleaned);
    ASSERT_EQ(cleaned->filesQuarantined, 1);
    // The restore makes build\inner again, then the stored file is about to move there: build is swapped.
    std::string const documents = std::string(kProfile) + R"(\Documents)";
    pc.Builder().Folder(documents + R"(\inner)");
    pc.Sim().Files().SetBeforeRemoveHook([this, folder, documents](std::string const& path) {
        if (swapped || !core::winpath::IsInside(path, quarantine->BaseDir()))
            return;
        swapped = true;
        ASSERT_TRUE(Files().Rename(folder, folder + ".old", platform::RenameMode::NoReplace));
        pc.Builder().Link(folder, documents, LinkKind::Junction);
    });
    auto restored = quarantine->RestoreBatch(cleaned->quarantineBatchId);
    ASSERT_TRUE(restored);
    ASSERT_TRUE(swapped);
    EXPECT_FALSE(Exists(documents + R"(\inner\b.tmp)"));
    EXPECT_TRUE(Exists(folder + R"(.old\inner\b.tmp)"));
    EXPECT_EQ(restored->count, 1);
}

// The items of one folder share its held handle, and the links above them are looked for once while that
// handle stays where it was checked. Temp moved aside and replaced by a junction while the first item goes
// stops the items after it all the same, and none of them is taken from the folder moved aside.
TEST_F(SwapDuringRun, TheItemsFolderTurnedIntoALinkStopsTheItemsAfterIt) {
    std::string const temp = seed.UserTemp();
    std::string const documents = std::string(kProfile) + R"(\Documents)";
    seed.UserTempFile(R"(first\a.tmp)", 10);
    seed.UserTempFile(R"(second\b.tmp)", 10);
    seed.UserTempFile("third.tmp", 10);
    SwapAtFirstRemoval(temp, documents);
    auto result = engine->ExecuteCleanWithMode({Item("user_temp", temp + R"(\first)"),
                                                Item("user_temp", temp + R"(\second)"),
                                                Item("user_temp", temp + R"(\third.tmp)")},
                                               {}, models::CleanupMode::Quarantine);
    ASSERT_TRUE(result);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(result->filesQuarantined, 1);
    EXPECT_EQ(result->filesSkipped, 2);
    EXPECT_FALSE(result->errors.has_value());
    EXPECT_TRUE(Exists(temp + R"(.old\second\b.tmp)"));
    EXPECT_TRUE(Exists(temp + R"(.old\third.tmp)"));
    EXPECT_FALSE(Exists(documents + R"(\second)"));
}

// With its folder left in place, an item swapped for a link that leads nowhere (so that it still resolves
// to its own path) is skipped as a link, without an error, and the folder moved aside keeps its file.
TEST_F(SwapDuringRun, AnItemTurnedIntoALinkBetweenItemsIsSkipped) {
    std::string const temp = seed.UserTemp();
    seed.UserTempFile(R"(first\a.tmp)", 10);
    seed.UserTempFile(R"(second\b.tmp)", 10);
    std::string const second = temp + R"(\second)";
    pc.Sim().Files().SetBeforeRemoveHook([this, temp, second](std::string const& path) {
        if (swapped || !core::winpath::IsInside(path, temp))
            return;
        swapped = true;
        ASSERT_TRUE(Files().Rename(second, second + ".old", platform::RenameMode::NoReplace));
        pc.Builder().Link(second, std::string(kProfile) + R"(\nowhere)", LinkKind::Junction);
    });
    auto result =
        engine->ExecuteCleanWithMode({Item("user_temp", temp + R"(\first)"), Item("user_temp", second)}, {},
                                     models::CleanupMode::Quarantine);
    ASSERT_TRUE(result);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(result->filesQuarantined, 1);
    EXPECT_EQ(result->filesSkipped, 1);
    EXPECT_FALSE(result->errors.has_value());
    EXPECT_TRUE(Exists(second + R"(.old\b.tmp)"));
    EXPECT_TRUE(Exists(second));
}
