// Times as RFC 3339 text with their own offset. The expected instants were worked out independently of the
// code (calendar tables), so a wrong day count shows up as a wrong text.
#include "core/time.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kNanos = 1000000000;
// 2025-03-01T13:05:09Z.
constexpr std::int64_t kMarchFirst = 1740834309;

} // namespace

TEST(Timestamp, DefaultIsTheZeroTimeWrittenInUtc) {
    core::Timestamp const zero;
    EXPECT_TRUE(zero.IsZero());
    EXPECT_EQ(zero.UnixSeconds(), -62135596800);
    EXPECT_EQ(FormatRfc3339(zero), "0001-01-01T00:00:00Z");
    // The zero instant has one spelling, whatever offset it was made with.
    auto const withOffset = core::Timestamp::FromUnixSeconds(-62135596800, 0, 3600);
    EXPECT_TRUE(withOffset.IsZero());
    EXPECT_EQ(FormatRfc3339(withOffset), "0001-01-01T00:00:00Z");
    EXPECT_FALSE(core::Timestamp::FromUnixNanos(0, 0).IsZero());
}

TEST(Timestamp, FormatsInItsOwnOffsetWithATrimmedFraction) {
    struct Case {
        std::int64_t unixSeconds;
        int nanoseconds;
        int offsetSeconds;
        char const* text;
    };
    Case const cases[] = {
        {kMarchFirst, 123456700, 3600, "2025-03-01T14:05:09.1234567+01:00"},
        {kMarchFirst, 123456700, -19800, "2025-03-01T07:35:09.1234567-05:30"},
        {kMarchFirst, 0, 0, "2025-03-01T13:05:09Z"},
        {kMarchFirst, 500000000, 0, "2025-03-01T13:05:09.5Z"},
        {kMarchFirst, 1, 0, "2025-03-01T13:05:09.000000001Z"},
        {kMarchFirst, 999999999, 0, "2025-03-01T13:05:09.999999999Z"},
        {kMarchFirst, 120000000, 45 * 60, "2025-03-01T13:50:09.12+00:45"},
        {0, 0, 0, "1970-01-01T00:00:00Z"},
        {-1, 999999999, 0, "1969-12-31T23:59:59.999999999Z"},
        // The offset moves the local date across midnight, a leap day and a year end.
        {1709249400, 0, 3600, "2024-03-01T00:30:00+01:00"},
        {1709249400, 0, -3600, "2024-02-29T22:30:00-01:00"},
        {1735696800, 0, -19800, "2024-12-31T20:30:00-05:30"},
        {1735696800, 0, 23 * 3600 + 59 * 60, "2025-01-02T01:59:00+23:59"},
        // Century and era boundaries of the calendar.
        {951825600, 0, 0, "2000-02-29T12:00:00Z"},
        {-2203891200, 0, 0, "1900-03-01T00:00:00Z"},
        {-11670912000, 0, 0, "1600-03-01T00:00:00Z"},
        {-11644473600, 0, 0, "1601-01-01T00:00:00Z"},
        {253402300799, 999999999, 0, "9999-12-31T23:59:59.999999999Z"},
        {-62135596800, 1, 0, "0001-01-01T00:00:00.000000001Z"},
    };
    for (auto const& c : cases) {
        auto const time = core::Timestamp::FromUnixSeconds(c.unixSeconds, c.nanoseconds, c.offsetSeconds);
        EXPECT_EQ(FormatRfc3339(time), c.text)
            << c.unixSeconds << " + " << c.nanoseconds << " ns at " << c.offsetSeconds;
    }
}

TEST(Timestamp, FactoriesKeepTheInvariants) {
    struct Case {
        core::Timestamp time;
        char const* text = nullptr;
    };
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    Case const cases[] = {
        // Every int64 of nanoseconds is in range, the far ends included.
        {core::Timestamp::FromUnixNanos(kMax, 0), "2262-04-11T23:47:16.854775807Z"},
        {core::Timestamp::FromUnixNanos(kMin, 0), "1677-09-21T00:12:43.145224192Z"},
        {core::Timestamp::FromUnixNanos(-1, 0), "1969-12-31T23:59:59.999999999Z"},
        {core::Timestamp::FromUnixNanos(kMarchFirst * kNanos + 10, 3600),
         "2025-03-01T14:05:09.00000001+01:00"},
        // Nanoseconds outside one second carry into the seconds, both ways.
        {core::Timestamp::FromUnixSeconds(10, -1, 0), "1970-01-01T00:00:09.999999999Z"},
        {core::Timestamp::FromUnixSeconds(10, 1500000000, 0), "1970-01-01T00:00:11.5Z"},
        // Offsets are whole minutes within ±23:59.
        {core::Timestamp::FromUnixSeconds(0, 0, 3661), "1970-01-01T01:01:00+01:01"},
        {core::Timestamp::FromUnixSeconds(0, 0, -3661), "1969-12-31T22:59:00-01:01"},
        {core::Timestamp::FromUnixSeconds(0, 0, 100000), "1970-01-01T23:59:00+23:59"},
        {core::Timestamp::FromUnixSeconds(0, 0, -100000), "1969-12-31T00:01:00-23:59"},
        // A local time outside the years 1 to 9999 is shown in UTC; an instant outside them is clamped.
        {core::Timestamp::FromUnixSeconds(-62135596800 + 60, 0, -3600), "0001-01-01T00:01:00Z"},
        {core::Timestamp::FromUnixSeconds(253402300799 - 60, 0, 3600), "9999-12-31T23:58:59Z"},
        {core::Timestamp::FromUnixSeconds(kMin, 0, 3600), "0001-01-01T00:00:00Z"},
        {core::Timestamp::FromUnixSeconds(kMax, 0, 3600), "9999-12-31T23:59:59.999999999Z"},
        {core::Timestamp::FromUnixSeconds(kMax, -1000000000, 0), "9999-12-31T23:59:59.999999999Z"},
        // Another offset, the same instant.
        {core::Timestamp::FromUnixSeconds(kMarchFirst, 0, 3600).WithOffset(-19800),
         "2025-03-01T07:35:09-05:30"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(FormatRfc3339(c.time), c.text);
        EXPECT_GE(c.time.Nanoseconds(), 0) << c.text;
        EXPECT_LE(c.time.Nanoseconds(), 999999999) << c.text;
        EXPECT_EQ(c.time.OffsetSeconds() % 60, 0) << c.text;
    }
    EXPECT_TRUE(core::Timestamp::FromUnixSeconds(kMin, 0, 0).IsZero());
}

TEST(Timestamp, UnixNanosRoundTripWhereAnInt64HoldsThem) {
    for (std::int64_t nanos : {std::numeric_limits<std::int64_t>::min(), std::int64_t{-1}, std::int64_t{0},
                               kMarchFirst * kNanos + 123456700, std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_EQ(core::Timestamp::FromUnixNanos(nanos, 7200).ToUnixNanos(),
                  std::optional<std::int64_t>(nanos));
    }
    EXPECT_EQ(core::Timestamp().ToUnixNanos(), std::nullopt);
    // One nanosecond past either end of the int64 range.
    EXPECT_EQ(core::Timestamp::FromUnixSeconds(9223372036, 854775808, 0).ToUnixNanos(), std::nullopt);
    EXPECT_EQ(core::Timestamp::FromUnixSeconds(-9223372037, 145224191, 0).ToUnixNanos(), std::nullopt);
}

TEST(Timestamp, ComparesInstantsNotLocalTexts) {
    auto const at = [](char const* text) {
        return *core::ParseRfc3339(text);
    };
    EXPECT_EQ(at("2025-03-01T14:00:00+01:00"), at("2025-03-01T13:00:00Z"));
    EXPECT_EQ(at("2025-03-01T07:30:00-05:30"), at("2025-03-01T13:00:00Z"));
    // Later on the wall clock, earlier in fact.
    EXPECT_LT(at("2025-03-01T14:00:00+01:00"), at("2025-03-01T13:30:00Z"));
    EXPECT_LT(at("2025-03-01T13:00:00.000000001Z"), at("2025-03-01T13:00:00.00000001Z"));
    EXPECT_GT(at("2025-03-01T13:00:00.1Z"), at("2025-03-01T13:00:00Z"));
    EXPECT_LT(core::Timestamp(), at("0001-01-01T00:00:00.000000001Z"));
}

TEST(ParseRfc3339, KeepsOffsetAndFractionSoTheTextComesBackUnchanged) {
    char const* const texts[] = {
        "2025-03-01T14:05:09.1234567+01:00",
        "2025-03-01T07:35:09.1234567-05:30",
        "2025-03-01T13:05:09Z",
        "2025-03-01T13:05:09.5Z",
        "2025-03-01T13:05:09.000000001+00:01",
        "1969-12-31T23:59:59.999999999-23:59",
        "2024-02-29T00:00:00+14:00",
        "2000-02-29T23:59:59.12-12:00",
        "0001-01-01T00:00:00Z",
        "0001-01-01T00:30:00+01:00", // local year 1, instant the year before
        "9999-12-31T23:59:59.999999999Z",
        "9999-12-31T23:59:59-01:00", // local year 9999, instant the year after
    };
    for (char const* text : texts) {
        auto const parsed = core::ParseRfc3339(text);
        ASSERT_TRUE(parsed) << text << ": " << parsed.error().Message();
        EXPECT_EQ(FormatRfc3339(*parsed), text);
    }
    auto const parsed = core::ParseRfc3339("2025-03-01T14:05:09.1234567+01:00");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->UnixSeconds(), kMarchFirst);
    EXPECT_EQ(parsed->Nanoseconds(), 123456700);
    EXPECT_EQ(parsed->OffsetSeconds(), 3600);
}

TEST(ParseRfc3339, AcceptsEverySpellingAndWritesItsCanonicalForm) {
    std::pair<char const*, char const*> const cases[] = {
        {"2025-03-01t13:05:09z", "2025-03-01T13:05:09Z"},
        {"2025-03-01T13:05:09+00:00", "2025-03-01T13:05:09Z"},
        {"2025-03-01T13:05:09-00:00", "2025-03-01T13:05:09Z"}, // "offset unknown" is still UTC
        {"2025-03-01T13:05:09.100+01:00", "2025-03-01T13:05:09.1+01:00"},
        {"2025-03-01T13:05:09.000000000Z", "2025-03-01T13:05:09Z"},
        {"2016-12-31T23:59:60Z", "2017-01-01T00:00:00Z"},      // a leap second folds into the next one
        {"0001-01-01T01:00:00+01:00", "0001-01-01T00:00:00Z"}, // the zero instant
    };
    for (auto const& [text, canonical] : cases) {
        auto const parsed = core::ParseRfc3339(text);
        ASSERT_TRUE(parsed) << text << ": " << parsed.error().Message();
        EXPECT_EQ(FormatRfc3339(*parsed), canonical) << text;
    }
}

TEST(ParseRfc3339, RefusesWithOneSentenceNamingTheText) {
    std::pair<std::string, std::string> const cases[] = {
        {"", R"(invalid time "": expected the form 2025-03-01T14:05:09+01:00)"},
        {"2025-03-01", R"(invalid time "2025-03-01": expected the form 2025-03-01T14:05:09+01:00)"},
        {"2025-03-01 14:05:09Z",
         R"(invalid time "2025-03-01 14:05:09Z": expected the form 2025-03-01T14:05:09+01:00)"},
        {"2025-03-01T14:05:09",
         R"(invalid time "2025-03-01T14:05:09": expected the form 2025-03-01T14:05:09+01:00)"},
        {"2025-03-01T14:05Z",
         R"(invalid time "2025-03-01T14:05Z": expected the form 2025-03-01T14:05:09+01:00)"},
        {"2025-03-01T14:05:09+0100",
         R"(invalid time "2025-03-01T14:05:09+0100": expected the form 2025-03-01T14:05:09+01:00)"},
        {"2025-03-01T14:05:09+01",
         R"(invalid time "2025-03-01T14:05:09+01": expected the form 2025-03-01T14:05:09+01:00)"},
        {"2025-03-01T14:05:09.Z",
         R"(invalid time "2025-03-01T14:05:09.Z": expected the form 2025-03-01T14:05:09+01:00)"},
        {"2025-03-01T14:05:09,5Z",
         R"(invalid time "2025-03-01T14:05:09,5Z": expected the form 2025-03-01T14:05:09+01:00)"},
        {"2025-3-01T14:05:09Z",
         R"(invalid time "2025-3-01T14:05:09Z": expected the form 2025-03-01T14:05:09+01:00)"},
        {"12025-03-01T14:05:09Z",
         R"(invalid time "12025-03-01T14:05:09Z": expected the form 2025-03-01T14:05:09+01:00)"},
        {"2025-03-01T14:05:09Z ",
         R"(invalid time "2025-03-01T14:05:09Z ": expected the form 2025-03-01T14:05:09+01:00)"},
        {" 2025-03-01T14:05:09Z",
         R"(invalid time " 2025-03-01T14:05:09Z": expected the form 2025-03-01T14:05:09+01:00)"},
        {"2025-03-01T14:05:09.1234567890Z",
         R"(invalid time "2025-03-01T14:05:09.1234567890Z": more than nine fraction digits)"},
        {"0000-01-01T00:00:00Z", R"(invalid time "0000-01-01T00:00:00Z": the year is out of range)"},
        {"2025-00-10T00:00:00Z", R"(invalid time "2025-00-10T00:00:00Z": the month is out of range)"},
        {"2025-13-01T00:00:00Z", R"(invalid time "2025-13-01T00:00:00Z": the month is out of range)"},
        {"2025-02-29T00:00:00Z",
         R"(invalid time "2025-02-29T00:00:00Z": the day is out of range for its month)"},
        {"1900-02-29T00:00:00Z",
         R"(invalid time "1900-02-29T00:00:00Z": the day is out of range for its month)"},
        {"2025-04-31T00:00:00Z",
         R"(invalid time "2025-04-31T00:00:00Z": the day is out of range for its month)"},
        {"2025-04-00T00:00:00Z",
         R"(invalid time "2025-04-00T00:00:00Z": the day is out of range for its month)"},
        {"2025-03-01T24:00:00Z", R"(invalid time "2025-03-01T24:00:00Z": the time of day is out of range)"},
        {"2025-03-01T23:60:00Z", R"(invalid time "2025-03-01T23:60:00Z": the time of day is out of range)"},
        {"2025-03-01T23:59:61Z", R"(invalid time "2025-03-01T23:59:61Z": the time of day is out of range)"},
        {"2025-03-01T14:05:09+24:00",
         R"(invalid time "2025-03-01T14:05:09+24:00": the UTC offset is out of range)"},
        {"2025-03-01T14:05:09-01:60",
         R"(invalid time "2025-03-01T14:05:09-01:60": the UTC offset is out of range)"},
        // A long text is cut short in the sentence.
        {std::string(100, '7'),
         "invalid time \"" + std::string(64, '7') + "...\": expected the form 2025-03-01T14:05:09+01:00"},
    };
    for (auto const& [text, error] : cases) {
        auto const parsed = core::ParseRfc3339(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error().Message(), error);
    }
}

TEST(ParseRfc3339, RefusesEveryTruncationOfAValidTime) {
    std::string const text = "2025-03-01T14:05:09.1234567+01:00";
    for (std::size_t length = 0; length < text.size(); ++length) {
        // Cutting after the seconds leaves "...:09.", "...:09.1" and so on: all without an offset.
        EXPECT_FALSE(core::ParseRfc3339(text.substr(0, length))) << text.substr(0, length);
    }
    EXPECT_TRUE(core::ParseRfc3339(text));
}

TEST(ParseRfc3339, CutsALongTextOnACharacterBoundary) {
    // 63 ASCII bytes, then a three-byte character across the 64-byte cut: the whole character goes.
    std::string const text = std::string(63, 'x') + "\xE2\x82\xAC" + std::string(10, 'y');
    auto const parsed = core::ParseRfc3339(text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().Message(), "invalid time \"" + std::string(63, 'x') +
                                            "...\": expected the form 2025-03-01T14:05:09+01:00");
}
