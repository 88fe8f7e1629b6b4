#include "core/winpath.h"

#include <string>

#include <gtest/gtest.h>

namespace wp = core::winpath;

TEST(WinPath, CleanFollowsWindowsRules) {
    std::pair<char const*, char const*> const cases[] = {
        {R"(C:\Users\Ann\..\Bob\.\x.txt)", R"(C:\Users\Bob\x.txt)"},
        {"C:/Users//Ann/", R"(C:\Users\Ann)"},
        {R"(C:\..\..\Windows)", R"(C:\Windows)"},
        {R"(C:\)", R"(C:\)"},
        {"C:", "C:."},
        {"", "."},
        {R"(a\..\..\b)", R"(..\b)"},
        {R"(\\server\share\x\..\y)", R"(\\server\share\y)"},
        {R"(\\server\share)", R"(\\server\share\)"},
        {R"(\\?\C:\a\.\b)", R"(\\?\C:\a\b)"},
        {R"(\\?\UNC\srv\sh\a)", R"(\\?\UNC\srv\sh\a)"},
        // Paths that are already clean come back as they are; one stray separator or dot element does not.
        {R"(C:\Users\Ann\x.txt)", R"(C:\Users\Ann\x.txt)"},
        {R"(C:\a..\b. \.c)", R"(C:\a..\b. \.c)"},
        {R"(\x\y)", R"(\x\y)"},
        {R"(\\server\share\)", R"(\\server\share\)"},
        {R"(C:\a\)", R"(C:\a)"},
        {R"(C:\a\\b)", R"(C:\a\b)"},
        {R"(C:\a\.)", R"(C:\a)"},
        {R"(C:\a\b\..)", R"(C:\a)"},
        {"C:\\a/b", R"(C:\a\b)"},
        {R"(\\)", R"(\)"},
    };
    for (auto const& [in, out] : cases)
        EXPECT_EQ(wp::Clean(in), out) << in;
}

TEST(WinPath, VolumeAbsoluteParentBaseExt) {
    EXPECT_EQ(wp::VolumeName(R"(C:\x)"), "C:");
    EXPECT_EQ(wp::VolumeName(R"(\\srv\share\x)"), R"(\\srv\share)");
    EXPECT_EQ(wp::VolumeName(R"(\\?\D:\x)"), R"(\\?\D:)");
    EXPECT_EQ(wp::VolumeName(R"(x\y)"), "");

    std::pair<char const*, bool> const absolute[] = {
        {R"(C:\x)", true}, {"C:x", false},        {R"(\x)", false}, {R"(\\srv\share\x)", true},
        {"x", false},      {R"(\\?\C:\x)", true}, {"C:/x", true},   {R"(\\srv)", false},
    };
    for (auto const& [path, expected] : absolute)
        EXPECT_EQ(wp::IsAbs(path), expected) << path;

    EXPECT_EQ(wp::Parent(R"(C:\a\b)"), R"(C:\a)");
    EXPECT_EQ(wp::Parent(R"(C:\a)"), R"(C:\)");
    EXPECT_EQ(wp::Parent(R"(C:\)"), R"(C:\)");
    EXPECT_EQ(wp::Parent(R"(\\srv\share\a)"), R"(\\srv\share\)");
    EXPECT_EQ(wp::Base(R"(C:\a\b.txt)"), "b.txt");
    EXPECT_EQ(wp::Base(R"(C:\a\dir\)"), "dir");
    EXPECT_EQ(wp::Base(R"(C:\)"), R"(\)");
    EXPECT_EQ(wp::Ext(R"(C:\a.b\c.tar.gz)"), ".gz");
    EXPECT_EQ(wp::Ext(R"(C:\a.b\c)"), "");
    EXPECT_EQ(wp::Join(R"(C:\Users)", R"(Ann\..\Bob)"), R"(C:\Users\Bob)");
    EXPECT_EQ(wp::Join(R"(C:\)", "x"), R"(C:\x)");
    EXPECT_EQ(wp::Join(R"(C:\a)", ".."), R"(C:\)");
    EXPECT_EQ(wp::Join(R"(C:\a)", "."), R"(C:\a)");
    EXPECT_EQ(wp::Join(R"(C:\a\)", "b"), R"(C:\a\b)");
}

TEST(WinPath, RelativePaths) {
    EXPECT_EQ(wp::Rel(R"(C:\a\b)", R"(c:\A\b\c\d)"), std::optional<std::string>(R"(c\d)"));
    EXPECT_EQ(wp::Rel(R"(C:\a\b)", R"(C:\a\x)"), std::optional<std::string>(R"(..\x)"));
    EXPECT_EQ(wp::Rel(R"(C:\a)", R"(C:\a)"), std::optional<std::string>("."));
    EXPECT_EQ(wp::Rel(R"(C:\a)", R"(D:\a)"), std::nullopt);
    EXPECT_EQ(wp::Rel(R"(C:\a)", R"(a)"), std::nullopt);
}

TEST(WinPath, ComparisonsIgnoreCaseOnElementBoundaries) {
    EXPECT_TRUE(wp::EqualFold(R"(C:\USERS\ann)", R"(c:\users\ANN)"));
    EXPECT_TRUE(wp::EqualFold("\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89")); // été / ÉTÉ
    EXPECT_TRUE(wp::EqualFold("\xd0\xbf\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0",
                              "\xd0\x9f\xd0\x90\xd0\x9f\xd0\x9a\xd0\x90")); // папка
    EXPECT_LT(wp::CompareFold("apple", "Banana"), 0);
    EXPECT_GT(wp::CompareFold("b", "A"), 0);
    EXPECT_LT(wp::CompareFold("a", "ab"), 0);

    struct Case {
        char const* path;
        char const* base;
        bool inside;
    };
    Case const cases[] = {
        {R"(C:\Temp\x)", R"(C:\temp)", true},
        {R"(C:\Temp2)", R"(C:\Temp)", false},
        {R"(C:\Temp)", R"(C:\Temp\)", true},
        {R"(C:\anything)", R"(C:\)", true},
        {R"(D:\Temp)", R"(C:\Temp)", false},
        {R"(C:\Temp\..\Windows)", R"(C:\Temp)", false},
        {R"(C:\Users\Ann\Documents\a)", R"(C:\Users\Ann\Documents)", true},
    };
    for (auto const& c : cases)
        EXPECT_EQ(wp::IsInside(c.path, c.base), c.inside) << c.path << " in " << c.base;
    EXPECT_TRUE(wp::Overlaps(R"(C:\Users)", R"(C:\Users\Ann\Documents)"));
    EXPECT_FALSE(wp::Overlaps(R"(C:\Users\Bob)", R"(C:\Users\Ann)"));
}

TEST(WinPath, NamesWindowsWouldAlterOrRefuse) {
    std::pair<char const*, bool> const cases[] = {
        {"Documents", false}, {"Documents.", true},  {"Temp ", true},        {"...", true},
        {"", true},           {".", true},           {"..", true},           {"CON", true},
        {"nul.txt", true},    {"Com1", true},        {"LPT9.log", true},     {"COM0", false},
        {"console", false},   {"a:b", true},         {"a|b", true},          {"tab\there", true},
        {"a*", true},         {".gitignore", false}, {"caf\xc3\xa9", false},
    };
    for (auto const& [name, unsafe] : cases)
        EXPECT_EQ(wp::IsUnsafeName(name), unsafe) << '"' << name << '"';
}
