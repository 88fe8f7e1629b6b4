// Environment variables, known folders, and facts about the running program.
#include "contract/contract_test.h"

namespace contract {

TEST_P(EnvironmentContract, VariablesUnsetAndEmptyAreBothAbsent) {
    auto& env = pc.environment;
    std::string const name = "KELMIRA_CONTRACT_" + std::to_string(pc.clock.UniqueUnixNanos());
    EXPECT_EQ(env.Get(name), std::nullopt);
    ASSERT_TRUE(env.Set(name, std::string_view("C:\\Some Folder")));
    EXPECT_EQ(env.Get(name), std::optional<std::string>("C:\\Some Folder"));
    EXPECT_EQ(env.Expand("%" + name + "%\\x;%KELMIRA_NO_SUCH_VARIABLE%"),
              "C:\\Some Folder\\x;%KELMIRA_NO_SUCH_VARIABLE%");
    ASSERT_TRUE(env.Set(name, std::string_view("")));
    EXPECT_EQ(env.Get(name), std::nullopt);
    ASSERT_TRUE(env.Set(name, std::nullopt));
    EXPECT_EQ(env.Get(name), std::nullopt);
}

TEST_P(EnvironmentContract, KnownFoldersAndProgramFactsAreAbsolute) {
    auto& env = pc.environment;
    for (auto folder : {platform::KnownFolder::Documents, platform::KnownFolder::Desktop,
                        platform::KnownFolder::Downloads, platform::KnownFolder::SavedGames,
                        platform::KnownFolder::LocalAppData, platform::KnownFolder::Profile}) {
        auto path = env.KnownFolderPath(folder);
        ASSERT_TRUE(path) << static_cast<int>(folder) << ": " << path.error().text;
        EXPECT_TRUE(core::winpath::IsAbs(*path)) << *path;
    }
    auto documents = env.KnownFolderPath(platform::KnownFolder::Documents);
    auto profile = env.KnownFolderPath(platform::KnownFolder::Profile);
    EXPECT_TRUE(core::winpath::IsInside(*documents, *profile)) << *documents << " / " << *profile;

    auto exe = env.ExecutablePath();
    ASSERT_TRUE(exe);
    EXPECT_TRUE(core::winpath::IsAbs(*exe)) << *exe;
    EXPECT_TRUE(core::winpath::IsInside(env.SystemDirectory(), env.WindowsDirectory()));
    EXPECT_TRUE(core::winpath::EqualFold(core::winpath::Base(env.SystemDirectory()), "System32"));
    EXPECT_NE(env.CurrentPid(), 0u);

    auto split = env.SplitCommandLine(R"("C:\Program Files\App\u.exe" /S "a b" c\"d)");
    ASSERT_TRUE(split);
    EXPECT_EQ(*split, (std::vector<std::string>{R"(C:\Program Files\App\u.exe)", "/S", "a b", R"(c"d)"}));
}

TEST_P(ClockAndCryptoContract, UniqueNanosNeverRepeat) {
    auto& clock = pc.clock;
    std::int64_t previous = clock.UniqueUnixNanos();
    for (int i = 0; i < 10000; ++i) {
        std::int64_t const next = clock.UniqueUnixNanos();
        ASSERT_GT(next, previous);
        previous = next;
    }
    // Roughly now: after 2020 and before 2200.
    EXPECT_GT(clock.NowUnixNanos(), std::int64_t{1577836800} * 1000000000);
    EXPECT_LT(clock.NowUnixNanos(), std::int64_t{7258118400} * 1000000000);
    int const offset = clock.LocalOffsetSeconds(clock.NowUnixNanos());
    EXPECT_LE(offset, 14 * 3600);
    EXPECT_GE(offset, -12 * 3600);
    EXPECT_EQ(offset % 900, 0);
    std::int64_t const steady = clock.SteadyNanos();
    EXPECT_GE(clock.SteadyNanos(), steady);
}

TEST_P(ClockAndCryptoContract, Sha256AndRandomBytes) {
    auto& crypto = pc.crypto;
    auto hex = [](platform::Sha256Digest const& digest) {
        return core::ToHex(std::span<std::uint8_t const>(digest.data(), digest.size()));
    };
    EXPECT_EQ(hex(crypto.Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(crypto.Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    auto hasher = crypto.NewSha256();
    std::string const chunk(1000, 'a');
    for (int i = 0; i < 1000; ++i)
        hasher->Update(
            std::span<std::uint8_t const>(reinterpret_cast<std::uint8_t const*>(chunk.data()), chunk.size()));
    EXPECT_EQ(hex(hasher->Finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");

    std::array<std::uint8_t, 16> first{};
    std::array<std::uint8_t, 16> second{};
    ASSERT_TRUE(crypto.RandomBytes(first));
    ASSERT_TRUE(crypto.RandomBytes(second));
    EXPECT_NE(first, second);
}

} // namespace contract
