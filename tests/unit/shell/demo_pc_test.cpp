// The demo PC that a first start of the Linux build seeds: made once, opened afterwards.
#include "demo/demo.h"
#include "platform/sim/sim_platform.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

class DemoPcTest : public ::testing::Test {
protected:
    DemoPcTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelmira-demo-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            folder = pattern + "/pc"; // not there yet: seeding makes it
    }
    ~DemoPcTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(folder).parent_path(), ignored);
    }

    std::string folder;
};

TEST_F(DemoPcTest, SeedsAGamersPcOnceAndOpensItAfterwards) {
    ASSERT_FALSE(folder.empty());
    EXPECT_FALSE(demo::HoldsPc(folder));
    auto seeded = demo::SeedDemoPc(folder);
    ASSERT_TRUE(seeded) << seeded.error().Message();
    EXPECT_TRUE(demo::HoldsPc(folder));

    auto sim = platform::sim::SimPlatform::Open(folder);
    ASSERT_TRUE(sim) << sim.error().Message();
    platform::Platform& pc = (*sim)->Platform();
    auto steam =
        pc.registry.Query(platform::Hive::CurrentUser, R"(Software\Microsoft\Windows\CurrentVersion\Run)",
                          "Steam", platform::RegView::Default);
    ASSERT_TRUE(steam);
    EXPECT_EQ(steam->AsString(), R"("C:\Program Files (x86)\Steam\steam.exe" -silent)");
    auto notes = pc.files.ReadFile(R"(C:\Users\Ann\Documents\Notes.txt)");
    ASSERT_TRUE(notes) << notes.error().text;
    EXPECT_TRUE(notes->starts_with("Ranked settings:"));
    int tempEntries = 0;
    auto listed = pc.files.ListDir(R"(C:\Users\Ann\AppData\Local\Temp)", [&](platform::FileInfo const&) {
        ++tempEntries;
        return true;
    });
    ASSERT_TRUE(listed) << listed.error().text;
    EXPECT_GE(tempEntries, 3);

    auto again = demo::SeedDemoPc(folder);
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().Message().find("it already holds one"), std::string::npos)
        << again.error().Message();
}

} // namespace
