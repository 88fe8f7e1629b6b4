// The quarantine store gives back every byte it took, never overwrites, never loses a stored copy, and
// never lets a manifest decide where files go.
#include "cleaner/batch_record.h"
#include "core/json.h"
#include "localstore/atomic.h"
#include "platform/sim/builder.h"
#include "unit/cleaner/cleaner_fixture.h"

namespace {

using platform::sim::LinkKind;

TEST_F(CleanerTest, QuarantineThenRestoreGivesBackEveryByteAtItsPlace) {
    // The middle content is built with an explicit length of 12 so that its embedded NUL byte is
    // kept, which checks that the copy is byte-exact and does not stop at the first zero.
    std::map<std::string, std::string> const originals = {
        {seed.UserTemp() + R"(\report.log)", "line one\nline two\n"},
        {seed.UserTemp() + R"(\bundle\a.txt)", std::string("binary\0bytes", 12)},
        {seed.UserTemp() + R"(\bundle\deep\b.txt)", "deep"},
    };
    for (auto const& [path, content] : originals)
        pc.Builder().TextFile(path, content);

    auto preview = engine->ScanSelectedRulesPreview({"user_temp"});
    ASSERT_TRUE(preview);
    // The preview's items are sent back unchanged, so each one passes the re-approval that
    // ExecuteCleanWithMode applies to what the page returns.
    auto cleaned = engine->ExecuteCleanupWithMode(preview->items, models::CleanupMode::Quarantine);
    ASSERT_TRUE(cleaned);
    EXPECT_EQ(cleaned->filesQuarantined, 3);
    for (auto const& [path, content] : originals)
        EXPECT_FALSE(Exists(path)) << path;
    ASSERT_EQ(recorded.size(), 1u);
    // This entry is the one that can be rolled back, and its batchId is what ties it to the
    // quarantine batch.
    EXPECT_TRUE(recorded[0].canRollback);
    EXPECT_EQ(recorded[0].batchId, cleaned->quarantineBatchId);

    auto info = engine->GetQuarantineInfo();
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->batches.has_value());
    ASSERT_EQ(info->batches->size(), 1u);
    // The preview listed two items, report.log and the bundle folder, but the batch counts files:
    // one plus the two below bundle makes 3.
    EXPECT_EQ((*info->batches)[0].fileCount, 3);

    auto restored = engine->RestoreQuarantineBatch(cleaned->quarantineBatchId);
    ASSERT_TRUE(restored) << restored.error().Message();
    // Each of the three files is back at its original path, and a restore also adds its own
    // history entry.
    EXPECT_EQ(restored->count, 3);
    EXPECT_FALSE(restored->errors.has_value());
    for (auto const& [path, content] : originals)
        EXPECT_EQ(Content(path), content) << path;
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1].actionType, "QUARANTINE_RESTORE");

    // A second restore finds nothing left to do and records nothing.
    auto again = engine->RestoreQuarantineBatch(cleaned->quarantineBatchId);
    ASSERT_TRUE(again);
    // Items already restored are not restored again, so the count is 0, and with nothing done no
    // third entry joins recorded.
    EXPECT_EQ(again->count, 0);
    EXPECT_EQ(recorded.size(), 2u);
}

TEST_F(CleanerTest, RestoreNextToAReappearedFileKeepsBothCopies) {
    std::string const a = seed.UserTemp() + R"(\a.txt)";
    std::string const b = seed.UserTemp() + R"(\b.txt)";
    pc.Builder().TextFile(a, "old a");
    pc.Builder().TextFile(b, "old b");
    auto cleaned = engine->ExecuteCleanWithMode({Item("user_temp", a), Item("user_temp", b)}, {},
                                                models::CleanupMode::Quarantine);
    ASSERT_TRUE(cleaned);
    // A new file now takes the place of a, between the quarantine and the restore.
    pc.Builder().TextFile(a, "new a");

    auto restored = quarantine->RestoreBatch(cleaned->quarantineBatchId);
    ASSERT_TRUE(restored);
    // Only b comes back; a is refused with an error rather than written over, so the new content
    // stays.
    EXPECT_EQ(restored->count, 1);
    EXPECT_EQ(restored->errors,
              (std::vector<std::string>{"original path already exists or cannot be checked: " + a}));
    EXPECT_EQ(Content(a), "new a");
    EXPECT_EQ(Content(b), "old b");

    // The stored copy is still there: once the new file is gone, it comes back.
    ASSERT_TRUE(Files().DeleteFile(a));
    // The stored copy of a stayed in the batch after its refusal, so a second restore can bring it
    // back; b is not counted again, hence 1.
    auto retried = quarantine->RestoreBatch(cleaned->quarantineBatchId);
    ASSERT_TRUE(retried);
    EXPECT_EQ(retried->count, 1);
    EXPECT_EQ(Content(a), "old a");
}

TEST_F(CleanerTest, SameNamedFilesStagedInOneClockTickBothSurvive) {
    std::string const first = seed.UserTemp() + R"(\x\index)";
    std::string const second = seed.UserTemp() + R"(\y\index)";
    pc.Builder().TextFile(first, "first");
    pc.Builder().TextFile(second, "second");
    // A file already holds the next stored name: staging must pick another, never replace it.
    std::int64_t const next = clock.UniqueUnixNanos() + 1;
    std::string const batchFolder = quarantine->BaseDir() + R"(\batch_1)";
    std::string const squatter = batchFolder + "\\" + std::to_string(next) + "_index";
    pc.Builder().TextFile(squatter, "squatter");

    auto one = quarantine->StageFile("batch_1", "user_temp", first);
    auto two = quarantine->StageFile("batch_1", "user_temp", second);
    ASSERT_TRUE(one) << one.error().Message();
    ASSERT_TRUE(two) << two.error().Message();
    // Both files are named index and were staged in one tick, yet each gets its own id.
    EXPECT_NE(one->id, two->id);
    // Staging moves on to another name instead of taking the occupied one, and the squatter keeps
    // its content.
    EXPECT_NE(one->quarantinePath, squatter);
    EXPECT_EQ(Content(squatter), "squatter");
    EXPECT_EQ(Content(one->quarantinePath), "first");
    EXPECT_EQ(Content(two->quarantinePath), "second");
}

TEST_F(CleanerTest, APlantedManifestCannotMoveFilesAnywhere) {
    std::string const batch = quarantine->BaseDir() + R"(\batch_evil)";
    std::string const secret = std::string(kProfile) + R"(\Documents\secret.txt)";
    pc.Builder().TextFile(secret, "secret");
    pc.Builder().TextFile(batch + R"(\1_payload.dll)", "payload");
    pc.Builder().Link(seed.UserTemp() + R"(\redirect)", R"(C:\Windows\System32)");

    // Builds a manifest record with no rule id; each record below differs only in its stored and
    // original paths.
    auto item = [&](std::string id, std::string stored, std::string original) {
        models::QuarantineItem entry;
        entry.id = std::move(id);
        entry.batchId = "batch_evil";
        entry.quarantinePath = std::move(stored);
        entry.originalPath = std::move(original);
        return entry;
    };
    models::QuarantineBatchManifest manifest;
    manifest.batchId = "batch_evil";
    // The six records try, in order: a stored path outside the batch folder, an id that climbs out
    // with "..", an original path in System32, a relative original path, an original path that
    // goes through a link into System32, and one ending in a dot, which Windows would drop.
    manifest.items = {
        item("1_payload.dll", secret, seed.UserTemp() + R"(\stolen.txt)"), // stored elsewhere
        item(R"(..\..\..\Documents\secret.txt)", secret, seed.UserTemp() + R"(\stolen2.txt)"), // id escapes
        item("1_payload.dll", batch + R"(\1_payload.dll)", R"(C:\Windows\System32\evil.dll)"), // system
        item("1_payload.dll", batch + R"(\1_payload.dll)", R"(evil.dll)"),                     // relative
        item("1_payload.dll", batch + R"(\1_payload.dll)", seed.UserTemp() + R"(\redirect\evil.dll)"),
        item("1_payload.dll", batch + R"(\1_payload.dll)", std::string(kProfile) + R"(\Desktop\run.dll.)"),
    };
    // The manifest is written with the same localstore::WriteJSON call and the platform's crypto
    // service, so only its contents decide the outcome.
    ASSERT_TRUE(localstore::WriteJSON(Files(), pc.Platform().crypto, batch + R"(\manifest.json)",
                                      core::JsonCodec<models::QuarantineBatchManifest>::Encode(manifest)));

    auto restored = quarantine->RestoreBatch("batch_evil");
    ASSERT_TRUE(restored) << restored.error().Message();
    // No record is honoured, and each of the six gives one error.
    EXPECT_EQ(restored->count, 0);
    ASSERT_TRUE(restored->errors.has_value());
    EXPECT_EQ(restored->errors->size(), manifest.items.size());
    EXPECT_EQ(Content(secret), "secret");
    // The payload still sits in the batch folder; refused records leave their stored copy where it
    // is.
    EXPECT_EQ(Content(batch + R"(\1_payload.dll)"), "payload");
    // The Desktop path is checked without its trailing dot, since that is where Windows would have
    // put the file.
    for (char const* path : {R"(C:\Windows\System32\evil.dll)", R"(C:\Users\Ann\Desktop\run.dll)"})
        EXPECT_FALSE(Exists(path)) << path;
    EXPECT_FALSE(Exists(seed.UserTemp() + R"(\stolen.txt)"));
    EXPECT_FALSE(Exists(seed.UserTemp() + R"(\stolen2.txt)"));
}

TEST_F(CleanerTest, BatchIdsMustBeOneElementAndPurgeRemovesTheBatch) {
    // A batch id must be one plain path element: parent or current folder, a separator, the empty
    // string, an absolute path and a drive-relative path are each refused by both restore and
    // purge.
    for (char const* id : {"..", R"(a\b)", "", R"(C:\x)", "C:x", "."}) {
        EXPECT_EQ(quarantine->RestoreBatch(id).error().Message(), "invalid quarantine batch ID") << id;
        EXPECT_EQ(quarantine->PurgeBatch(id).error().Message(), "invalid quarantine batch ID") << id;
    }
    std::string const file = seed.UserTemp() + R"(\a.txt)";
    pc.Builder().TextFile(file, "12345");
    auto cleaned =
        engine->ExecuteCleanWithMode({Item("user_temp", file)}, {}, models::CleanupMode::Quarantine);
    ASSERT_TRUE(cleaned);
    // The manifest's size is taken before the purge, because the purge deletes it.
    std::int64_t const manifestBytes =
        static_cast<std::int64_t>(Content(quarantine->ManifestPath(cleaned->quarantineBatchId))->size());
    auto purged = engine->PurgeQuarantineBatch(cleaned->quarantineBatchId);
    ASSERT_TRUE(purged);
    // The purge reports what it freed: the 5 bytes of "12345" plus the manifest file.
    EXPECT_EQ(*purged, 5 + manifestBytes);
    auto info = engine->GetQuarantineInfo();
    ASSERT_TRUE(info);
    // With no batch left, batches is absent, not an empty list.
    EXPECT_FALSE(info->batches.has_value());
    EXPECT_EQ(recorded.back().actionType, "QUARANTINE_PURGE");
}

// Through the engine a record may only send its file back into a folder of its own rule, written the plain
// way; every other form keeps the stored copy, and the one honest item of the batch comes back.
TEST_F(CleanerTest, APlantedRecordRestoresNothingOutsideItsRulesFolders) {
    std::string const batch = quarantine->BaseDir() + R"(\batch_planted)";
    std::string const temp = seed.UserTemp();
    // Every form is filed under the user temp rule, so only an original path in that rule's own
    // folder, written in the plain way, may be restored.
    std::vector<std::pair<std::string, std::string>> const forms = {
        {"verbatim", R"(\\?\C:\Windows\System32\evil.dll)"},
        {"device", R"(\\.\C:\Windows\System32\evil.dll)"},
        {"share", R"(\\host\share\evil.dll)"},
        {"dots", temp + R"(\..\..\Roaming\Microsoft\Windows\Start Menu\evil.lnk)"},
        {"stream", temp + R"(\a.txt:hidden)"},
        {"program files", R"(C:\Program Files\Vendor\evil.dll)"},
        {"all users startup", R"(C:\ProgramData\Microsoft\Windows\Start Menu\Programs\StartUp\evil.lnk)"},
        {"another rule's folder", seed.CrashDumps() + R"(\evil.dmp)"},
        {"honest", temp + R"(\honest.tmp)"},
    };
    models::QuarantineBatchManifest manifest;
    manifest.batchId = "batch_planted";
    // Each stored copy holds its form's label, so any copy that was restored shows which form got
    // through.
    for (std::size_t i = 0; i < forms.size(); ++i) {
        models::QuarantineItem entry;
        entry.id = std::to_string(i) + "_stored";
        entry.batchId = manifest.batchId;
        entry.ruleId = "user_temp";
        entry.quarantinePath = batch + "\\" + entry.id;
        entry.originalPath = forms[i].second;
        pc.Builder().TextFile(entry.quarantinePath, forms[i].first);
        manifest.items.push_back(entry);
    }
    ASSERT_TRUE(localstore::WriteJSON(Files(), pc.Platform().crypto, batch + R"(\manifest.json)",
                                      core::JsonCodec<models::QuarantineBatchManifest>::Encode(manifest)));

    auto restored = engine->RestoreQuarantineBatch("batch_planted");
    ASSERT_TRUE(restored) << restored.error().Message();
    // Of nine records only the last, honest one comes back.
    EXPECT_EQ(restored->count, 1);
    EXPECT_EQ(Content(temp + R"(\honest.tmp)"), "honest");
    // The bound i + 1 < size skips the honest record: each of the other eight stored copies is
    // still in the batch with its label.
    for (std::size_t i = 0; i + 1 < forms.size(); ++i)
        EXPECT_EQ(Content(batch + "\\" + std::to_string(i) + "_stored"), forms[i].first) << forms[i].first;
    for (char const* path : {R"(C:\Windows\System32\evil.dll)", R"(C:\Program Files\Vendor\evil.dll)"})
        EXPECT_FALSE(Exists(path)) << path;
    EXPECT_FALSE(Exists(seed.CrashDumps() + R"(\evil.dmp)"));
}

// A rule's own folder replaced by a link to the user's files: the preview lists nothing there, and an item
// below the link's target sent back by the page is refused, not deleted.
TEST_F(CleanerTest, ATargetReplacedByALinkApprovesNothingBelowIt) {
    std::string const projects = std::string(kProfile) + R"(\Projects)";
    std::string const work = projects + R"(\thesis.docx)";
    pc.Builder().TextFile(work, "years of work");
    // The crash dumps folder becomes a junction to the user's Projects folder.
    pc.Builder().Link(seed.CrashDumps(), projects, LinkKind::Junction);
    auto preview = engine->ScanSelectedRulesPreview({"crash_dumps"});
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->items.empty());
    // Both the path through the junction and the path of the real file are offered, and neither is
    // deleted.
    for (auto const& path : {seed.CrashDumps() + R"(\thesis.docx)", work}) {
        auto result =
            engine->ExecuteCleanWithMode({Item("crash_dumps", path)}, {}, models::CleanupMode::Permanent);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->filesDeleted, 0) << path;
    }
    EXPECT_EQ(Content(work), "years of work");
}

// The simulated PC's own bookkeeping is no file of the PC: no item can name it.
TEST_F(CleanerTest, TheSimulatedPcsBookkeepingIsOutOfReach) {
    // The hidden attribute gives the simulated PC something to keep in its bookkeeping file for
    // this folder.
    seed.UserTempFile(R"(box\a.tmp)", 10, platform::sim::FileOptions{platform::kAttrHidden});
    std::string const bookkeeping = seed.UserTemp() + R"(\box\.KELMIRA-sim-attrs)";
    // The file system itself reports the bookkeeping file as access denied, not as missing.
    EXPECT_EQ(Files().Lstat(bookkeeping).error().code, platform::kErrorAccessDenied);
    auto result =
        engine->ExecuteCleanWithMode({Item("user_temp", bookkeeping)}, {}, models::CleanupMode::Permanent);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->filesDeleted, 0);
    auto info = Files().Lstat(seed.UserTemp() + R"(\box\a.tmp)");
    ASSERT_TRUE(info);
    // The hidden flag survives, so the bookkeeping file was not removed by the clean.
    EXPECT_TRUE(info->IsHidden()); // its attributes are still there
}

// A run cut off before it finished leaves only its journal; the next listing folds it into a manifest,
// ignoring a torn last line, and every moved file comes back.
TEST_F(CleanerTest, ABatchCutOffMidRunIsFoldedFromItsJournal) {
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i)
        paths.push_back(seed.UserTempFile("cut" + std::to_string(i) + ".tmp", 10 + i));
    // Opens batch_7 directly, stages the three files in it, then finishes it, as a run would.
    auto batch = quarantine->OpenBatch("batch_7", core::Timestamp{});
    ASSERT_TRUE(batch);
    for (auto const& path : paths)
        ASSERT_TRUE((*batch)->Stage("user_temp", path));
    // The journal is read before Finish, which turns it into a manifest.
    std::string const journalPath = quarantine->BaseDir() + R"(\batch_7\journal.jsonl)";
    auto journal = Content(journalPath);
    ASSERT_TRUE(journal);
    ASSERT_TRUE((*batch)->Finish());
    // As the run left it: no manifest, and the last record half written.
    ASSERT_TRUE(Files().DeleteFile(quarantine->ManifestPath("batch_7")));
    // The manifest is deleted and the journal put back with a half-written record after its last
    // full line, as if the run had stopped mid-write.
    pc.Builder().TextFile(journalPath, *journal + R"({"id":"1_half)");

    auto info = engine->GetQuarantineInfo();
    ASSERT_TRUE(info) << info.error().Message();
    ASSERT_TRUE(info->batches.has_value());
    ASSERT_EQ(info->batches->size(), 1u);
    EXPECT_EQ((*info->batches)[0].fileCount, 3);
    // Only the three whole records count: 10 + 11 + 12 = 33 bytes.
    EXPECT_EQ((*info->batches)[0].totalBytes, 10 + 11 + 12);
    // Listing the batches wrote a manifest from the journal and then removed the journal.
    EXPECT_FALSE(Exists(journalPath)); // settled into a manifest
    auto restored = engine->RestoreQuarantineBatch("batch_7");
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->count, 3);
    for (auto const& path : paths)
        EXPECT_TRUE(Exists(path)) << path;
}

// A planted journal yields only records that could describe a stored file of the batch.
TEST(BatchJournal, KeepsOnlyWholeSafeUnabandonedRecordsOnce) {
    auto line = [](std::string_view id) {
        // Builds one complete journal record ending in a newline; only its id varies.
        return R"({"id":")" + std::string(id) +
               R"(","batchId":"b","originalPath":"C:\\T\\a","quarantinePath":"q","sizeBytes":1,)"
               R"("quarantinedAt":"2026-12-01T10:00:00Z","ruleId":"r","restored":false})" +
               "\n";
    };
    // After the header come a good 1_a, a non-JSON line, a JSON array, 2_b followed by a record
    // abandoning it, an id that climbs out with "..", a drive-only id, a repeat of 1_a, a good 3_c
    // and a 4_d cut off after 20 characters.
    std::string const journal = R"({"createdAt":"2026-12-01T10:00:00Z"})"
                                "\n" +
                                line("1_a") + "not json\n[1,2]\n" + line("2_b") + R"({"abandoned":"2_b"})" +
                                "\n" + line(R"(..\\up)") + line("C:") + line("1_a") + line("3_c") +
                                line("4_d").substr(0, 20);
    cleaner::JournalRecords const records = cleaner::ParseBatchJournal(journal);
    ASSERT_TRUE(records.createdAt.has_value());
    std::vector<std::string> ids;
    for (auto const& item : records.items)
        ids.push_back(item.id);
    // Of all those lines only 1_a, once, and 3_c remain, in journal order.
    EXPECT_EQ(ids, (std::vector<std::string>{"1_a", "3_c"}));
    // An empty journal yields no items, and a manifest that is not whole JSON does not parse.
    EXPECT_TRUE(cleaner::ParseBatchJournal("").items.empty());
    EXPECT_FALSE(cleaner::ParseBatchManifest("{"));
}

// A read-only file no longer stops a purge half-way; a file in use stays, listed, and a retry finishes.
TEST_F(CleanerTest, APurgeRemovesReadOnlyFilesAndKeepsListingWhatItCouldNotDelete) {
    std::string const readOnly =
        seed.UserTempFile("ro.tmp", 100, platform::sim::FileOptions{platform::kAttrReadOnly});
    std::string const busy = seed.UserTempFile("busy.tmp", 200);
    std::string const plain = seed.UserTempFile("plain.tmp", 300);
    auto cleaned = engine->ExecuteCleanWithMode(
        {Item("user_temp", readOnly), Item("user_temp", busy), Item("user_temp", plain)}, {},
        models::CleanupMode::Quarantine);
    ASSERT_TRUE(cleaned);
    ASSERT_EQ(cleaned->filesQuarantined, 3);
    std::string const id = cleaned->quarantineBatchId;
    auto items = quarantine->ListBatches();
    ASSERT_TRUE(items);
    std::string stored;
    for (auto const& item : (*items)[0].items) {
        if (item.originalPath == busy)
            stored = item.quarantinePath;
    }
    // The stored copy of busy is marked in use, so the purge cannot delete it; its original is
    // free again.
    pc.Builder().InUse(stored, true);

    auto first = engine->PurgeQuarantineBatch(id);
    // The purge fails overall, but the read-only copy and the plain one are gone; the error names
    // how many stay behind.
    ASSERT_FALSE(first);
    EXPECT_TRUE(
        first.error().Message().starts_with("1 files could not be deleted and stay in the recovery batch "))
        << first.error().Message();
    // Even a failed purge records what it destroyed.
    ASSERT_EQ(recorded.back().actionType, "QUARANTINE_PURGE"); // what was destroyed is on record
    auto left = quarantine->ListBatches();
    ASSERT_TRUE(left);
    ASSERT_EQ(left->size(), 1u);
    // The batch remains, now listing only the copy that could not be deleted.
    ASSERT_EQ((*left)[0].items.size(), 1u);
    EXPECT_EQ((*left)[0].items[0].originalPath, busy);

    pc.Builder().InUse(stored, false);
    // Once the copy is no longer in use, the same purge finishes and the batch disappears.
    auto second = engine->PurgeQuarantineBatch(id);
    ASSERT_TRUE(second) << second.error().Message();
    auto info = engine->GetQuarantineInfo();
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->batches.has_value());
}

// A recovery copy takes the folders it emptied with it, so a new scan finds nothing of what it cleaned.
TEST_F(CleanerTest, AScanAfterARecoveryCopyListsNothingItCleaned) {
    // keep.lock is excluded by the rule, so nest stays while its inner folder empties.
    std::string const kept = seed.UserTempFile(R"(nest\keep.lock)", 5); // excluded by the rule
    seed.UserTempFile(R"(nest\inner\a.tmp)", 10);
    seed.UserTempFile(R"(empty\deeper\b.tmp)", 20);
    auto preview = engine->ScanSelectedRulesPreview({"user_temp"});
    ASSERT_TRUE(preview);
    auto cleaned = engine->ExecuteCleanupWithMode(preview->items, models::CleanupMode::Quarantine);
    ASSERT_TRUE(cleaned);
    // The two files moved are a.tmp and b.tmp; keep.lock is left.
    EXPECT_EQ(cleaned->filesQuarantined, 2);
    EXPECT_TRUE(Exists(kept));
    // nest\inner and the whole empty chain were removed along with the files, whereas nest still
    // holds keep.lock.
    EXPECT_FALSE(Exists(seed.UserTemp() + R"(\nest\inner)"));
    EXPECT_FALSE(Exists(seed.UserTemp() + R"(\empty)"));
    auto again = engine->ScanSelectedRulesPreview({"user_temp"});
    ASSERT_TRUE(again);
    // The new scan can only list nest again, for keep.lock; zero or one such row passes.
    for (auto const& item : again->items)
        EXPECT_EQ(item.path, seed.UserTemp() + R"(\nest)")
            << item.path; // only the folder still holding keep.lock
    auto restored = engine->RestoreQuarantineBatch(cleaned->quarantineBatchId);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->count, 2);
    // The restore rebuilds the removed folders, down to empty\deeper.
    EXPECT_TRUE(Exists(seed.UserTemp() + R"(\empty\deeper\b.tmp)"));
}

} // namespace

// The store keeps the text of items already written and encodes only new ones; whatever the order of saves,
// the file must read exactly as a fresh encoding of the whole manifest would.
TEST_F(CleanerTest, EverySavedManifestReadsAsAFreshEncodingOfIt) {
    // Each record holds a quote, a newline, a non-ASCII letter and a backslash in its original
    // path, and spaces in its id, so escaping must match exactly between kept and freshly encoded
    // text.
    auto item = [](std::string batch, int n) {
        models::QuarantineItem it;
        it.id = std::to_string(1000 + n) + "_file " + std::to_string(n) + ".log";
        it.batchId = std::move(batch);
        it.originalPath =
            R"(C:\Users\Ann\AppData\Local\Temp\line"break)" + std::string("\n") + "é\\" + std::to_string(n);
        it.quarantinePath = R"(C:\Q\)" + it.id;
        it.sizeBytes = n * 100;
        it.ruleId = "user_temp";
        return it;
    };
    models::QuarantineBatchManifest manifest;
    manifest.batchId = "batch_1";
    // The expected text is the whole manifest encoded afresh with an indent of 2; the saved file
    // must equal it byte for byte after each step.
    auto saveAndCompare = [&](char const* step) {
        ASSERT_TRUE(quarantine->SaveBatchManifest(manifest)) << step;
        std::string const expected =
            core::DumpJson(core::JsonCodec<models::QuarantineBatchManifest>::Encode(manifest), 2);
        EXPECT_EQ(Content(quarantine->ManifestPath(manifest.batchId)), expected) << step;
    };

    saveAndCompare("no items");
    manifest.items.push_back(item("batch_1", 1));
    manifest.totalBytes = 100;
    saveAndCompare("one item");
    manifest.items.push_back(item("batch_1", 2));
    manifest.items.push_back(item("batch_1", 3));
    manifest.totalBytes = 600;
    saveAndCompare("two appended at once");
    // An item changed in place (a restore marks it) is not the prefix any more: the text is made afresh.
    manifest.items[0].restored = true;
    saveAndCompare("first item changed");
    manifest.items.pop_back();
    saveAndCompare("an item dropped");

    // Switching to another batch and back checks that the kept text of one batch is never used for
    // the other.
    models::QuarantineBatchManifest const first = manifest;
    manifest = {};
    manifest.batchId = "batch_2";
    manifest.items.push_back(item("batch_2", 7));
    saveAndCompare("another batch");
    manifest = first;
    manifest.items.push_back(item("batch_1", 4));
    saveAndCompare("back to the first batch");
}
