// Gaming and memory records: unsigned widths, a trim's list that is [] when empty, floating-point readings.
#include "golden.h"
#include "models/gaming.h"

#include <gtest/gtest.h>

using golden::At;
using golden::ExpectGolden;

TEST(GamingGolden, ProcessesUseUnsignedWidths) {
    models::MemoryProcess process;
    process.pid = 4294967295u;
    process.identity = "4294967295:133853082000000000";
    process.name = "chrome.exe";
    process.path = R"(C:\Program Files\Google\Chrome\Application\chrome.exe)";
    process.workingSetBytes = 18446744073709551615u; // beyond int64, still exact
    process.foreground = true;
    ExpectGolden(process, R"({
        "pid": 4294967295,
        "identity": "4294967295:133853082000000000",
        "name": "chrome.exe",
        "path": "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
        "workingSetBytes": 18446744073709551615,
        "foreground": true
    })");

    auto parsed = core::ParseJson(R"({"pid": 4294967296})");
    ASSERT_TRUE(parsed);
    auto refused = core::JsonCodec<models::MemoryProcess>::Decode(*parsed);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Message(), "pid: expected a whole number from 0 to 4294967295");
}

TEST(GamingGolden, ATrimWithoutProblemsHasAnEmptyErrorList) {
    models::MemoryTrimResult result;
    result.recordedAt = At("2025-03-01T14:05:09.25+02:00");
    result.mode = "manual";
    result.targetMB = 512;
    result.attempted = 3;
    result.trimmed = 3;
    result.workingSetReductionBytes = 734003200;
    ExpectGolden(result, R"({
        "recordedAt": "2025-03-01T14:05:09.25+02:00",
        "mode": "manual",
        "targetMB": 512,
        "attempted": 3,
        "trimmed": 3,
        "workingSetReductionBytes": 734003200,
        "errors": []
    })");

    result.mode = "game-start";
    result.trimmed = 2;
    result.errors = {"Skipped svchost.exe (4120): access is denied."};
    ExpectGolden(result, R"({
        "recordedAt": "2025-03-01T14:05:09.25+02:00", "mode": "game-start", "targetMB": 512, "attempted": 3,
        "trimmed": 2, "workingSetReductionBytes": 734003200,
        "errors": ["Skipped svchost.exe (4120): access is denied."]
    })");
}

TEST(GamingGolden, GameSessionConfigWritesItsTrimList) {
    ExpectGolden(models::GameSessionConfig{}, R"({
        "enabled": false, "gamePath": "", "trimPaths": [], "trimOnStart": false, "aboveNormal": false,
        "memoryThreshold": 0, "trimTargetMB": 0
    })");

    models::GameSessionConfig config;
    config.enabled = true;
    config.gamePath = R"(D:\Games\Quarry\quarry.exe)";
    config.trimPaths = {R"(C:\Program Files\Google\Chrome\Application\chrome.exe)",
                        R"(C:\Users\Ann\AppData\Local\Discord\app-1.0.9163\Discord.exe)"};
    config.trimOnStart = true;
    config.aboveNormal = true;
    config.memoryThreshold = 85;
    config.trimTargetMB = 1024;
    ExpectGolden(config, R"({
        "enabled": true,
        "gamePath": "D:\\Games\\Quarry\\quarry.exe",
        "trimPaths": ["C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
                      "C:\\Users\\Ann\\AppData\\Local\\Discord\\app-1.0.9163\\Discord.exe"],
        "trimOnStart": true,
        "aboveNormal": true,
        "memoryThreshold": 85,
        "trimTargetMB": 1024
    })");
}

TEST(GamingGolden, TimerAndDisplayReadings) {
    models::TimerResolutionInfo timer;
    timer.available = true;
    timer.currentResolutionMs = 15.625;
    timer.minResolutionMs = 15.625;
    timer.maxResolutionMs = 0.5;
    timer.explanation = "Windows manages the timer; no program is asking for a finer interval.";
    ExpectGolden(timer, R"({
        "available": true,
        "requestActive": false,
        "currentResolutionMs": 15.625,
        "minResolutionMs": 15.625,
        "maxResolutionMs": 0.5,
        "isOptimal": false,
        "explanation": "Windows manages the timer; no program is asking for a finer interval."
    })");

    models::DisplayRefreshRateInfo display{"2560x1440", 60, 165, true, 64};
    ExpectGolden(display, R"({
        "currentResolution": "2560x1440",
        "currentRefreshRateHz": 60,
        "maxSupportedRefreshRateHz": 165,
        "isBottlenecked": true,
        "missedSmoothnessPct": 64
    })");
}
