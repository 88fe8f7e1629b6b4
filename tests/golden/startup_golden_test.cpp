// Programs started at sign-in.
#include "golden.h"
#include "models/startup.h"

#include <gtest/gtest.h>

using golden::ExpectGolden;

TEST(StartupGolden, AnEntryNamesItsLocationAndKnowledge) {
    models::StartupEntry entry;
    entry.id = "HKCU Run:OneDrive";
    entry.name = "OneDrive";
    entry.command = R"("C:\Users\Ann\AppData\Local\Microsoft\OneDrive\OneDrive.exe" /background)";
    entry.location = "HKCU Run";
    entry.enabled = true;
    entry.publisher = "Microsoft Corporation";
    entry.description = "Keeps files in sync with the cloud.";
    entry.impact = "High";
    ExpectGolden(entry, R"({
        "id": "HKCU Run:OneDrive",
        "name": "OneDrive",
        "command": "\"C:\\Users\\Ann\\AppData\\Local\\Microsoft\\OneDrive\\OneDrive.exe\" /background",
        "location": "HKCU Run",
        "enabled": true,
        "publisher": "Microsoft Corporation",
        "description": "Keeps files in sync with the cloud.",
        "impact": "High",
        "isCrucial": false
    })");
}
