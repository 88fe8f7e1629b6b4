#include "core/ids.h"
#include "core/size_text.h"
#include "core/utf.h"

#include <array>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(FormatBytes, UnitsAndBoundaries) {
    std::pair<std::int64_t, char const*> const cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {std::int64_t{1} << 40, "1.0 TB"},
        {std::int64_t{5} << 50, "5.0 PB"},
        {INT64_MAX, "8.0 EB"},
        {-5, "-5 B"},
    };
    for (auto const& [bytes, text] : cases)
        EXPECT_EQ(core::formatBytes(bytes), text) << "bytes = " << bytes;
}

TEST(Utf, RoundTripsAndReplacesIllFormedInput) {
    std::string const text = "C:\\Users\\\xc3\x85sa\\\xe6\x96\x87\\\xf0\x9f\x8e\xae.txt"; // Åsa, 文, 🎮
    std::u16string const wide = core::Utf8ToUtf16(text);
    EXPECT_EQ(wide.size(), 21u); // the emoji takes a surrogate pair
    EXPECT_EQ(core::Utf16ToUtf8(wide), text);
    EXPECT_TRUE(core::IsValidUtf8(text));

    EXPECT_EQ(core::Utf8ToUtf16("a\xff"
                                "b"),
              u"a\uFFFDb");
    EXPECT_EQ(core::Utf8ToUtf16("\xe6\x96"), u"\uFFFD\uFFFD"); // truncated sequence
    EXPECT_EQ(core::Utf8ToUtf16("\xc0\xaf"), u"\uFFFD\uFFFD"); // overlong slash
    EXPECT_EQ(core::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
    EXPECT_FALSE(core::IsValidUtf8("caf\xe9"));
    EXPECT_FALSE(core::IsValidUtf8("\xed\xa0\x80")); // an encoded surrogate
    EXPECT_TRUE(core::IsValidUtf8("\xef\xbf\xbd"));  // U+FFFD itself is fine
}

TEST(MonotonicNanos, NeverRepeatsEvenWhenTheClockDoes) {
    core::MonotonicNanos source;
    EXPECT_EQ(source.Next(100), 100);
    EXPECT_EQ(source.Next(100), 101); // the same reading
    EXPECT_EQ(source.Next(50), 102);  // the clock stepped back
    EXPECT_EQ(source.Next(500), 500);

    // Many threads reading one frozen clock still get distinct values.
    core::MonotonicNanos shared;
    std::vector<std::vector<std::int64_t>> seen(8);
    {
        std::vector<std::jthread> threads;
        for (auto& out : seen)
            threads.emplace_back([&shared, &out] {
                for (int i = 0; i < 1000; ++i)
                    out.push_back(shared.Next(42));
            });
    }
    std::set<std::int64_t> all;
    for (auto const& out : seen)
        all.insert(out.begin(), out.end());
    EXPECT_EQ(all.size(), 8000u);
}

TEST(Ids, TimeAndRandomForms) {
    EXPECT_EQ(core::MakeTimeId("batch", 1733312345123456789), "batch_1733312345123456789");
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 17);
    EXPECT_EQ(core::HexId(bytes), "00112233445566778899aabbccddeeff");
}
