// The front end compiled into the program, found by request path.
#include "shell/resources.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Resources, EveryFileIsFoundByItsOwnPathWithItsType) {
    ASSERT_FALSE(shell::Resources().empty());
    for (shell::Resource const& resource : shell::Resources()) {
        EXPECT_EQ(shell::LookupResource("/" + std::string(resource.path)), &resource) << resource.path;
        if (resource.path.ends_with(".js")) {
            EXPECT_EQ(resource.mimeType, "text/javascript; charset=utf-8") << resource.path;
        }
    }
}

TEST(Resources, RequestPathsNameTheIndexPageOrAFileOrNothing) {
    shell::Resource const* index = shell::LookupResource("index.html");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->mimeType, "text/html; charset=utf-8");
    EXPECT_NE(
        std::string(reinterpret_cast<char const*>(index->bytes.data()), index->bytes.size()).find("Kelmira"),
        std::string::npos);

    struct Case {
        char const* path;
        shell::Resource const* found;
    };
    Case const cases[] = {
        {"", index},
        {"/", index},
        {"//index.html", index},
        {"/index.html?v=3#top", index},
        {"/cleanup", index},           // a page route: the page handles it
        {"/settings/general/", index}, // likewise
        {"/assets/missing.js", nullptr},
        {"/favicon-missing.ico", nullptr},
        {"/../index.html", nullptr},
    };
    for (Case const& c : cases)
        EXPECT_EQ(shell::LookupResource(c.path), c.found) << c.path;
}

} // namespace
