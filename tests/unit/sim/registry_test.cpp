// The simulated registry's own rules: persistence across reopening, the hive aliases, and elevation.
#include "support/printers.h"
#include "support/test_pc.h"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace {

using platform::Hive;
using platform::RegValue;
using platform::RegView;

constexpr RegView kView = RegView::Registry64;

TEST(SimRegistry, AReopenedPcSeesEveryValueByteForByte) {
    TestPc pc;
    auto& registry = pc.Platform().registry;
    std::pair<char const*, RegValue> const values[] = {
        {"Text", RegValue::String("Caf\xc3\xa9 \xe6\x96\x87")},
        {"Expand", RegValue::ExpandString("%TEMP%\\x")},
        {"Multi", RegValue::MultiString({"a", "", "c"})}, // an empty item cannot round-trip as a list
        {"NoList", RegValue::MultiString({})},
        {"Dword", RegValue::Dword(7)},
        {"Qword", RegValue::Qword(1ull << 40)},
        {"Binary", RegValue::Binary({0, 1, 2, 255})},
        {"Unterminated", RegValue{platform::kRegSz, {'a', 0}}},
        {"OddType", RegValue{0x4242, {9, 8, 7}}},
        {"", RegValue::String("default")},
    };
    for (auto const& [name, value] : values)
        ASSERT_TRUE(registry.Set(Hive::CurrentUser, R"(Software\Kelmira\Test)", name, value, kView)) << name;
    ASSERT_TRUE(registry.CreateKey(Hive::CurrentUser, R"(Software\Kelmira\Test\Empty Child)", kView));

    auto reopened = pc.Reopen();
    auto& again = reopened->Registry();
    for (auto const& [name, value] : values) {
        auto read = again.Query(Hive::CurrentUser, R"(SOFTWARE\kelmira\TEST)", name, kView);
        ASSERT_TRUE(read) << name;
        EXPECT_EQ(*read, value) << name;
    }
    EXPECT_EQ(*again.ValueNames(Hive::CurrentUser, R"(Software\Kelmira\Test)", kView),
              (std::vector<std::string>{"Text", "Expand", "Multi", "NoList", "Dword", "Qword", "Binary",
                                        "Unterminated", "OddType", ""}));
    EXPECT_EQ(*again.SubkeyNames(Hive::CurrentUser, R"(Software\Kelmira\Test)", kView),
              std::vector<std::string>{"Empty Child"});
}

TEST(SimRegistry, KeysKeepTheCaseTheyWereCreatedWith) {
    TestPc pc;
    auto& registry = pc.Platform().registry;
    ASSERT_TRUE(
        registry.Set(Hive::CurrentUser, R"(Software\MixedCase\Sub)", "Name", RegValue::Dword(1), kView));
    ASSERT_TRUE(
        registry.Set(Hive::CurrentUser, R"(SOFTWARE\MIXEDCASE\SUB)", "NAME", RegValue::Dword(2), kView));
    EXPECT_EQ(*registry.SubkeyNames(Hive::CurrentUser, R"(software\mixedcase)", kView),
              std::vector<std::string>{"Sub"});
    EXPECT_EQ(*registry.ValueNames(Hive::CurrentUser, R"(Software\MixedCase\Sub)", kView),
              std::vector<std::string>{"Name"});
    EXPECT_EQ(registry.Query(Hive::CurrentUser, R"(Software\MixedCase\Sub)", "name", kView)->AsDword(), 2u);
}

TEST(SimRegistry, HiveAliasesShowTheSameKeys) {
    TestPc pc;
    auto& registry = pc.Platform().registry;
    std::string const sid = pc.Platform().processes.CurrentUserSid();
    ASSERT_TRUE(registry.Set(Hive::CurrentUser, R"(Software\Alias)", "v", RegValue::String("user"), kView));
    // HKU\<user SID> is HKCU, and writable without elevation.
    EXPECT_EQ(registry.Query(Hive::Users, sid + R"(\Software\Alias)", "v", kView)->AsString(), "user");
    ASSERT_TRUE(registry.Set(Hive::Users, sid + R"(\Software\Alias)", "w", RegValue::Dword(3), kView));
    EXPECT_EQ(pc.RegistryString(R"(HKEY_CURRENT_USER\Software\Alias)", "v"), "user");
    EXPECT_EQ(registry.Query(Hive::CurrentUser, R"(Software\Alias)", "w", kView)->AsDword(), 3u);
    auto users = registry.SubkeyNames(Hive::Users, "", kView);
    ASSERT_TRUE(users);
    EXPECT_EQ(*users, (std::vector<std::string>{".DEFAULT", sid, sid + "_Classes"}));

    // HKCR shows the machine's classes.
    pc.Builder().Value(Hive::LocalMachine, R"(SOFTWARE\Classes\.kel)", "", RegValue::String("Kelmira.File"));
    EXPECT_EQ(registry.Query(Hive::ClassesRoot, ".KEL", "", kView)->AsString(), "Kelmira.File");
}

TEST(SimRegistry, MachineWritesFollowElevation) {
    TestPc pc;
    auto& registry = pc.Platform().registry;
    pc.Builder().Value(Hive::LocalMachine, R"(SOFTWARE\Vendor)", "kept", RegValue::Dword(1));

    auto const denied = [](platform::Result<void> const& result) {
        return !result && result.error().code == platform::kErrorAccessDenied;
    };
    EXPECT_TRUE(
        denied(registry.Set(Hive::LocalMachine, R"(SOFTWARE\Vendor)", "x", RegValue::Dword(1), kView)));
    EXPECT_TRUE(denied(registry.CreateKey(Hive::LocalMachine, R"(SOFTWARE\Vendor)", kView)));
    EXPECT_TRUE(denied(registry.DeleteValue(Hive::LocalMachine, R"(SOFTWARE\Vendor)", "kept", kView)));
    EXPECT_TRUE(denied(registry.DeleteTree(Hive::LocalMachine, R"(SOFTWARE\Vendor)", kView)));
    EXPECT_TRUE(denied(registry.Set(Hive::ClassesRoot, ".x", "", RegValue::String("y"), kView)));
    EXPECT_TRUE(denied(registry.Set(Hive::Users, R"(.DEFAULT\Software)", "x", RegValue::Dword(1), kView)));
    // A missing key is reported as missing before any access check.
    EXPECT_EQ(registry.DeleteValue(Hive::LocalMachine, R"(SOFTWARE\Absent)", "x", kView).error().code,
              platform::kErrorFileNotFound);
    EXPECT_TRUE(registry.Query(Hive::LocalMachine, R"(SOFTWARE\Vendor)", "kept", kView));

    pc.Builder().Elevated(true);
    EXPECT_TRUE(registry.Set(Hive::LocalMachine, R"(SOFTWARE\Vendor)", "x", RegValue::Dword(1), kView));
    EXPECT_TRUE(registry.DeleteTree(Hive::LocalMachine, R"(SOFTWARE\Vendor)", kView));
    EXPECT_FALSE(*registry.KeyExists(Hive::LocalMachine, R"(SOFTWARE\Vendor)", kView));
    // The hive's root cannot go.
    EXPECT_TRUE(denied(registry.DeleteTree(Hive::CurrentUser, "", kView)));
}

TEST(SimRegistry, ConcurrentWritersAllLand) {
    TestPc pc;
    auto& registry = pc.Platform().registry;
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < 4; ++t) {
            writers.emplace_back([&registry, t] {
                for (int i = 0; i < 25; ++i)
                    (void)registry.Set(Hive::CurrentUser, R"(Software\Busy\T)" + std::to_string(t),
                                       std::to_string(i), RegValue::Dword(static_cast<std::uint32_t>(i)),
                                       kView);
            });
        }
    }
    auto reopened = pc.Reopen();
    for (int t = 0; t < 4; ++t) {
        auto names = reopened->Registry().ValueNames(Hive::CurrentUser,
                                                     R"(Software\Busy\T)" + std::to_string(t), kView);
        ASSERT_TRUE(names);
        EXPECT_EQ(names->size(), 25u);
    }
}

TEST(SimRegistry, ADamagedHiveFileStopsTheOpenWithASentence) {
    TestPc pc;
    {
        std::ofstream hive(pc.HostFolder() + "/registry/HKCU.json", std::ios::trunc);
        hive << R"({"name": "HKEY_CURRENT_USER", "values": [{"name": "x", "type": "REG_SZ", "hex": "zz"}]})";
    }
    auto opened = platform::sim::SimPlatform::Open(pc.HostFolder());
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().Message().find("HKCU.json: a value of HKEY_CURRENT_USER is damaged"),
              std::string::npos)
        << opened.error().Message();
}

} // namespace
