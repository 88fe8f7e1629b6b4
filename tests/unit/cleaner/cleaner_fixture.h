// A small PC with the cleanup engine and its quarantine store wired as App wires them, a frozen clock, the
// four personal folders protected, and every history entry kept for the test to read.
#pragma once

#include "cleaner/engine.h"
#include "cleaner/quarantine.h"
#include "demo/cleanup_seed.h"
#include "platform/sim/clock.h"
#include "support/test_pc.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class CleanerTest : public ::testing::Test {
protected:
    CleanerTest() {
        auto store = cleaner::QuarantineManager::Create(pc.Platform());
        EXPECT_TRUE(store) << (store ? "" : store.error().Message());
        if (store)
            quarantine = std::move(*store);
        engine = std::make_unique<cleaner::Engine>(
            pc.Platform(), [this] { return protectedFolders; }, nullptr, quarantine.get(),
            [this](models::ActionHistoryEntry const& entry) { recorded.push_back(entry); });
    }

    void TearDown() override {
        auto status = pc.Builder().Status();
        EXPECT_TRUE(status) << (status ? "" : status.error().Message());
    }

    platform::IFileSystem& Files() { return pc.Platform().files; }

    // The file's bytes, or nothing when it cannot be read.
    std::optional<std::string> Content(std::string const& path) {
        auto text = Files().ReadFile(path);
        return text ? std::optional<std::string>(*text) : std::nullopt;
    }
    bool Exists(std::string const& path) { return Files().Lstat(path).HasValue(); }

    static models::CleanScanItem Item(std::string ruleId, std::string path) {
        models::CleanScanItem item;
        item.ruleId = std::move(ruleId);
        item.path = std::move(path);
        return item;
    }

    static constexpr char const* kProfile = R"(C:\Users\Ann)";

    platform::sim::ManualClock clock; // frozen: every stored name is made within one clock tick
    TestPc pc{&clock};
    demo::CleanupSeed seed{pc.Sim().Machine(), pc.Builder()};
    std::vector<std::string> protectedFolders{R"(C:\Users\Ann\Documents)", R"(C:\Users\Ann\Desktop)",
                                              R"(C:\Users\Ann\Downloads)", R"(C:\Users\Ann\Saved Games)"};
    std::unique_ptr<cleaner::QuarantineManager> quarantine;
    std::vector<models::ActionHistoryEntry> recorded;
    std::unique_ptr<cleaner::Engine> engine;
};
