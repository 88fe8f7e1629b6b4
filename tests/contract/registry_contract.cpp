// What every registry backend does: values of each type round-trip byte for byte, missing keys and values
// are 2 (never an empty value), names ignore case, and trees delete whole.
#include "contract/contract_test.h"

#include <algorithm>

namespace contract {
namespace {

using platform::Hive;
using platform::RegValue;
using platform::RegView;

class RegistryScope {
public:
    RegistryScope(platform::IRegistry& registry, std::string key)
        : m_registry(registry)
        , m_key(std::move(key)) {}
    ~RegistryScope() { (void)m_registry.DeleteTree(Hive::CurrentUser, m_key, RegView::Registry64); }
    std::string const& Key() const { return m_key; }

private:
    platform::IRegistry& m_registry;
    std::string m_key;
};

std::string UniqueKey(platform::IClock& clock) {
    return R"(Software\KelmiraContractTest\)" + std::to_string(clock.UniqueUnixNanos());
}

} // namespace

TEST_P(RegistryContract, ValuesOfEveryTypeRoundTrip) {
    auto& registry = pc.registry;
    RegistryScope const scope(registry, UniqueKey(pc.clock));
    struct Case {
        char const* name;
        RegValue value;
    };
    Case const cases[] = {
        {"Text", RegValue::String("C:\\Program Files\\Caf\xc3\xa9\\\xe6\x96\x87.exe")},
        {"Empty", RegValue::String("")},
        {"Expand", RegValue::ExpandString("%SystemRoot%\\system32\\x.dll")},
        {"Multi", RegValue::MultiString({"one", "two words", "\xc3\xa9"})},
        {"Dword", RegValue::Dword(0xDEADBEEF)},
        {"Qword", RegValue::Qword(0x0123456789ABCDEFull)},
        {"Binary", RegValue::Binary({0x00, 0xFF, 0x10, 0x00})},
        {"", RegValue::String("default value")},
    };
    for (auto const& c : cases) {
        ASSERT_TRUE(registry.Set(Hive::CurrentUser, scope.Key(), c.name, c.value, RegView::Registry64))
            << c.name;
        auto read = registry.Query(Hive::CurrentUser, scope.Key(), c.name, RegView::Registry64);
        ASSERT_TRUE(read) << c.name << ": " << read.error().text;
        EXPECT_EQ(*read, c.value) << c.name;
    }
    auto text = registry.Query(Hive::CurrentUser, scope.Key(), "TEXT", RegView::Registry64);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->AsString(),
              std::optional<std::string>("C:\\Program Files\\Caf\xc3\xa9\\\xe6\x96\x87.exe"));
    auto expand = registry.Query(Hive::CurrentUser, scope.Key(), "Expand", RegView::Registry64);
    ASSERT_TRUE(expand);
    EXPECT_EQ(expand->type, platform::kRegExpandSz);
    EXPECT_EQ(expand->AsString(), std::optional<std::string>("%SystemRoot%\\system32\\x.dll"));
    auto multi = registry.Query(Hive::CurrentUser, scope.Key(), "Multi", RegView::Registry64);
    ASSERT_TRUE(multi);
    EXPECT_EQ(multi->AsMultiString(),
              (std::optional<std::vector<std::string>>({"one", "two words", "\xc3\xa9"})));
    EXPECT_EQ(registry.Query(Hive::CurrentUser, scope.Key(), "Dword", RegView::Registry64)->AsDword(),
              std::optional<std::uint32_t>(0xDEADBEEF));
    EXPECT_EQ(registry.Query(Hive::CurrentUser, scope.Key(), "Qword", RegView::Registry64)->AsQword(),
              std::optional<std::uint64_t>(0x0123456789ABCDEFull));
}

TEST_P(RegistryContract, MissingKeysAndValuesAreTwoNeverEmpty) {
    auto& registry = pc.registry;
    RegistryScope const scope(registry, UniqueKey(pc.clock));
    ASSERT_TRUE(
        registry.Set(Hive::CurrentUser, scope.Key(), "present", RegValue::Dword(1), RegView::Registry64));

    auto exists = registry.KeyExists(Hive::CurrentUser, scope.Key() + R"(\Absent)", RegView::Registry64);
    ASSERT_TRUE(exists);
    EXPECT_FALSE(*exists);
    auto present = registry.KeyExists(Hive::CurrentUser, scope.Key(), RegView::Registry64);
    ASSERT_TRUE(present);
    EXPECT_TRUE(*present);

    auto missingValue = registry.Query(Hive::CurrentUser, scope.Key(), "absent", RegView::Registry64);
    ASSERT_FALSE(missingValue);
    EXPECT_EQ(missingValue.error().code, platform::kErrorFileNotFound);
    auto missingKey =
        registry.Query(Hive::CurrentUser, scope.Key() + R"(\Absent)", "present", RegView::Registry64);
    ASSERT_FALSE(missingKey);
    EXPECT_EQ(missingKey.error().code, platform::kErrorFileNotFound);
    auto deleteMissing = registry.DeleteValue(Hive::CurrentUser, scope.Key(), "absent", RegView::Registry64);
    ASSERT_FALSE(deleteMissing);
    EXPECT_EQ(deleteMissing.error().code, platform::kErrorFileNotFound);
    auto listMissing =
        registry.ValueNames(Hive::CurrentUser, scope.Key() + R"(\Absent)", RegView::Registry64);
    ASSERT_FALSE(listMissing);
    EXPECT_EQ(listMissing.error().code, platform::kErrorFileNotFound);
}

TEST_P(RegistryContract, EnumeratesIgnoresCaseAndDeletesTrees) {
    auto& registry = pc.registry;
    RegistryScope const scope(registry, UniqueKey(pc.clock));
    for (char const* sub : {"Alpha", "beta", R"(Gamma\Deep)"})
        ASSERT_TRUE(registry.CreateKey(Hive::CurrentUser, scope.Key() + "\\" + sub, RegView::Registry64));
    ASSERT_TRUE(registry.Set(Hive::CurrentUser, scope.Key(), "One", RegValue::Dword(1), RegView::Registry64));
    ASSERT_TRUE(registry.Set(Hive::CurrentUser, scope.Key(), "two", RegValue::Dword(2), RegView::Registry64));

    auto subkeys = registry.SubkeyNames(Hive::CurrentUser, scope.Key(), RegView::Registry64);
    ASSERT_TRUE(subkeys);
    std::sort(subkeys->begin(), subkeys->end());
    EXPECT_EQ(*subkeys, (std::vector<std::string>{"Alpha", "Gamma", "beta"}));
    auto values = registry.ValueNames(Hive::CurrentUser, scope.Key(), RegView::Registry64);
    ASSERT_TRUE(values);
    std::sort(values->begin(), values->end());
    EXPECT_EQ(*values, (std::vector<std::string>{"One", "two"}));

    // Key paths and value names ignore case, as Windows does.
    std::string upperKey = scope.Key();
    std::transform(upperKey.begin(), upperKey.end(), upperKey.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    auto two = registry.Query(Hive::CurrentUser, upperKey, "TWO", RegView::Registry64);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->AsDword(), std::optional<std::uint32_t>(2));
    ASSERT_TRUE(registry.DeleteValue(Hive::CurrentUser, upperKey, "ONE", RegView::Registry64));
    EXPECT_FALSE(registry.Query(Hive::CurrentUser, scope.Key(), "One", RegView::Registry64));

    ASSERT_TRUE(registry.DeleteTree(Hive::CurrentUser, scope.Key() + R"(\gamma)", RegView::Registry64));
    EXPECT_FALSE(*registry.KeyExists(Hive::CurrentUser, scope.Key() + R"(\Gamma\Deep)", RegView::Registry64));
    EXPECT_TRUE(*registry.KeyExists(Hive::CurrentUser, scope.Key() + R"(\Alpha)", RegView::Registry64));
}

TEST_P(RegistryContract, MachineWritesNeedElevation) {
    if (pc.processes.IsElevated())
        GTEST_SKIP() << (backend->IsWine() ? "WineUserIsElevated: Wine's token always reports elevated"
                                           : "running elevated");
    auto write = pc.registry.Set(Hive::LocalMachine, R"(Software\KelmiraContractTest)", "x",
                                 RegValue::Dword(1), RegView::Registry64);
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().code, platform::kErrorAccessDenied);
}

} // namespace contract
