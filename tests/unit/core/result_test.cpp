#include "core/json.h"
#include "core/result.h"

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

TEST(Error, SentencesFollowTheWrappingAndToolRules) {
    core::Error const inner("The system cannot find the file specified");
    EXPECT_EQ(core::Error::Wrap("read settings.json", inner).Message(),
              "read settings.json: The system cannot find the file specified");
    EXPECT_EQ(core::Error::FromToolRun("\r\n  ERROR: Access is denied.\r\n\r\n", core::Error("exit status 1"))
                  .Message(),
              "ERROR: Access is denied. (exit status 1)");
    // No output: the run error stands alone rather than after an empty text.
    EXPECT_EQ(core::Error::FromToolRun(" \r\n", core::Error("exit status 5")).Message(), "exit status 5");
}

TEST(Result, VoidAndValueResultsCarryTheirError) {
    core::Result<int> value = 7;
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 7);
    core::Result<int> failed = core::Error("nope");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().Message(), "nope");
    core::Result<void> ok = core::Ok();
    EXPECT_TRUE(ok);
    core::Result<void> bad = core::Error("bad");
    EXPECT_EQ(bad.error().Message(), "bad");
}

namespace {

std::string Repeated(std::string const& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// {"k0":0,"k1":0,...}
std::string ObjectWithKeys(std::size_t count) {
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    return text + "}";
}

} // namespace

TEST(ParseJson, RefusesMalformedDeepTrailingAndOversizedInput) {
    struct Case {
        std::string text;
        char const* error; // nullptr: accepted
    };
    std::string const depth128 = std::string(128, '[') + std::string(128, ']');
    std::string const depth129 = std::string(129, '[') + std::string(129, ']');
    Case const cases[] = {
        {R"({"a":[1,2,{"b":null}]})", nullptr},
        {depth128, nullptr},
        {depth129, "JSON nested more than 128 levels deep"},
        {std::string(100000, '['), "JSON nested more than 128 levels deep"},
        {"{\"a\":1} x", "invalid JSON"},
        {"{\"a\":", "invalid JSON"},
        {"\"\xff\"", "invalid JSON"},
        {"", "invalid JSON"},
        {ObjectWithKeys(10000), nullptr},
        {ObjectWithKeys(10001), "JSON object has more than 10000 keys"},
        {ObjectWithKeys(80000), "JSON object has more than 10000 keys"},
        {R"({"a":1,"b":2,"a":3})", "JSON object has the same key twice"},
        // Past the few keys compared pairwise: the repeat is found by sorting.
        {ObjectWithKeys(40).insert(1, R"("k39":0,)"), "JSON object has the same key twice"},
        {R"({"a":{"b":1},"c":{"b":2}})", nullptr},
        {"[" + Repeated("0,", 3999999) + "0]", "JSON holds more than 4000000 values"},
    };
    for (auto const& c : cases) {
        auto parsed = core::ParseJson(c.text);
        if (c.error == nullptr)
            EXPECT_TRUE(parsed) << c.text.substr(0, 40);
        else
            EXPECT_EQ(parsed ? std::string("accepted") : parsed.error().Message(), c.error)
                << c.text.substr(0, 40);
    }
}

TEST(ParseJson, KeepsKeysInTheirOrderAtEveryLevel) {
    std::string const text = R"({"z":1,"a":{"y":[true,null,"x"],"b":-2.5},"m":18446744073709551615})";
    auto parsed = core::ParseJson(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(core::DumpJson(*parsed), text);
    auto large = core::ParseJson(ObjectWithKeys(10000));
    ASSERT_TRUE(large);
    EXPECT_EQ(core::DumpJson(*large), ObjectWithKeys(10000));
}

TEST(DumpJson, ReplacesInvalidUtf8InsteadOfThrowing) {
    core::Json const value = core::Json::array({std::string("caf\xe9")});
    EXPECT_EQ(core::DumpJson(value), "[\"caf\xef\xbf\xbd\"]");
    EXPECT_EQ(core::DumpJson(core::Json::object({{"a", 1}}), 2), "{\n  \"a\": 1\n}");
}
