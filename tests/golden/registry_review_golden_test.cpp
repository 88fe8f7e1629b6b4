// Registry references to files and the scan report that lists them.
#include "golden.h"
#include "models/registry_review.h"

#include <gtest/gtest.h>

using golden::At;
using golden::ExpectGolden;

TEST(RegistryReviewGolden, AReportListsEntriesAndNotices) {
    models::RegistryReviewEntry entry;
    entry.id = "3f0c9a6d1b2e4f5a6b7c8d9e0f1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c";
    entry.category = "Startup";
    entry.scope = "HKCU";
    entry.valueName = "Updater";
    entry.valueType = 2;
    entry.cleanable = true;
    entry.name = "Updater";
    entry.key = R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run)";
    entry.command = R"(%LOCALAPPDATA%\Old\updater.exe /silent)";
    entry.target = R"(C:\Users\Ann\AppData\Local\Old\updater.exe)";
    entry.status = "missing";
    entry.detail = "The directly referenced executable was not found.";

    models::RegistryReviewReport report;
    report.scannedAt = At("2025-03-01T14:05:09.1234567+02:00");
    report.entries = {entry};
    report.notices = {R"(HKLM\Software\Classes\CLSID: Access is denied)"};
    ExpectGolden(report, R"({
        "scannedAt": "2025-03-01T14:05:09.1234567+02:00",
        "entries": [{
            "id": "3f0c9a6d1b2e4f5a6b7c8d9e0f1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c",
            "category": "Startup",
            "scope": "HKCU",
            "valueName": "Updater",
            "valueType": 2,
            "valueData": "",
            "requiresElevation": false,
            "cleanable": true,
            "name": "Updater",
            "key": "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
            "command": "%LOCALAPPDATA%\\Old\\updater.exe /silent",
            "target": "C:\\Users\\Ann\\AppData\\Local\\Old\\updater.exe",
            "status": "missing",
            "detail": "The directly referenced executable was not found."
        }],
        "notices": ["HKLM\\Software\\Classes\\CLSID: Access is denied"]
    })");

    ExpectGolden(models::RegistryReviewReport{}, R"({
        "scannedAt": "0001-01-01T00:00:00Z", "entries": [], "notices": []
    })");
}
