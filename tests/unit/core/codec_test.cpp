// The generic JSON codec, on two small records of the test's own: a leaf, and a tree that holds every kind
// of member (lists, an optional list, an optional record, itself, a time, each integer width).
#include "core/codec.h"
#include "core/json.h"
#include "core/map_codec.h"
#include "core/time.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Leaf {
    std::int64_t sizeBytes = 0;
    std::string name;
    std::string note; // omitted when empty

    static constexpr auto kFields = std::tuple{
        core::field("sizeBytes", &Leaf::sizeBytes),
        core::field("name", &Leaf::name),
        core::field("note", &Leaf::note, core::FieldFlags::OmitEmpty),
    };

    friend bool operator==(Leaf const&, Leaf const&) = default;
};

// clang-tidy reads the core::Json member's constructors as possibly throwing inside noexcept special members.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct Tree {
    std::string title;
    core::Timestamp at;
    bool flag = false;
    std::int32_t small = 0;
    std::uint32_t pid = 0;
    std::uint64_t big = 0;
    double ratio = 0;
    std::vector<Leaf> items;
    std::optional<std::vector<std::string>> errors;
    std::optional<Leaf> best;
    core::Json extra;
    std::vector<Tree> children; // omitted when empty

    static constexpr auto kFields = std::tuple{
        core::field("title", &Tree::title),
        core::field("at", &Tree::at),
        core::field("flag", &Tree::flag),
        core::field("small", &Tree::small),
        core::field("pid", &Tree::pid),
        core::field("big", &Tree::big),
        core::field("ratio", &Tree::ratio),
        core::field("items", &Tree::items),
        core::field("errors", &Tree::errors),
        core::field("best", &Tree::best),
        core::field("extra", &Tree::extra),
        core::field("children", &Tree::children, core::FieldFlags::OmitEmpty),
    };

    friend bool operator==(Tree const&, Tree const&) = default;
};

core::Json Parsed(std::string const& text) {
    auto parsed = core::ParseJson(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : core::Json();
}

// The decoded value as text, or "error: <sentence>", so one table can hold both outcomes.
template <typename T>
std::string DecodeText(std::string const& json) {
    auto decoded = core::JsonCodec<T>::Decode(Parsed(json));
    if (!decoded)
        return "error: " + decoded.error().Message();
    if constexpr (std::is_same_v<T, bool>)
        return *decoded ? "true" : "false";
    else if constexpr (std::is_same_v<T, std::string>)
        return *decoded;
    else
        return std::to_string(*decoded);
}

// A tree nested `levels` deep through `children`, built in code so no parser bounds it.
core::Json NestedTree(int levels) {
    core::Json tree = core::Json::object();
    for (int i = 1; i < levels; ++i) {
        core::Json outer = core::Json::object();
        outer["children"] = core::Json::array();
        outer["children"].push_back(std::move(tree));
        tree = std::move(outer);
    }
    return tree;
}

template <typename Member>
concept TakesFlags = requires(Member Leaf::*member) {
    core::field("x", member, core::FieldFlags::OmitEmpty);
};

} // namespace

template <>
struct core::JsonCodec<Leaf> : core::RecordCodec<Leaf> {};
template <>
struct core::JsonCodec<Tree> : core::RecordCodec<Tree> {};

// OmitEmpty is for members that can be empty; on a number it does not compile.
static_assert(TakesFlags<std::string> && TakesFlags<std::vector<int>> && TakesFlags<std::optional<int>>);
static_assert(!TakesFlags<std::int64_t> && !TakesFlags<bool> && !TakesFlags<core::Timestamp>);

TEST(RecordCodec, EncodesKeysInTableOrderWithNullListsAndOmittedEmptyTexts) {
    // Compared as parsed ordered JSON: the key order counts.
    EXPECT_EQ(core::JsonCodec<Tree>::Encode(Tree{}),
              Parsed(R"({"title":"","at":"0001-01-01T00:00:00Z","flag":false,"small":0,"pid":0,"big":0,
                         "ratio":0.0,"items":[],"errors":null,"best":null,"extra":null})"));

    Tree tree;
    tree.title = "t";
    tree.at = core::Timestamp::FromUnixNanos(1740834309123456700, 3600);
    tree.flag = true;
    tree.small = -2147483647 - 1;
    tree.pid = 4294967295u;
    tree.big = 18446744073709551615u;
    tree.ratio = 12.5;
    tree.items = {Leaf{1, "a", ""}, Leaf{2, "b", "why"}};
    tree.errors.emplace(); // created, left empty
    tree.best = Leaf{3, "c", ""};
    tree.extra = Parsed(R"({"z":1,"a":[true]})");
    tree.children.push_back(Tree{});
    std::string const expected =
        R"({"title":"t","at":"2025-03-01T14:05:09.1234567+01:00","flag":true,"small":-2147483648,)"
        R"("pid":4294967295,"big":18446744073709551615,"ratio":12.5,)"
        R"("items":[{"sizeBytes":1,"name":"a"},{"sizeBytes":2,"name":"b","note":"why"}],"errors":[],)"
        R"("best":{"sizeBytes":3,"name":"c"},"extra":{"z":1,"a":[true]},)"
        R"("children":[{"title":"","at":"0001-01-01T00:00:00Z","flag":false,"small":0,"pid":0,"big":0,)"
        R"("ratio":0.0,"items":[],"errors":null,"best":null,"extra":null}]})";
    EXPECT_EQ(core::JsonCodec<Tree>::Encode(tree), Parsed(expected));
    // The exact text as well: unsigned 64-bit values and key order survive the dump.
    EXPECT_EQ(core::DumpJson(core::JsonCodec<Tree>::Encode(tree)), core::DumpJson(Parsed(expected)));

    auto back = core::JsonCodec<Tree>::Decode(Parsed(core::DumpJson(core::JsonCodec<Tree>::Encode(tree))));
    ASSERT_TRUE(back) << back.error().Message();
    EXPECT_EQ(*back, tree);
    EXPECT_EQ(FormatRfc3339(back->at), "2025-03-01T14:05:09.1234567+01:00");
}

TEST(RecordCodec, WritesTextByteForByteAsTheDumpOfItsEncoding) {
    Tree tree;
    tree.title = "quote \" back \\ tab \t";
    tree.at = core::Timestamp::FromUnixNanos(1740834309123456700, -19800);
    tree.flag = true;
    tree.small = -2147483647 - 1;
    tree.pid = 4294967295u;
    tree.big = 18446744073709551615u;
    tree.ratio = 0.1;
    tree.items = {Leaf{-1, "a", ""}, Leaf{2, "b", "why"}};
    tree.best = Leaf{3, "c", ""};
    tree.extra = Parsed(R"({"z":1,"a":[true]})");
    tree.children.push_back(Tree{});
    tree.children.back().children.push_back(Tree{});
    tree.children.back().errors = std::vector<std::string>{"one", "two"};
    for (Tree const& value : {Tree{}, tree}) {
        for (int const indent : {-1, 0, 2}) {
            std::string written = "prefix";
            core::JsonCodec<Tree>::Append(written, value, indent);
            EXPECT_EQ(written, "prefix" + core::DumpJson(core::JsonCodec<Tree>::Encode(value), indent))
                << indent;
        }
    }
}

TEST(Json, AppendsTextsByteForByteAsTheDumpWritesThem) {
    // Escapes, control characters, DEL, well-formed UTF-8 of every length, and the ill-formed sequences
    // the dump replaces: a lone continuation byte, an overlong form, a surrogate, a code point past
    // U+10FFFF, a sequence cut short, and each of those at the very end.
    std::string const texts[] = {
        "",
        "plain name.tmp",
        "\"\\/\b\f\n\r\t",
        std::string("nul\0one\x01 unit\x1f del\x7f", 19),
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
        "lone \x80 here",
        "overlong \xc0\x80 and \xe0\x80\xaf",
        "surrogate \xed\xa0\x80 x",
        "past the end \xf4\x90\x80\x80 x",
        "cut \xe2\x82 short",
        "ends cut \xe2\x82",
        "ends lone \xff",
    };
    for (std::string const& text : texts) {
        std::string written;
        core::AppendJsonString(written, text);
        EXPECT_EQ(written, core::DumpJson(core::Json(text))) << text;
    }
}

TEST(RecordCodec, NullEmptyAndMissingKeysDecodeAsTheTypesSay) {
    struct Case {
        char const* json;
        std::optional<std::vector<std::string>> errors;
        std::vector<Leaf> items;
        std::optional<Leaf> best;
        std::size_t children;
    };
    using Errors = std::optional<std::vector<std::string>>;
    Case const cases[] = {
        {R"({})", std::nullopt, {}, std::nullopt, 0},
        {R"({"errors":null,"items":null,"best":null,"children":null})", std::nullopt, {}, std::nullopt, 0},
        {R"({"errors":[],"items":[],"best":{},"children":[]})", Errors(std::in_place), {}, Leaf{}, 0},
        {R"({"errors":["x"],"items":[{"name":"n"}],"best":{"sizeBytes":4},"children":[{}]})",
         Errors(std::vector<std::string>{"x"}),
         {Leaf{0, "n", ""}},
         Leaf{4, "", ""},
         1},
        // Unknown keys are ignored, wherever they are.
        {R"({"future":[1,2],"items":[{"name":"n","extra":{"deep":[[]]}}]})",
         std::nullopt,
         {Leaf{0, "n", ""}},
         std::nullopt,
         0},
    };
    for (auto const& c : cases) {
        auto decoded = core::JsonCodec<Tree>::Decode(Parsed(c.json));
        ASSERT_TRUE(decoded) << c.json << ": " << decoded.error().Message();
        EXPECT_EQ(decoded->errors, c.errors) << c.json;
        EXPECT_EQ(decoded->items, c.items) << c.json;
        EXPECT_EQ(decoded->best, c.best) << c.json;
        EXPECT_EQ(decoded->children.size(), c.children) << c.json;
    }

    // Null in place of any scalar leaves the member's empty value, as a missing key does.
    auto scalars = core::JsonCodec<Tree>::Decode(
        Parsed(R"({"title":null,"at":null,"flag":null,"small":null,"pid":null,"big":null,"ratio":null})"));
    ASSERT_TRUE(scalars) << scalars.error().Message();
    EXPECT_EQ(*scalars, Tree{});
    // Null as the whole value: an empty value of each type, a default record.
    EXPECT_EQ(*core::JsonCodec<Tree>::Decode(core::Json()), Tree{});
    EXPECT_EQ(*core::JsonCodec<std::vector<Leaf>>::Decode(core::Json()), std::vector<Leaf>{});
    EXPECT_EQ(*core::JsonCodec<std::optional<std::vector<Leaf>>>::Decode(core::Json()), std::nullopt);
    EXPECT_TRUE(core::JsonCodec<core::Timestamp>::Decode(core::Json())->IsZero());
}

TEST(RecordCodec, FailuresNameTheKeyAndTheItemCountedFromOne) {
    std::pair<char const*, char const*> const cases[] = {
        {R"({"items":[{"sizeBytes":1},{"sizeBytes":1.5}]})",
         "items: item 2: sizeBytes: expected a whole number"},
        {R"({"items":[{"sizeBytes":"1"}]})", "items: item 1: sizeBytes: expected a whole number"},
        {R"({"items":[{}, 5]})", "items: item 2: expected an object"},
        {R"({"items":{"sizeBytes":1}})", "items: expected a list"},
        {R"({"errors":["a",null,3]})", "errors: item 3: expected a text"},
        {R"({"errors":"a"})", "errors: expected a list"},
        {R"({"best":[]})", "best: expected an object"},
        {R"({"best":{"name":false}})", "best: name: expected a text"},
        {R"({"title":5})", "title: expected a text"},
        {R"({"flag":1})", "flag: expected true or false"},
        {R"({"flag":"true"})", "flag: expected true or false"},
        {R"({"ratio":"1.5"})", "ratio: expected a number"},
        {R"({"at":1740834309})", "at: expected a time text"},
        {R"({"at":"yesterday"})",
         R"(at: invalid time "yesterday": expected the form 2025-03-01T14:05:09+01:00)"},
        {R"({"pid":-1})", "pid: expected a whole number from 0 to 4294967295"},
        {R"({"children":[{},{"children":[{"at":"2025-02-30T00:00:00Z"}]}]})",
         R"(children: item 2: children: item 1: at: invalid time "2025-02-30T00:00:00Z": )"
         R"(the day is out of range for its month)"},
        // The first field in table order that fails is the one named.
        {R"({"children":5,"title":5})", "title: expected a text"},
        {R"([{"title":"t"}])", "expected an object"},
        {R"("t")", "expected an object"},
    };
    for (auto const& [json, error] : cases) {
        auto decoded = core::JsonCodec<Tree>::Decode(Parsed(json));
        ASSERT_FALSE(decoded) << json;
        EXPECT_EQ(decoded.error().Message(), error) << json;
    }
}

TEST(JsonCodec, IntegersRefuseFractionsAndValuesTheTypeCannotHold) {
    std::pair<char const*, char const*> const int64Cases[] = {
        {"0", "0"},
        {"-1", "-1"},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"3.0", "3"}, // a whole number, however it is written
        {"1e3", "1000"},
        {"-0.0", "0"},
        {"9007199254740993.0", "9007199254740992"}, // beyond 2^53 the double already rounded
        {"9223372036854775808",
         "error: expected a whole number from -9223372036854775808 to 9223372036854775807"},
        {"18446744073709551615",
         "error: expected a whole number from -9223372036854775808 to 9223372036854775807"},
        {"9.3e18", "error: expected a whole number from -9223372036854775808 to 9223372036854775807"},
        {"-9.3e18", "error: expected a whole number from -9223372036854775808 to 9223372036854775807"},
        {"1e300", "error: expected a whole number from -9223372036854775808 to 9223372036854775807"},
        {"1.5", "error: expected a whole number"},
        {"-0.5", "error: expected a whole number"},
        {"\"7\"", "error: expected a whole number"},
        {"true", "error: expected a whole number"},
        {"[7]", "error: expected a whole number"},
        {"{}", "error: expected a whole number"},
        {"null", "0"},
    };
    for (auto const& [json, expected] : int64Cases)
        EXPECT_EQ(DecodeText<std::int64_t>(json), expected) << json;

    std::pair<char const*, char const*> const int32Cases[] = {
        {"2147483647", "2147483647"},
        {"-2147483648", "-2147483648"},
        {"2147483648", "error: expected a whole number from -2147483648 to 2147483647"},
        {"-2147483649", "error: expected a whole number from -2147483648 to 2147483647"},
        {"2147483648.0", "error: expected a whole number from -2147483648 to 2147483647"},
        {"2147483647.5", "error: expected a whole number"},
    };
    for (auto const& [json, expected] : int32Cases)
        EXPECT_EQ(DecodeText<std::int32_t>(json), expected) << json;

    std::pair<char const*, char const*> const uint32Cases[] = {
        {"4294967295", "4294967295"},
        {"4294967296", "error: expected a whole number from 0 to 4294967295"},
        {"-1", "error: expected a whole number from 0 to 4294967295"},
        {"-1.0", "error: expected a whole number from 0 to 4294967295"},
    };
    for (auto const& [json, expected] : uint32Cases)
        EXPECT_EQ(DecodeText<std::uint32_t>(json), expected) << json;

    std::pair<char const*, char const*> const uint64Cases[] = {
        {"18446744073709551615", "18446744073709551615"},
        {"9223372036854775808", "9223372036854775808"},
        {"1.8446744073709550e19", "18446744073709549568"},
        {"1.8446744073709552e19", "error: expected a whole number from 0 to 18446744073709551615"},
        {"-1", "error: expected a whole number from 0 to 18446744073709551615"},
        {"18446744073709551616", "error: expected a whole number from 0 to 18446744073709551615"},
    };
    for (auto const& [json, expected] : uint64Cases)
        EXPECT_EQ(DecodeText<std::uint64_t>(json), expected) << json;
}

TEST(JsonCodec, ScalarsEncodeAsThemselves) {
    EXPECT_EQ(core::DumpJson(core::JsonCodec<std::uint64_t>::Encode(18446744073709551615u)),
              "18446744073709551615");
    EXPECT_EQ(core::DumpJson(core::JsonCodec<std::int64_t>::Encode(-9223372036854775807 - 1)),
              "-9223372036854775808");
    EXPECT_EQ(core::DumpJson(core::JsonCodec<double>::Encode(0.1)), "0.1");
    // JSON has no NaN or infinity.
    EXPECT_TRUE(core::JsonCodec<double>::Encode(std::numeric_limits<double>::quiet_NaN()).is_null());
    EXPECT_TRUE(core::JsonCodec<double>::Encode(-std::numeric_limits<double>::infinity()).is_null());
    EXPECT_EQ(core::JsonCodec<char[10]>::Encode("user_temp"), core::Json("user_temp"));
    EXPECT_EQ(DecodeText<double>("7"), std::to_string(7.0));
    EXPECT_EQ(DecodeText<double>("18446744073709551615"), std::to_string(18446744073709551615.0));
    EXPECT_EQ(DecodeText<bool>("true"), "true");
    EXPECT_EQ(DecodeText<std::string>(R"("a\u00e9")"), "a\xC3\xA9");
}

TEST(RecordCodec, DecodesExactlyTheDepthThatParsingAccepts) {
    // Each level of the tree is two containers, the node and its list of children: 64 levels make 127
    // nested containers, and a 65th level's node is the 129th, one beyond what ParseJson accepts.
    core::Json const deepest = NestedTree(64);
    ASSERT_TRUE(core::ParseJson(core::DumpJson(deepest)));
    auto decoded = core::JsonCodec<Tree>::Decode(deepest);
    ASSERT_TRUE(decoded) << decoded.error().Message();

    for (int levels : {65, 1000}) {
        core::Json const tooDeep = NestedTree(levels);
        EXPECT_FALSE(core::ParseJson(core::DumpJson(tooDeep))) << levels;
        auto refused = core::JsonCodec<Tree>::Decode(tooDeep);
        ASSERT_FALSE(refused) << levels;
        std::string const message = refused.error().Message();
        EXPECT_EQ(message.substr(0, 18), "children: item 1: ") << levels;
        EXPECT_EQ(message.substr(message.size() - 37), "JSON nested more than 128 levels deep") << levels;
    }
}

TEST(RecordCodec, NeverThrowsWhateverValueAKeyHolds) {
    char const* const keys[] = {"title", "at",     "flag", "small", "pid",      "big",    "ratio",
                                "items", "errors", "best", "extra", "children", "unknown"};
    char const* const values[] = {"null",
                                  "true",
                                  "0",
                                  "-1",
                                  "1.5",
                                  "1e308",
                                  "-1e308",
                                  "18446744073709551615",
                                  "\"\"",
                                  "\"x\"",
                                  "\"2025-03-01T14:05:09Z\"",
                                  "[]",
                                  "[null]",
                                  "[[]]",
                                  "[{}]",
                                  "[1,\"a\"]",
                                  "{}",
                                  "{\"a\":1}",
                                  "{\"items\":[{\"sizeBytes\":[]}]}"};
    for (char const* key : keys) {
        for (char const* value : values) {
            std::string const json = std::string("{\"") + key + "\":" + value + "}";
            core::Json const parsed = Parsed(json);
            EXPECT_NO_THROW({
                auto decoded = core::JsonCodec<Tree>::Decode(parsed);
                if (decoded)
                    (void)core::DumpJson(core::JsonCodec<Tree>::Encode(*decoded));
            }) << json;
        }
    }
}

TEST(JsonCodec, TextKeyedDictionariesAreObjectsInKeyOrder) {
    using Sizes = std::map<std::string, std::int64_t>;
    EXPECT_EQ(core::DumpJson(core::JsonCodec<Sizes>::Encode(Sizes{})), "{}");
    EXPECT_EQ(core::DumpJson(core::JsonCodec<Sizes>::Encode(Sizes{{"b", 2}, {"a", -1}})),
              R"({"a":-1,"b":2})");

    auto decoded = core::JsonCodec<Sizes>::Decode(Parsed(R"({"C:\\Games":5368709120,"":0})"));
    ASSERT_TRUE(decoded) << decoded.error().Message();
    EXPECT_EQ(*decoded, (Sizes{{"", 0}, {R"(C:\Games)", 5368709120}}));
    auto fromNull = core::JsonCodec<Sizes>::Decode(core::Json(nullptr));
    ASSERT_TRUE(fromNull);
    EXPECT_TRUE(fromNull->empty());

    struct Case {
        char const* json;
        char const* error;
    };
    for (auto const& [json, error] : {Case{"[]", "expected an object"}, Case{"7", "expected an object"},
                                      Case{R"({"a":1,"b":"x"})", "b: expected a whole number"},
                                      Case{R"({"a":1.5})", "a: expected a whole number"}}) {
        auto refused = core::JsonCodec<Sizes>::Decode(Parsed(json));
        ASSERT_FALSE(refused) << json;
        EXPECT_EQ(refused.error().Message(), error) << json;
    }
}
