#include "platform/sim/paths.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::sim::FullPathText;
using platform::sim::ParsePath;

TEST(SimPaths, FullPathFollowsGetFullPathName) {
    std::pair<char const*, char const*> const cases[] = {
        {R"(C:\Users\Ann\Documents.)", R"(C:\Users\Ann\Documents)"},
        {R"(C:\Users\Ann\Documents . .)", R"(C:\Users\Ann\Documents)"},
        {R"(C:\Users\Public\...)", R"(C:\Users\Public\)"},
        {R"(C:\Users\Ann\AppData\Local\Temp\...)", R"(C:\Users\Ann\AppData\Local\Temp\)"},
        // One dot goes from an element that a separator follows; a space stays.
        {R"(C:\Roaming\Microsoft.\Protect)", R"(C:\Roaming\Microsoft\Protect)"},
        {R"(C:\a..\b)", R"(C:\a.\b)"},
        {R"(C:\a .\b)", R"(C:\a \b)"},
        {R"(C:\a\.\b\..\c)", R"(C:\a\c)"},
        {R"(C:\..\..\Windows)", R"(C:\Windows)"},
        {R"(C:\a\b\..)", R"(C:\a)"},
        {R"(C:\a\.)", R"(C:\a)"},
        {"C:/Users//Ann/", R"(C:\Users\Ann\)"},
        {R"(c:\x)", R"(c:\x)"},
        {R"(C:\)", R"(C:\)"},
        // The final element names a device, whatever its folder or extension.
        {R"(C:\Temp\NUL)", R"(\\.\NUL)"},
        {R"(C:\Temp\con.txt)", R"(\\.\con)"},
        {R"(C:\Temp\com1 .log)", R"(\\.\com1)"},
        {R"(C:\Temp\nul\x.txt)", R"(C:\Temp\nul\x.txt)"},
        {R"(C:\Temp\COM0)", R"(C:\Temp\COM0)"},
        // The verbatim form is never touched.
        {R"(\\?\C:\a.\..\b )", R"(\\?\C:\a.\..\b )"},
        {R"(\\server\share\a\..\b)", R"(\\server\share\b)"},
    };
    for (auto const& [in, out] : cases) {
        auto full = FullPathText(in);
        ASSERT_TRUE(full) << in;
        EXPECT_EQ(*full, out) << in;
    }
}

TEST(SimPaths, RelativeAndDriveRelativePathsAreRefused) {
    for (char const* path : {"relative\\x", "C:x", "\\rooted", "", "."}) {
        auto full = FullPathText(path);
        ASSERT_FALSE(full) << path;
        EXPECT_EQ(full.error().code, platform::kErrorInvalidName) << path;
    }
}

TEST(SimPaths, ParseGivesTheDriveAndNormalisedElements) {
    struct Case {
        char const* path;
        char drive;
        std::vector<std::string> elements;
    };
    Case const cases[] = {
        {R"(c:\Users\Ann\Documents.)", 'C', {"Users", "Ann", "Documents"}},
        {R"(D:\)", 'D', {}},
        {R"(\\?\C:\Temp\NUL)", 'C', {"Temp", "NUL"}},
        {R"(\\?\C:\Temp\trail.)", 'C', {"Temp", "trail."}},
        {R"(\\.\C:\a\..\b)", 'C', {"b"}},
    };
    for (auto const& c : cases) {
        auto parsed = ParsePath(c.path);
        ASSERT_TRUE(parsed) << c.path << ": " << parsed.error().code;
        EXPECT_EQ(parsed->drive, c.drive) << c.path;
        EXPECT_EQ(parsed->elements, c.elements) << c.path;
    }
}

TEST(SimPaths, ParseRefusesWhatWindowsRefuses) {
    std::pair<char const*, std::uint32_t> const cases[] = {
        {R"(C:\a\b*.txt)", platform::kErrorInvalidName},
        {R"(C:\a\what?)", platform::kErrorInvalidName},
        {R"(C:\a\<x>)", platform::kErrorInvalidName},
        {R"(C:\a\x|y)", platform::kErrorInvalidName},
        {"C:\\a\\\"q\"", platform::kErrorInvalidName},
        {R"(C:\a\file.txt:stream)", platform::kErrorInvalidName},
        {"C:\\a\\tab\there", platform::kErrorInvalidName},
        {R"(relative\x)", platform::kErrorInvalidName},
        {R"(C:\a\...\b)", platform::kErrorInvalidName}, // "..." leaves a literal ".." element
        {R"(\\?\C:\a\..\b)", platform::kErrorInvalidName},
        {R"(\\?\C:\a\\b)", platform::kErrorInvalidName},
        {R"(\\server\share\x)", 53},
        {R"(\\?\UNC\server\share\x)", 53},
        {R"(C:\Temp\aux.log)", platform::kErrorInvalidParameter},
        {R"(\\.\PhysicalDrive0)", platform::kErrorInvalidParameter},
    };
    for (auto const& [path, code] : cases) {
        auto parsed = ParsePath(path);
        ASSERT_FALSE(parsed) << path;
        EXPECT_EQ(parsed.error().code, code) << path;
    }
}

} // namespace
