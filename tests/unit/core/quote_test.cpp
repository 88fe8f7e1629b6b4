#include "core/quote.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(QuoteArgument, EveryArgumentSurvivesTheRoundTrip) {
    std::vector<std::string> const arguments = {
        "plain",
        "",
        "with space",
        R"(C:\Program Files\Kelmira\)",
        R"(trailing\)",
        R"(say "hi")",
        R"(\\server\share\"quoted"\)",
        "a&b|c^d<e>f",
        "tab\there",
        R"(back\\slashes\\\")",
        "\xe2\x80\x99typographic\xe2\x80\x99",
        "%PATH%",
    };
    std::string const line = core::BuildCommandLine(R"(C:\Windows\System32\reg.exe)", arguments);
    auto const split = core::SplitCommandLine(line);
    ASSERT_EQ(split.size(), arguments.size() + 1) << line;
    EXPECT_EQ(split[0], R"(C:\Windows\System32\reg.exe)");
    for (std::size_t i = 0; i < arguments.size(); ++i)
        EXPECT_EQ(split[i + 1], arguments[i]) << line;
}

TEST(QuoteArgument, ExactForms) {
    std::pair<char const*, char const*> const cases[] = {
        {"abc", "abc"},
        {"", R"("")"},
        {"a b", R"("a b")"},
        {R"(a\b)", R"(a\b)"},
        {R"(a b\)", R"("a b\\")"},
        {R"(a"b)", R"("a\"b")"},
        {R"(a\"b)", R"("a\\\"b")"},
    };
    for (auto const& [in, out] : cases)
        EXPECT_EQ(core::QuoteArgument(in), out) << in;
    EXPECT_EQ(core::BuildCommandLine(R"(C:\Program Files\x.exe)", {"/v"}), R"("C:\Program Files\x.exe" /v)");
}

TEST(SplitCommandLine, WindowsRules) {
    using V = std::vector<std::string>;
    std::pair<char const*, V> const cases[] = {
        {R"(prog a b)", V{"prog", "a", "b"}},
        {R"("C:\Program Files\x.exe" /S)", V{R"(C:\Program Files\x.exe)", "/S"}},
        {R"(p "a b" c)", V{"p", "a b", "c"}},
        {R"(p a\\\"b)", V{"p", R"(a\"b)"}},
        {R"(p "a""b")", V{"p", R"(a"b)"}},
        {R"(p a\\b)", V{"p", R"(a\\b)"}},
        {R"(p    )", V{"p"}},
    };
    for (auto const& [line, expected] : cases)
        EXPECT_EQ(core::SplitCommandLine(line), expected) << line;
}
