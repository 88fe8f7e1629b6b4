// Storage records: a size tree whose leaves have no children key, drives and saved trees, growth.
#include "golden.h"
#include "models/storage.h"

#include <gtest/gtest.h>

using golden::At;
using golden::ExpectGolden;

namespace {

models::StorageItem File(std::string path, std::string name, std::int64_t sizeBytes) {
    models::StorageItem item;
    item.path = std::move(path);
    item.name = std::move(name);
    item.sizeBytes = sizeBytes;
    item.lastModified = At("2025-03-01T14:05:09.5+02:00");
    return item;
}

} // namespace

TEST(StorageGolden, ALeafHasNoChildrenKeyAndNoEmptyRemarks) {
    ExpectGolden(File(R"(C:\Games\save.dat)", "save.dat", 2048), R"({
        "skippedItems": 0,
        "path": "C:\\Games\\save.dat",
        "name": "save.dat",
        "sizeBytes": 2048,
        "isDir": false,
        "isHidden": false,
        "isSystem": false,
        "isReparse": false,
        "fileCount": 0,
        "dirCount": 0,
        "lastModified": "2025-03-01T14:05:09.5+02:00"
    })");
    // An empty folder is a leaf too.
    models::StorageItem emptyFolder;
    emptyFolder.path = R"(C:\Empty)";
    emptyFolder.name = "Empty";
    emptyFolder.isDir = true;
    core::Json const encoded = core::JsonCodec<models::StorageItem>::Encode(emptyFolder);
    EXPECT_FALSE(encoded.contains("children"));
    EXPECT_EQ(encoded["lastModified"], core::Json("0001-01-01T00:00:00Z"));
}

TEST(StorageGolden, AFolderListsItsChildrenBetweenItsTimeAndAttribution) {
    models::StorageItem folder = File(R"(C:\Games)", "Games", 6144);
    folder.scanWarning = "Some folders could not be read.";
    folder.skippedItems = 1;
    folder.isDir = true;
    folder.isReparse = false;
    folder.fileCount = 2;
    folder.dirCount = 1;
    folder.attribution = "Games";
    models::StorageItem sub = File(R"(C:\Games\Mods)", "Mods", 4096);
    sub.isDir = true;
    sub.isHidden = true;
    sub.fileCount = 1;
    sub.children = {File(R"(C:\Games\Mods\a.pak)", "a.pak", 4096)};
    folder.children = {File(R"(C:\Games\save.dat)", "save.dat", 2048), sub};
    ExpectGolden(folder, R"({
        "scanWarning": "Some folders could not be read.",
        "skippedItems": 1,
        "path": "C:\\Games", "name": "Games", "sizeBytes": 6144,
        "isDir": true, "isHidden": false, "isSystem": false, "isReparse": false,
        "fileCount": 2, "dirCount": 1,
        "lastModified": "2025-03-01T14:05:09.5+02:00",
        "children": [
            {"skippedItems": 0, "path": "C:\\Games\\save.dat", "name": "save.dat", "sizeBytes": 2048,
             "isDir": false, "isHidden": false, "isSystem": false, "isReparse": false, "fileCount": 0,
             "dirCount": 0, "lastModified": "2025-03-01T14:05:09.5+02:00"},
            {"skippedItems": 0, "path": "C:\\Games\\Mods", "name": "Mods", "sizeBytes": 4096,
             "isDir": true, "isHidden": true, "isSystem": false, "isReparse": false, "fileCount": 1,
             "dirCount": 0, "lastModified": "2025-03-01T14:05:09.5+02:00",
             "children": [
                {"skippedItems": 0, "path": "C:\\Games\\Mods\\a.pak", "name": "a.pak", "sizeBytes": 4096,
                 "isDir": false, "isHidden": false, "isSystem": false, "isReparse": false, "fileCount": 0,
                 "dirCount": 0, "lastModified": "2025-03-01T14:05:09.5+02:00"}
             ]}
        ],
        "attribution": "Games"
    })");
}

TEST(StorageGolden, ADriveHasANullTreeAndASavedTreeHoldsItsRoot) {
    models::StorageSnapshot drive;
    drive.id = R"(C:\)";
    drive.rootPath = R"(C:\)";
    drive.totalBytes = 511101108224;
    drive.freeBytes = 123456789012;
    drive.usedBytes = 387644319212;
    ExpectGolden(drive, R"({
        "id": "C:\\",
        "timestamp": "0001-01-01T00:00:00Z",
        "rootPath": "C:\\",
        "totalBytes": 511101108224,
        "freeBytes": 123456789012,
        "usedBytes": 387644319212,
        "rootNode": null
    })");

    models::StorageSnapshot saved;
    saved.id = "snapshot_1740834309123456789";
    saved.timestamp = At("2025-03-01T15:05:09.123456789+02:00");
    saved.rootPath = R"(C:\Games\save.dat)";
    saved.totalBytes = 2048;
    saved.rootNode = File(R"(C:\Games\save.dat)", "save.dat", 2048);
    ExpectGolden(saved, R"({
        "id": "snapshot_1740834309123456789",
        "timestamp": "2025-03-01T15:05:09.123456789+02:00",
        "rootPath": "C:\\Games\\save.dat",
        "totalBytes": 2048, "freeBytes": 0, "usedBytes": 0,
        "rootNode": {"skippedItems": 0, "path": "C:\\Games\\save.dat", "name": "save.dat", "sizeBytes": 2048,
                     "isDir": false, "isHidden": false, "isSystem": false, "isReparse": false,
                     "fileCount": 0, "dirCount": 0, "lastModified": "2025-03-01T14:05:09.5+02:00"}
    })");
}

TEST(StorageGolden, GrowthIsAFloatingPointPercentage) {
    ExpectGolden(
        models::GrowthDelta{R"(C:\Users\Ann\AppData\Local\Temp)", 0, 1048576, 1048576, 100.0, "Temp", true},
        R"({
        "path": "C:\\Users\\Ann\\AppData\\Local\\Temp",
        "oldSizeBytes": 0,
        "newSizeBytes": 1048576,
        "deltaBytes": 1048576,
        "percentageGrowth": 100.0,
        "attribution": "Temp",
        "isInvestigation": true
    })");
    ExpectGolden(models::GrowthDelta{R"(D:\Steam)", 800, 900, 100, 12.5, "", false}, R"({
        "path": "D:\\Steam", "oldSizeBytes": 800, "newSizeBytes": 900, "deltaBytes": 100,
        "percentageGrowth": 12.5, "attribution": "", "isInvestigation": false
    })");
}
