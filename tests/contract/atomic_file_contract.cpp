// WriteJSON on each backend's files: the target is replaced whole, its folder is made when missing, and no
// temporary file outlives a write, whether it succeeded or not.
#include "contract/contract_test.h"
#include "core/json.h"
#include "localstore/atomic.h"
#include "localstore/data_folder.h"

namespace contract {
namespace {

std::vector<std::string> Names(platform::IFileSystem& files, std::string const& folder) {
    std::vector<std::string> names;
    (void)files.ListDir(folder, [&](platform::FileInfo const& entry) {
        names.push_back(entry.name);
        return true;
    });
    return names;
}

} // namespace

TEST_P(AtomicFileContract, WritesIntoAMissingFolderAndReplacesWhole) {
    std::string const target = At(R"(Kelmira\Nested\settings.json)");
    core::Json first = core::Json::object();
    first["theme"] = "oled";
    first["protectedFolders"] = core::Json::array({"C:\\Users\\Ann\\Documents"});
    ASSERT_TRUE(localstore::WriteJSON(pc.files, pc.crypto, target, first));
    EXPECT_EQ(*pc.files.ReadFile(target), "{\n  \"theme\": \"oled\",\n  \"protectedFolders\": [\n    "
                                          "\"C:\\\\Users\\\\Ann\\\\Documents\"\n  ]\n}");

    core::Json second = core::Json::object();
    second["theme"] = "charcoal";
    ASSERT_TRUE(localstore::WriteJSON(pc.files, pc.crypto, target, first));
    ASSERT_TRUE(localstore::WriteJSON(pc.files, pc.crypto, target, second));
    auto parsed = core::ParseJson(*pc.files.ReadFile(target));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, second);
    EXPECT_EQ(Names(pc.files, At(R"(Kelmira\Nested)")), (std::vector<std::string>{"settings.json"}));
}

TEST_P(AtomicFileContract, AFailedReplaceKeepsTheOldTargetAndLeavesNoTemporaryFile) {
    // A folder in the target's place cannot be replaced by a file: the rename fails after the temporary
    // file was written, which is the last step that can fail.
    std::string const target = At("history.json");
    ASSERT_TRUE(pc.files.CreateDirectory(target));
    ASSERT_TRUE(pc.files.CreateDirectory(At(R"(history.json\keep)")));
    auto written = localstore::WriteJSON(pc.files, pc.crypto, target, core::Json::array());
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().Message().starts_with("replace " + target + ": "))
        << written.error().Message();
    EXPECT_EQ(Names(pc.files, scratch), (std::vector<std::string>{"history.json"}));
    EXPECT_EQ(Names(pc.files, target), (std::vector<std::string>{"keep"}));
}

TEST_P(AtomicFileContract, TheDataFolderFallsBackToTheProfileAndMustBeAbsolute) {
    auto& env = pc.environment;
    auto const savedLocal = env.Get("LOCALAPPDATA");
    auto const savedProfile = env.Get("USERPROFILE");
    ASSERT_TRUE(env.Set("LOCALAPPDATA", std::string_view(R"(C:\Users\Ann\AppData\Local)")));
    EXPECT_EQ(*localstore::DataFolder(env), R"(C:\Users\Ann\AppData\Local\Kelmira)");
    ASSERT_TRUE(env.Set("LOCALAPPDATA", std::string_view("")));
    ASSERT_TRUE(env.Set("USERPROFILE", std::string_view(R"(C:\Users\Ann)")));
    EXPECT_EQ(*localstore::DataFolder(env), R"(C:\Users\Ann\AppData\Local\Kelmira)");
    ASSERT_TRUE(env.Set("USERPROFILE", std::string_view(R"(relative\Ann)")));
    auto relative = localstore::DataFolder(env);
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error().Message(),
              R"(locate the data folder: "relative\Ann\AppData\Local" is not an absolute path)");
    ASSERT_TRUE(env.Set("USERPROFILE", std::nullopt));
    EXPECT_EQ(localstore::DataFolder(env).error().Message(),
              "locate the data folder: LOCALAPPDATA and USERPROFILE are both empty");
    (void)env.Set("LOCALAPPDATA", savedLocal ? std::optional<std::string_view>(*savedLocal) : std::nullopt);
    (void)env.Set("USERPROFILE",
                  savedProfile ? std::optional<std::string_view>(*savedProfile) : std::nullopt);
}

} // namespace contract
