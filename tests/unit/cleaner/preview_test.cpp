// The preview lists exactly what the rules allow: nothing protected, behind a link, excluded by a pattern,
// or belonging to a rule whose program runs.
#include "platform/sim/builder.h"
#include "unit/cleaner/cleaner_fixture.h"

#include <tuple>

namespace {

using demo::CacheKind;
using platform::sim::LinkKind;

// Flattens each listed item into a (rule id, path, size) row, keeping the engine's order, so that
// a whole preview can be compared in one EXPECT_EQ with a readable diff.
std::vector<std::tuple<std::string, std::string, std::int64_t>>
Listed(models::CleanScanResult const& result) {
    std::vector<std::tuple<std::string, std::string, std::int64_t>> out;
    for (auto const& item : result.items)
        out.emplace_back(item.ruleId, item.path, item.sizeBytes);
    return out;
}

TEST_F(CleanerTest, PreviewListsOnlyWhatTheRulesAllow) {
    std::string const temp = seed.UserTemp();
    seed.UserTempFile("a.tmp", 100);
    seed.UserTempFile("app.lock", 5);               // excluded by "*.lock"
    seed.UserTempFile(R"(kelmira-cache\x.bin)", 7); // excluded by "kelmira*"
    seed.UserTempFile(R"(build\one.obj)", 200);
    // The folder item's size below leaves out this 50-byte file.
    seed.UserTempFile(R"(build\held.lock)", 50); // excluded below a folder too: not measured
    seed.UserTempFile(R"(build\deep\two.obj)", 300);
    pc.Builder().File(R"(C:\Users\Ann\Outside\big.iso)", 1'000'000);
    pc.Builder().Link(temp + R"(\build\elsewhere)", R"(C:\Users\Ann\Outside)"); // never measured
    pc.Builder().Link(temp + R"(\docs)", R"(C:\Users\Ann\Documents)");          // never listed
    seed.UserTempFile(R"(project\keep\notes.txt)", 10);                         // holds a protected folder
    protectedFolders.push_back(temp + R"(\project\keep)");
    seed.CrashDump("app.dmp", 4000);
    seed.CacheFile(CacheKind::Discord, "f_000001", 11); // discord runs: the whole rule is held back
    seed.CacheFile(CacheKind::DiscordCode, "js", 12);
    seed.RunningProgram("Discord.exe");
    seed.CacheFile(CacheKind::NvidiaDx, "shader.bin", 13); // troubleshooting only: never previewed here

    // The full preview runs every cleanup rule, unlike ScanSelectedRulesPreview, which runs only
    // the named ones.
    auto preview = engine->ScanCleanupPreview();
    ASSERT_TRUE(preview) << preview.error().Message();
    using Row = std::tuple<std::string, std::string, std::int64_t>;
    // The build row is 200 + 300 = 500: held.lock and the million bytes behind the elsewhere link
    // are not counted. The docs link, the project folder that holds a protected folder, both
    // Discord rules and the NVIDIA shader file give no row.
    EXPECT_EQ(Listed(*preview), (std::vector<Row>{
                                    {"user_temp", temp + R"(\a.tmp)", 100},
                                    {"user_temp", temp + R"(\build)", 500},
                                    {"crash_dumps", seed.CrashDumps() + R"(\app.dmp)", 4000},
                                }));
    // The program was seeded as "Discord.exe" and comes back in lower case, once, although two
    // rules are held back by it.
    EXPECT_EQ(preview->blockedProcesses, (std::vector<std::string>{"discord.exe"}));
    EXPECT_EQ(preview->candidateCount, 3);
    // 100 + 500 + 4000 = 4600, the sum of the three rows above.
    EXPECT_EQ(preview->totalCandidateBytes, 4600);
    // Every listed byte falls in exactly one of the two buckets, whatever the split between them.
    EXPECT_EQ(preview->quarantinableBytes + preview->reclaimableBytes, preview->totalCandidateBytes);
}

TEST_F(CleanerTest, SelectedRulesPreviewMatchesIdsIgnoringCaseAndNeverTroubleshootingRules) {
    seed.UserTempFile("a.tmp", 1);
    seed.CacheFile(CacheKind::NvidiaDx, "shader.bin", 2);
    // Ids match whatever their case, and each item carries the rule's own lower-case id.
    auto upper = engine->ScanSelectedRulesPreview({"USER_TEMP"});
    ASSERT_TRUE(upper);
    ASSERT_EQ(upper->items.size(), 1u);
    EXPECT_EQ(upper->items[0].ruleId, "user_temp");

    auto shader = engine->ScanSelectedRulesPreview({"shader_cache_nvidia"});
    ASSERT_TRUE(shader);
    EXPECT_TRUE(shader->items.empty());
    // A troubleshooting rule is not run at all here, so not even an empty list of blocked programs
    // is filled in.
    EXPECT_FALSE(shader->blockedProcesses.has_value());
}

TEST_F(CleanerTest, TargetInsideAProtectedFolderListsNothing) {
    // Points the user temp rule at a folder inside the protected Documents folder, so the whole
    // target is held back, not just some files in it.
    pc.Builder().Variable("TEMP", std::string(kProfile) + R"(\Documents\Temp)");
    pc.Builder().File(std::string(kProfile) + R"(\Documents\Temp\cv.docx)", 10);
    auto preview = engine->ScanSelectedRulesPreview({"user_temp"});
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->items.empty());
}

} // namespace
