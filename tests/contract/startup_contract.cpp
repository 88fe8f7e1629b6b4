// Moving a sign-in value between Run and RunDisabled on every registry backend: the type and the data
// travel unchanged, a stale or doubled entry changes nothing, and the value never ends in both keys or in
// neither, even when the source disappears halfway through.
#include "contract/contract_test.h"
#include "startup/entries.h"

#include <functional>

namespace contract {
namespace {

using platform::Hive;
using platform::RegValue;
using platform::RegView;

constexpr RegView kView = RegView::Registry64;

// Forwards to a real registry and runs `beforeSet` once, just before the first write.
class InterposedRegistry : public platform::IRegistry {
public:
    InterposedRegistry(platform::IRegistry& inner, std::function<void()> beforeSet)
        : m_inner(inner)
        , m_beforeSet(std::move(beforeSet)) {}

    platform::Result<bool> KeyExists(Hive hive, std::string_view key, RegView view) override {
        return m_inner.KeyExists(hive, key, view);
    }
    platform::Result<void> CreateKey(Hive hive, std::string_view key, RegView view) override {
        return m_inner.CreateKey(hive, key, view);
    }
    platform::Result<std::vector<std::string>> SubkeyNames(Hive hive, std::string_view key,
                                                           RegView view) override {
        return m_inner.SubkeyNames(hive, key, view);
    }
    platform::Result<std::vector<std::string>> ValueNames(Hive hive, std::string_view key,
                                                          RegView view) override {
        return m_inner.ValueNames(hive, key, view);
    }
    platform::Result<RegValue> Query(Hive hive, std::string_view key, std::string_view name,
                                     RegView view) override {
        return m_inner.Query(hive, key, name, view);
    }
    platform::Result<void> Set(Hive hive, std::string_view key, std::string_view name, RegValue const& value,
                               RegView view) override {
        if (auto hook = std::exchange(m_beforeSet, nullptr))
            hook();
        return m_inner.Set(hive, key, name, value, view);
    }
    platform::Result<void> DeleteValue(Hive hive, std::string_view key, std::string_view name,
                                       RegView view) override {
        return m_inner.DeleteValue(hive, key, name, view);
    }
    platform::Result<void> DeleteTree(Hive hive, std::string_view key, RegView view) override {
        return m_inner.DeleteTree(hive, key, view);
    }
    platform::Result<void> CheckWritable(Hive hive, std::string_view key, RegView view) override {
        return m_inner.CheckWritable(hive, key, view);
    }

private:
    platform::IRegistry& m_inner;
    std::function<void()> m_beforeSet;
};

class StartupKeys {
public:
    explicit StartupKeys(platform::Platform& pc)
        : m_registry(pc.registry)
        , m_root(R"(Software\KelmiraContractTest\)" + std::to_string(pc.clock.UniqueUnixNanos())) {}
    ~StartupKeys() { (void)m_registry.DeleteTree(Hive::CurrentUser, m_root, kView); }

    std::string Run() const { return m_root + R"(\Run)"; }
    std::string Disabled() const { return m_root + R"(\RunDisabled)"; }
    std::optional<RegValue> Get(std::string const& key, std::string_view name) {
        auto value = m_registry.Query(Hive::CurrentUser, key, name, kView);
        return value ? std::optional<RegValue>(*value) : std::nullopt;
    }

private:
    platform::IRegistry& m_registry;
    std::string m_root;
};

} // namespace

TEST_P(StartupMoveContract, TypesTravelBothWaysAndRunDisabledIsCreated) {
    StartupKeys k(pc);
    std::string const command = R"(%LOCALAPPDATA%\Discord\Update.exe --processStart Discord.exe)";
    ASSERT_TRUE(
        pc.registry.Set(Hive::CurrentUser, k.Run(), "Discord", RegValue::ExpandString(command), kView));
    ASSERT_TRUE(pc.registry.Set(Hive::CurrentUser, k.Run(), "Plain", RegValue::String("C:\\p.exe"), kView));
    ASSERT_FALSE(*pc.registry.KeyExists(Hive::CurrentUser, k.Disabled(), kView));

    ASSERT_TRUE(startup::MoveRegistryValue(pc.registry, Hive::CurrentUser, k.Run(), k.Disabled(), "Discord",
                                           command));
    EXPECT_EQ(k.Get(k.Run(), "Discord"), std::nullopt);
    EXPECT_EQ(k.Get(k.Disabled(), "Discord"), RegValue::ExpandString(command));

    ASSERT_TRUE(startup::MoveRegistryValue(pc.registry, Hive::CurrentUser, k.Disabled(), k.Run(), "Discord",
                                           command));
    EXPECT_EQ(k.Get(k.Run(), "Discord"), RegValue::ExpandString(command));
    EXPECT_EQ(k.Get(k.Disabled(), "Discord"), std::nullopt);

    ASSERT_TRUE(startup::MoveRegistryValue(pc.registry, Hive::CurrentUser, k.Run(), k.Disabled(), "Plain",
                                           "C:\\p.exe"));
    EXPECT_EQ(k.Get(k.Disabled(), "Plain"), RegValue::String("C:\\p.exe"));
}

TEST_P(StartupMoveContract, AStaleOrDoubledEntryChangesNothing) {
    StartupKeys keys(pc);
    ASSERT_TRUE(pc.registry.Set(Hive::CurrentUser, keys.Run(), "Steam", RegValue::String("steam.exe -silent"),
                                kView));
    ASSERT_TRUE(pc.registry.Set(Hive::CurrentUser, keys.Run(), "Both", RegValue::String("a.exe"), kView));
    ASSERT_TRUE(
        pc.registry.Set(Hive::CurrentUser, keys.Disabled(), "Both", RegValue::String("b.exe"), kView));

    auto changed = startup::MoveRegistryValue(pc.registry, Hive::CurrentUser, keys.Run(), keys.Disabled(),
                                              "Steam", "steam.exe");
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().Message(), startup::kEntryChanged);
    auto doubled = startup::MoveRegistryValue(pc.registry, Hive::CurrentUser, keys.Run(), keys.Disabled(),
                                              "Both", "a.exe");
    ASSERT_FALSE(doubled);
    EXPECT_EQ(doubled.error().Message(), startup::kDestinationHasEntry);

    EXPECT_EQ(keys.Get(keys.Run(), "Steam"), RegValue::String("steam.exe -silent"));
    EXPECT_EQ(keys.Get(keys.Disabled(), "Steam"), std::nullopt);
    EXPECT_EQ(keys.Get(keys.Run(), "Both"), RegValue::String("a.exe"));
    EXPECT_EQ(keys.Get(keys.Disabled(), "Both"), RegValue::String("b.exe"));
}

TEST_P(StartupMoveContract, ASourceThatVanishesMidMoveLeavesExactlyOneCopy) {
    StartupKeys keys(pc);
    ASSERT_TRUE(
        pc.registry.Set(Hive::CurrentUser, keys.Run(), "Spotify", RegValue::String("spotify.exe"), kView));
    // Another toggle removes the source between our check and our write.
    InterposedRegistry racing(
        pc.registry, [&] { (void)pc.registry.DeleteValue(Hive::CurrentUser, keys.Run(), "Spotify", kView); });
    ASSERT_TRUE(startup::MoveRegistryValue(racing, Hive::CurrentUser, keys.Run(), keys.Disabled(), "Spotify",
                                           "spotify.exe"));
    EXPECT_EQ(keys.Get(keys.Run(), "Spotify"), std::nullopt);
    EXPECT_EQ(keys.Get(keys.Disabled(), "Spotify"), RegValue::String("spotify.exe"));

    // Moving again finds the source gone and the value where it was going: already moved.
    EXPECT_TRUE(startup::MoveRegistryValue(pc.registry, Hive::CurrentUser, keys.Run(), keys.Disabled(),
                                           "Spotify", "spotify.exe"));
    EXPECT_EQ(keys.Get(keys.Disabled(), "Spotify"), RegValue::String("spotify.exe"));
    auto gone = startup::MoveRegistryValue(pc.registry, Hive::CurrentUser, keys.Run(), keys.Disabled(),
                                           "Nothing", "x");
    EXPECT_FALSE(gone);
}

} // namespace contract
