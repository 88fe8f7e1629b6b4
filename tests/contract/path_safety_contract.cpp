// The path checks every file-changing flow asks, and the canonical form they need, on each backend: names
// Windows alters must not slip past a lexical check.
#include "contract/contract_test.h"
#include "storage/protection.h"

namespace contract {
namespace {

class EnvironmentOverride {
public:
    EnvironmentOverride(platform::IEnvironment& env, std::string name, std::optional<std::string> value)
        : m_env(env)
        , m_name(std::move(name))
        , m_saved(env.Get(m_name)) {
        (void)m_env.Set(m_name, value ? std::optional<std::string_view>(*value) : std::nullopt);
    }
    ~EnvironmentOverride() {
        (void)m_env.Set(m_name, m_saved ? std::optional<std::string_view>(*m_saved) : std::nullopt);
    }
    EnvironmentOverride(EnvironmentOverride const&) = delete;
    EnvironmentOverride& operator=(EnvironmentOverride const&) = delete;

private:
    platform::IEnvironment& m_env;
    std::string m_name;
    std::optional<std::string> m_saved;
};

} // namespace

TEST_P(PathSafetyContract, OverlapIsInsideOrAboveIgnoringCase) {
    std::vector<std::string> const protectedFolders = {"   ", R"(C:\Users\Ann\Documents\)", ""};
    std::pair<char const*, bool> const cases[] = {
        {R"(C:\Users\Ann\Documents)", true},
        {R"(C:\Users\Ann\Documents\a\b.txt)", true},
        {R"(C:\Users\Ann)", true},
        {R"(C:\)", true},
        {R"(C:\USERS\ANN\DOCUMENTS)", true},
        {R"(C:\Users\Ann\Documents2)", false},
        {R"(C:\Users\Ann\Desktop)", false},
        {R"(C:\Users\Ann\Documents\..\Desktop)", false},
        {R"(D:\Users\Ann\Documents)", false},
    };
    for (auto const& [path, overlaps] : cases)
        EXPECT_EQ(storage::OverlapsProtectedPath(path, protectedFolders), overlaps) << path;
    EXPECT_FALSE(storage::OverlapsProtectedPath(R"(C:\Users)", {}));
}

TEST_P(PathSafetyContract, SystemLocationsAreProtected) {
    EnvironmentOverride const windir(pc.environment, "WINDIR", R"(C:\Windows)");
    std::pair<char const*, bool> const cases[] = {
        {R"(C:\Windows)", true},
        {R"(c:\windows\)", true},
        {R"(D:\Windows)", true},
        {R"(C:\Windows\WinSxS\x86_foo\a.dll)", true},
        {R"(C:\Windows\System32\config\SAM)", true},
        {R"(C:\Windows\Temp\a.tmp)", false},
        {R"(C:\pagefile.sys)", true},
        {R"(E:\$Recycle.Bin\S-1-5-21\$R1.txt)", true},
        {R"(D:\System Volume Information)", true},
        {R"(C:\Users\Ann\Documents\Projects\windows)", false},
        {R"(C:\Users\Ann\AppData\Local\Temp)", false},
    };
    for (auto const& [path, expected] : cases)
        EXPECT_EQ(storage::IsSystemProtectedPath(pc.environment, path), expected) << path;
    // An empty WINDIR means the default Windows folder.
    EnvironmentOverride const empty(pc.environment, "WINDIR", std::nullopt);
    EXPECT_TRUE(storage::IsSystemProtectedPath(pc.environment, R"(C:\Windows\WinSxS\x)"));
}

// Big folders are checked per name where the folder allows it; the answer must be the one the whole-path
// checks give for every child.
TEST_P(PathSafetyContract, FoldersCheckedByNameAgreeWithTheWholePathChecks) {
    std::string const windows = core::winpath::Clean(pc.environment.WindowsDirectory());
    std::vector<std::string> const protectedFolders = {R"(C:\Users\Ann\Documents)", R"(D:\Games\Saves)"};
    std::vector<std::string> const names = {"a.tmp",        "$RECYCLE.BIN", "$Recycle.Bin.old",
                                            "pagefile.sys", "Windows",      "WinSxS",
                                            "Documents",    "Saves",        "System32"};
    struct Folder {
        std::string path;
        bool byName;
    };
    std::vector<Folder> const folders = {
        {R"(C:\Users\Ann\AppData\Local\Temp)", true},
        {R"(C:\Users\Ann\AppData\Local\Temp\deep\er)", true},
        {R"(C:\Users\Ann)", false},               // holds a protected folder
        {R"(D:\Games)", false},                   // so does this one
        {R"(C:\Users\Ann\Documents\x)", false},   // inside one
        {windows, false},                         // the Windows folder
        {windows + R"(\Temp)", false},            // inside it
        {windows + "Apps", false},                // its path as a prefix
        {R"(C:\)", false},                        // a root
        {R"(C:\Data\$Recycle.Bin\S-1-5)", false}, // names a system item
    };
    for (auto const& folder : folders) {
        EXPECT_EQ(storage::ChildrenCheckedByName(pc.environment, folder.path, protectedFolders),
                  folder.byName)
            << folder.path;
        if (!folder.byName)
            continue;
        for (auto const& name : names) {
            std::string const child = core::winpath::Join(folder.path, name);
            EXPECT_EQ(storage::IsSystemProtectedPath(pc.environment, child), storage::IsSystemItemName(name))
                << child;
            EXPECT_FALSE(storage::OverlapsProtectedPath(child, protectedFolders)) << child;
        }
    }
}

TEST_P(PathSafetyContract, AttributesOfMissingPathsAreAllFalse) {
    auto& files = pc.files;
    auto const missing = storage::GetWindowsAttributes(files, pc.environment, At(R"(absent\file.txt)"));
    EXPECT_FALSE(missing.hidden || missing.system || missing.reparse);
    EXPECT_FALSE(storage::HasReparseAncestor(files, pc.environment, At(R"(absent\deeper\file.txt)")));

    ASSERT_TRUE(files.CreateDirectory(At("hidden")));
    ASSERT_TRUE(files.SetAttributes(At("hidden"), platform::kAttrHidden | platform::kAttrDirectory));
    ASSERT_TRUE(files.CreateDirectory(At("$Recycle.Bin")));
    EXPECT_TRUE(storage::GetWindowsAttributes(files, pc.environment, At("hidden")).hidden);
    EXPECT_TRUE(storage::GetWindowsAttributes(files, pc.environment, At("$Recycle.Bin")).system);
}

TEST_P(PathSafetyContract, AFileBelowALinkHasAReparseAncestor) {
    auto& files = pc.files;
    ASSERT_TRUE(files.CreateDirectory(At("target")));
    if (!backend->MakeFolderLink(At("Link"), At("target")))
        GTEST_SKIP() << "WineCannotCreateFolderLinks: Wine 8 fails junction and symbolic link creation";
    EXPECT_TRUE(storage::HasReparseAncestor(files, pc.environment, At(R"(Link\file.txt)")));
    EXPECT_TRUE(storage::HasReparseAncestor(files, pc.environment, At(R"(Link\sub\deeper\file.txt)")));
    EXPECT_FALSE(storage::HasReparseAncestor(files, pc.environment, At(R"(target\file.txt)")));
}

TEST_P(PathSafetyContract, NamesWindowsWouldAlterAreRefusedBeforeAnyCheck) {
    auto& files = pc.files;
    ASSERT_TRUE(files.CreateDirectories(At(R"(Users\Ann\Documents)")));
    ASSERT_TRUE(files.CreateDirectories(At(R"(Temp)")));
    std::string const refused = "path holds a name that Windows would change or refuse: ";
    for (std::string const& path :
         {At(R"(Users\Ann\Documents.)"), At(R"(Temp\...)"), At(R"(Users\Ann\Documents )"),
          At(R"(Users\Ann\Documents.\secret.txt)"), scratch + R"(\Temp\..\Users\Ann\Documents)",
          At(R"(Temp\NUL)"), At(R"(Temp\com1.txt)")}) {
        auto canonical = storage::CanonicalPath(files, path);
        ASSERT_FALSE(canonical) << path << " -> " << *canonical;
        EXPECT_EQ(canonical.error().Message(), refused + path);
    }
    auto relative = storage::CanonicalPath(files, R"(Temp\a.tmp)");
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error().Message(), R"(path must be absolute: Temp\a.tmp)");
}

TEST_P(PathSafetyContract, CanonicalPathsTakeTheStoredCase) {
    auto& files = pc.files;
    ASSERT_TRUE(files.CreateDirectories(At(R"(Users\Ann\Documents)")));
    auto existing = storage::CanonicalPath(files, At(R"(USERS\ann\documents)"));
    ASSERT_TRUE(existing) << existing.error().Message();
    EXPECT_TRUE(existing->ends_with(R"(\Users\Ann\Documents)")) << *existing;
    EXPECT_TRUE(storage::OverlapsProtectedPath(*existing, {At(R"(Users\Ann\Documents)")}));
    // A path that does not exist yet is still resolved as far as it goes.
    auto missing = storage::CanonicalPath(files, At(R"(Users\Ann\Documents\new\file.txt)"));
    ASSERT_TRUE(missing) << missing.error().Message();
    EXPECT_TRUE(core::winpath::EqualFold(*missing, At(R"(Users\Ann\Documents\new\file.txt)"))) << *missing;
}

TEST_P(PathSafetyContract, ACanonicalPathFollowsLinksToWhereTheyLead) {
    auto& files = pc.files;
    ASSERT_TRUE(files.CreateDirectories(At(R"(Users\Ann\Documents)")));
    if (!backend->MakeFolderLink(At("Shortcut"), At(R"(Users\Ann\Documents)")))
        GTEST_SKIP() << "WineCannotCreateFolderLinks: Wine 8 fails junction and symbolic link creation";
    auto canonical = storage::CanonicalPath(files, At("Shortcut"));
    ASSERT_TRUE(canonical) << canonical.error().Message();
    EXPECT_TRUE(storage::OverlapsProtectedPath(*canonical, {At(R"(Users\Ann\Documents)")})) << *canonical;
}

} // namespace contract
