// Baselines and their comparison: a list that was not captured is null, an empty one is [], the storage
// usage is an object, and a delta writes null for every list without an element.
#include "golden.h"
#include "models/baseline.h"

#include <gtest/gtest.h>

using golden::ExpectGolden;

TEST(BaselineGolden, ASnapshotTellsANotCapturedListFromAnEmptyOne) {
    models::BaselineSnapshot snapshot;
    snapshot.id = "baseline_1740830400";
    snapshot.timestamp = core::Timestamp::FromUnixNanos(1740830400LL * 1'000'000'000, 3600);
    snapshot.label = "Before the driver update";
    snapshot.osVersion = "Windows";
    snapshot.startupEntries.emplace();
    ExpectGolden(snapshot, R"({
        "id": "baseline_1740830400",
        "timestamp": "2025-03-01T13:00:00+01:00",
        "label": "Before the driver update",
        "osVersion": "Windows",
        "installedApps": null,
        "startupEntries": [],
        "storageUsage": {}
    })");
}

TEST(BaselineGolden, ADeltaWritesNullForEveryEmptyList) {
    models::BaselineDelta delta;
    delta.baselineId = "baseline_1740830400";
    delta.baselineLabel = "My PC setup";
    delta.baselineDate = core::Timestamp::FromUnixNanos(1740830400LL * 1'000'000'000, 0);
    delta.currentDate = core::Timestamp::FromUnixNanos(1740916800LL * 1'000'000'000, 0);
    delta.appsUpdated =
        std::vector<models::AppUpdateDelta>{{"Discord", "1.0.9170", "1.0.9180", "Discord Inc."}};
    delta.investigationLeads = std::vector<models::InvestigationLead>{
        {"Software", "1 applications updated to newer versions", "Investigation Lead", "Updates."}};
    ExpectGolden(delta, R"({
        "baselineId": "baseline_1740830400",
        "baselineLabel": "My PC setup",
        "baselineDate": "2025-03-01T12:00:00Z",
        "currentDate": "2025-03-02T12:00:00Z",
        "newStartupItems": null,
        "removedStartup": null,
        "appsInstalled": null,
        "appsRemoved": null,
        "appsUpdated": [
            {"name": "Discord", "oldVersion": "1.0.9170", "newVersion": "1.0.9180", "publisher": "Discord Inc."}
        ],
        "storageGrowth": null,
        "investigationLeads": [
            {"category": "Software", "summary": "1 applications updated to newer versions",
             "confidence": "Investigation Lead", "description": "Updates."}
        ]
    })");
    delta.notCaptured = {"installedApps"};
    EXPECT_EQ(core::JsonCodec<models::BaselineDelta>::Encode(delta)["notCaptured"],
              core::Json::array({"installedApps"}));
}
