// Cleanup records: rules, the preview, a run's outcome and quarantined files.
#include "golden.h"
#include "models/cleanup.h"

#include <gtest/gtest.h>

using golden::At;
using golden::ExpectGolden;

TEST(CleanupGolden, RulesWriteNullForListsTheyNeverHad) {
    models::CleanRule userTemp;
    userTemp.id = "user_temp";
    userTemp.name = "User temporary files";
    userTemp.description = "Files programs left in your temporary folder.";
    userTemp.category = models::CleanCategory(models::kCategoryTempFiles);
    userTemp.targetPaths = std::vector<std::string>{R"(C:\Users\Ann\AppData\Local\Temp)"};
    userTemp.supportsQuarantine = true;
    ExpectGolden(userTemp, R"({
        "id": "user_temp",
        "name": "User temporary files",
        "description": "Files programs left in your temporary folder.",
        "category": "temp_files",
        "targetPaths": ["C:\\Users\\Ann\\AppData\\Local\\Temp"],
        "excludePatterns": null,
        "requiresElevation": false,
        "supportsQuarantine": true,
        "isTroubleshootingOnly": false,
        "associatedProcessNames": null
    })");

    // The recycle-bin rule has no folders of its own.
    models::CleanRule recycleBin;
    recycleBin.id = "recycle_bin";
    recycleBin.name = "Recycle Bin";
    recycleBin.category = "temp_files";
    ExpectGolden(recycleBin, R"({
        "id": "recycle_bin", "name": "Recycle Bin", "description": "", "category": "temp_files",
        "targetPaths": null, "excludePatterns": null, "requiresElevation": false, "supportsQuarantine": false,
        "isTroubleshootingOnly": false, "associatedProcessNames": null
    })");

    models::CleanRule shaders;
    shaders.id = "nvidia_shader_cache";
    shaders.category = "shader_cache";
    shaders.targetPaths = std::vector<std::string>{R"(C:\Users\Ann\AppData\Local\NVIDIA\DXCache)",
                                                   R"(C:\Users\Ann\AppData\Local\NVIDIA\GLCache)"};
    shaders.excludePatterns = std::vector<std::string>{"*.lock"};
    shaders.requiresElevation = true;
    shaders.isTroubleshootingOnly = true;
    shaders.associatedProcessNames = std::vector<std::string>{"nvcontainer.exe", "steam.exe"};
    ExpectGolden(shaders, R"({
        "id": "nvidia_shader_cache", "name": "", "description": "", "category": "shader_cache",
        "targetPaths": ["C:\\Users\\Ann\\AppData\\Local\\NVIDIA\\DXCache",
                        "C:\\Users\\Ann\\AppData\\Local\\NVIDIA\\GLCache"],
        "excludePatterns": ["*.lock"], "requiresElevation": true, "supportsQuarantine": false,
        "isTroubleshootingOnly": true, "associatedProcessNames": ["nvcontainer.exe", "steam.exe"]
    })");
}

TEST(CleanupGolden, ScanItemsLeaveOutEmptyRemarks) {
    models::CleanScanItem item{
        "user_temp", "User temporary files", R"(C:\Users\Ann\AppData\Local\Temp\a.tmp)", 4096, true, "", ""};
    ExpectGolden(item, R"({
        "ruleId": "user_temp",
        "ruleName": "User temporary files",
        "path": "C:\\Users\\Ann\\AppData\\Local\\Temp\\a.tmp",
        "sizeBytes": 4096,
        "isQuarantinable": true
    })");

    // Set, they take their place in the table order.
    item.blockedByProcess = "winword.exe";
    item.skipReason = "The file is in use.";
    ExpectGolden(item, R"({
        "ruleId": "user_temp", "ruleName": "User temporary files",
        "path": "C:\\Users\\Ann\\AppData\\Local\\Temp\\a.tmp", "sizeBytes": 4096, "isQuarantinable": true,
        "blockedByProcess": "winword.exe", "skipReason": "The file is in use."
    })");
}

TEST(CleanupGolden, APreviewThatFoundNothingHasAnEmptyListAndNoBlockers) {
    models::CleanScanResult empty;
    empty.scannedAt = At("2025-03-01T14:05:09.1234567+02:00");
    ExpectGolden(empty, R"({
        "scannedAt": "2025-03-01T14:05:09.1234567+02:00",
        "totalCandidateBytes": 0,
        "reclaimableBytes": 0,
        "quarantinableBytes": 0,
        "candidateCount": 0,
        "items": [],
        "blockedProcesses": null
    })");

    models::CleanScanResult found;
    found.scannedAt = At("2025-07-14T09:00:00+03:00");
    found.totalCandidateBytes = 5120;
    found.reclaimableBytes = 1024;
    found.quarantinableBytes = 4096;
    found.candidateCount = 2;
    found.items = {
        models::CleanScanItem{"user_temp", "User temporary files", R"(C:\Temp\a.tmp)", 4096, true, "", ""},
        models::CleanScanItem{"crash_dumps", "Crash dumps", R"(C:\Dumps\b.dmp)", 1024, false, "", ""},
    };
    found.blockedProcesses = std::vector<std::string>{"steam.exe"};
    ExpectGolden(found, R"({
        "scannedAt": "2025-07-14T09:00:00+03:00",
        "totalCandidateBytes": 5120, "reclaimableBytes": 1024, "quarantinableBytes": 4096,
        "candidateCount": 2,
        "items": [
            {"ruleId": "user_temp", "ruleName": "User temporary files", "path": "C:\\Temp\\a.tmp",
             "sizeBytes": 4096, "isQuarantinable": true},
            {"ruleId": "crash_dumps", "ruleName": "Crash dumps", "path": "C:\\Dumps\\b.dmp",
             "sizeBytes": 1024, "isQuarantinable": false}
        ],
        "blockedProcesses": ["steam.exe"]
    })");
}

TEST(CleanupGolden, ARunThatQuarantinedNothingHasNoBatchKeyAndNullErrors) {
    models::CleanExecutionResult result;
    result.executionTime = At("2025-03-01T14:05:09.5-05:30");
    result.reclaimedBytes = 1048576;
    result.filesDeleted = 12;
    result.filesSkipped = 1;
    result.actionLogId = "action_1740857709500000000";
    ExpectGolden(result, R"({
        "executionTime": "2025-03-01T14:05:09.5-05:30",
        "reclaimedBytes": 1048576,
        "quarantinedBytes": 0,
        "filesDeleted": 12,
        "filesQuarantined": 0,
        "filesSkipped": 1,
        "errors": null,
        "actionLogId": "action_1740857709500000000"
    })");

    result.quarantinedBytes = 4096;
    result.filesQuarantined = 1;
    result.errors = std::vector<std::string>{R"(Could not delete C:\Temp\locked.tmp: the file is in use.)"};
    result.quarantineBatchId = "batch_1740857709500000001";
    ExpectGolden(result, R"({
        "executionTime": "2025-03-01T14:05:09.5-05:30",
        "reclaimedBytes": 1048576, "quarantinedBytes": 4096, "filesDeleted": 12, "filesQuarantined": 1,
        "filesSkipped": 1,
        "errors": ["Could not delete C:\\Temp\\locked.tmp: the file is in use."],
        "quarantineBatchId": "batch_1740857709500000001",
        "actionLogId": "action_1740857709500000000"
    })");

    // Created but empty is [], not null.
    result.errors.emplace();
    EXPECT_EQ(core::DumpJson(core::JsonCodec<models::CleanExecutionResult>::Encode(result)["errors"]), "[]");
}

TEST(CleanupGolden, QuarantinedFilesKeepTheirTimeAsWritten) {
    models::QuarantineItem item;
    item.id = "1740834309123456789_report.tmp";
    item.batchId = "batch_1740834309123456700";
    item.originalPath = R"(C:\Users\Ann\AppData\Local\Temp\report.tmp)";
    item.quarantinePath = R"(C:\Data\quarantine\batch_1740834309123456700\1740834309123456789_report.tmp)";
    item.sizeBytes = 9007199254740992; // 2^53, the largest size the page holds exactly
    item.quarantinedAt = At("2025-03-01T15:05:09.123456789+02:00");
    item.ruleId = "user_temp";
    ExpectGolden(item, R"({
        "id": "1740834309123456789_report.tmp",
        "batchId": "batch_1740834309123456700",
        "originalPath": "C:\\Users\\Ann\\AppData\\Local\\Temp\\report.tmp",
        "quarantinePath": "C:\\Data\\quarantine\\batch_1740834309123456700\\1740834309123456789_report.tmp",
        "sizeBytes": 9007199254740992,
        "quarantinedAt": "2025-03-01T15:05:09.123456789+02:00",
        "ruleId": "user_temp",
        "restored": false
    })");
}
