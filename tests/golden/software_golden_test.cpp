// Installed applications as the inventory lists them.
#include "golden.h"
#include "models/software.h"

#include <gtest/gtest.h>

using golden::ExpectGolden;

TEST(SoftwareGolden, AnInstalledAppKeepsItsRegisteredTexts) {
    models::InstalledApp app;
    app.name = "7-Zip 24.08 (x64)";
    app.version = "24.08";
    app.publisher = "Igor Pavlov";
    app.installDate = "20240812";
    app.installLocation = R"(C:\Program Files\7-Zip\)";
    app.uninstallString = R"("C:\Program Files\7-Zip\Uninstall.exe")";
    app.estimatedSizeKb = 5944;
    app.formattedSize = "5.8 MB";
    app.source = "HKLM";
    // The name holds ")" followed by a quote, hence the delimiter.
    ExpectGolden(app, R"json({
        "name": "7-Zip 24.08 (x64)",
        "version": "24.08",
        "publisher": "Igor Pavlov",
        "installDate": "20240812",
        "installLocation": "C:\\Program Files\\7-Zip\\",
        "uninstallString": "\"C:\\Program Files\\7-Zip\\Uninstall.exe\"",
        "estimatedSizeKb": 5944,
        "formattedSize": "5.8 MB",
        "source": "HKLM"
    })json");
    // Without a registered size the size text stays empty, and is still written.
    ExpectGolden(models::InstalledApp{}, R"({
        "name": "", "version": "", "publisher": "", "installDate": "", "installLocation": "",
        "uninstallString": "", "estimatedSizeKb": 0, "formattedSize": "", "source": ""
    })");
}
