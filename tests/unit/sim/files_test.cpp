// The simulated PC's files beyond the cross-backend contracts: Windows name rules on a case-sensitive
// host, metadata kept beside the files, links, mapped drives, and what a second process sees.
#include "core/winpath.h"
#include "support/printers.h"
#include "support/test_pc.h"

#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::CreateMode;
using platform::RenameMode;

constexpr char const* kDocs = R"(C:\Users\Ann\Documents)";

std::uint32_t CodeOf(platform::Result<void> const& result) {
    return result ? 0 : result.error().code;
}

std::vector<std::string> Names(platform::IFileSystem& files, std::string const& folder) {
    std::vector<std::string> names;
    auto listed = files.ListDir(folder, [&](platform::FileInfo const& entry) {
        names.push_back(entry.name);
        return true;
    });
    EXPECT_TRUE(listed) << folder << ": " << (listed ? "" : listed.error().text);
    return names;
}

void Write(platform::IFileSystem& files, std::string const& path, std::string const& text,
           CreateMode mode = CreateMode::Truncate) {
    auto writer = files.Create(path, mode);
    ASSERT_TRUE(writer) << path << ": " << writer.error().text;
    ASSERT_TRUE((*writer)->Write(text));
    ASSERT_TRUE((*writer)->Close());
}

std::string ReadHost(std::string const& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SimFiles : public ::testing::Test {
protected:
    TestPc pc;
    platform::IFileSystem& files = pc.Platform().files;
};

TEST_F(SimFiles, AliasedNamesReachTheStoredEntry) {
    pc.Builder().TextFile(std::string(kDocs) + R"(\Report.txt)", "report");
    // Case, trailing dots and spaces, "." and ".." all lead to the same stored names.
    for (char const* alias : {R"(C:\USERS\ann\DOCUMENTS\report.TXT)", R"(C:\Users\Ann\Documents.\Report.txt)",
                              R"(c:\users\ann\documents\report.txt. . )",
                              R"(C:\Users\Ann\Downloads\..\Documents\.\Report.txt)"}) {
        auto info = files.Lstat(alias);
        ASSERT_TRUE(info) << alias << ": " << info.error().text;
        EXPECT_EQ(info->name, "Report.txt") << alias;
        EXPECT_EQ(info->sizeBytes, 6u) << alias;
    }
    auto folder = files.Lstat(R"(C:\users\ANN\documents.)");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->name, "Documents");
    auto final = files.FinalPath(R"(c:\users\ann\documents.\REPORT.TXT)");
    ASSERT_TRUE(final) << final.error().text;
    EXPECT_EQ(*final, R"(C:\Users\Ann\Documents\Report.txt)");
    auto longPath = files.LongPath(R"(C:\USERS\ann\Saved Games)");
    ASSERT_TRUE(longPath);
    // Names shaped like 8.3 names take the stored case; others stay as written, as Windows does.
    EXPECT_EQ(*longPath, R"(C:\Users\Ann\Saved Games)");
    EXPECT_EQ(files.LongPath(R"(C:\Users\Ann\Nowhere)").error().code, platform::kErrorFileNotFound);
}

TEST_F(SimFiles, DeviceNamesAreNotFiles) {
    for (char const* device : {R"(C:\Users\Ann\Documents\NUL)", R"(C:\Users\Ann\Documents\con.txt)",
                               R"(C:\Users\Ann\Documents\LPT1.log)"}) {
        auto created = files.Create(device, CreateMode::Truncate);
        ASSERT_FALSE(created) << device;
        EXPECT_EQ(created.error().code, platform::kErrorInvalidParameter) << device;
        EXPECT_EQ(files.Lstat(device).error().code, platform::kErrorInvalidParameter) << device;
    }
    EXPECT_EQ(Names(files, kDocs), std::vector<std::string>{});
    // The verbatim form reaches a file that happens to carry such a name.
    Write(files, R"(\\?\C:\Users\Ann\Documents\nul)", "x");
    EXPECT_EQ(Names(files, kDocs), std::vector<std::string>{"nul"});
    EXPECT_TRUE(files.DeleteFile(R"(\\?\C:\Users\Ann\Documents\nul)"));
}

TEST_F(SimFiles, VerbatimNamesWithTrailingDotsAreNotTheirShortenedTwins) {
    Write(files, R"(\\?\C:\Users\Ann\Documents\Microsoft.)", "planted");
    // The normal form drops the dot and so names another, absent file.
    EXPECT_EQ(files.Lstat(R"(C:\Users\Ann\Documents\Microsoft.)").error().code, platform::kErrorFileNotFound);
    auto planted = files.ReadFile(R"(\\?\C:\Users\Ann\Documents\Microsoft.)");
    ASSERT_TRUE(planted);
    EXPECT_EQ(*planted, "planted");
}

TEST_F(SimFiles, CreatingUnderAnotherCaseNeverMakesASecondEntry) {
    Write(files, std::string(kDocs) + R"(\Notes.txt)", "one");
    auto again = files.Create(std::string(kDocs) + R"(\NOTES.TXT)", CreateMode::New);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, platform::kErrorFileExists);
    EXPECT_EQ(CodeOf(files.CreateDirectory(std::string(kDocs) + R"(\notes.txt)")),
              platform::kErrorAlreadyExists);
    EXPECT_EQ(CodeOf(files.Rename(std::string(kDocs) + R"(\notes.txt)", std::string(kDocs) + R"(\NoTeS.TxT)",
                                  RenameMode::NoReplace)),
              0u); // a change of case only
    EXPECT_EQ(Names(files, kDocs), std::vector<std::string>{"NoTeS.TxT"});
    ASSERT_TRUE(files.CreateDirectories(R"(C:\USERS\ANN\documents\New\Deeper)"));
    EXPECT_EQ(Names(files, kDocs), (std::vector<std::string>{"New", "NoTeS.TxT"}));
}

TEST_F(SimFiles, AttributesLiveBesideTheFilesAndSurviveReopening) {
    std::string const secret = std::string(kDocs) + R"(\secret.dat)";
    std::string const plain = std::string(kDocs) + R"(\plain.txt)";
    Write(files, secret, "s");
    Write(files, plain, "p");
    ASSERT_TRUE(
        files.SetAttributes(secret, platform::kAttrHidden | platform::kAttrSystem | platform::kAttrArchive));
    EXPECT_EQ(files.Lstat(plain)->attributes, platform::kAttrArchive);

    // The metadata file sits on the host but never in a listing.
    EXPECT_NE(
        ReadHost(pc.HostFolder() + "/drives/C/Users/Ann/Documents/.kelmira-sim-attrs").find("secret.dat"),
        std::string::npos);
    EXPECT_EQ(Names(files, kDocs), (std::vector<std::string>{"plain.txt", "secret.dat"}));

    auto reopened = pc.Reopen();
    auto info = reopened->Files().Lstat(secret);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->attributes, platform::kAttrHidden | platform::kAttrSystem | platform::kAttrArchive);

    // A rename carries the attributes along; a file made later under the old name starts clean.
    std::string const moved = std::string(kDocs) + R"(\New folder\moved.dat)";
    ASSERT_TRUE(files.CreateDirectory(std::string(kDocs) + R"(\New folder)"));
    ASSERT_TRUE(files.Rename(secret, moved, RenameMode::NoReplace));
    EXPECT_TRUE(files.Lstat(moved)->IsHidden());
    Write(files, secret, "fresh");
    EXPECT_EQ(files.Lstat(secret)->attributes, platform::kAttrArchive);
    // Clearing everything reads back as "normal", as Windows reports a file with no attributes.
    ASSERT_TRUE(files.SetAttributes(moved, 0));
    EXPECT_EQ(files.Lstat(moved)->attributes, platform::kAttrNormal);
}

TEST_F(SimFiles, ProtectedFilesRefuseChangesAsWindowsDoes) {
    std::string const readOnly = std::string(kDocs) + R"(\readonly.txt)";
    std::string const hidden = std::string(kDocs) + R"(\hidden.txt)";
    std::string const other = std::string(kDocs) + R"(\other.txt)";
    pc.Builder().TextFile(readOnly, "r", {.attributes = platform::kAttrReadOnly});
    pc.Builder().TextFile(hidden, "h", {.attributes = platform::kAttrHidden});
    Write(files, other, "o");
    EXPECT_EQ(CodeOf(files.DeleteFile(readOnly)), platform::kErrorAccessDenied);
    EXPECT_EQ(files.Create(readOnly, CreateMode::Truncate).error().code, platform::kErrorAccessDenied);
    EXPECT_EQ(CodeOf(files.Rename(other, readOnly, RenameMode::Replace)), platform::kErrorAccessDenied);
    // CREATE_ALWAYS refuses a hidden file unless asked to keep it hidden.
    EXPECT_EQ(files.Create(hidden, CreateMode::Truncate).error().code, platform::kErrorAccessDenied);
    // A read-only file may still be renamed.
    EXPECT_TRUE(files.Rename(readOnly, std::string(kDocs) + R"(\renamed.txt)", RenameMode::NoReplace));
    EXPECT_EQ(*files.ReadFile(std::string(kDocs) + R"(\renamed.txt)"), "r");
    // Folders: DeleteFile refuses them, RemoveEmptyDirectory refuses files.
    EXPECT_EQ(CodeOf(files.DeleteFile(kDocs)), platform::kErrorAccessDenied);
    EXPECT_EQ(CodeOf(files.RemoveEmptyDirectory(other)), platform::kErrorDirectory);
    EXPECT_EQ(CodeOf(files.RemoveEmptyDirectory(R"(C:\Users\Ann\Missing)")), platform::kErrorFileNotFound);
}

// A folder or file whose access list refuses this user, reached through a held folder: its name and
// attributes are seen from the folder, but opening, reading, deleting, moving or changing it fails with 5,
// as every handle-relative open on Windows asks the entry's own access list.
TEST_F(SimFiles, HeldFoldersHonourAnAccessListThatRefusesTheUser) {
    std::string const locked = std::string(kDocs) + R"(\Locked)";
    std::string const secret = std::string(kDocs) + R"(\secret.txt)";
    pc.Builder().TextFile(locked + R"(\inside.txt)", "in").Folder(locked + R"(\Empty)").TextFile(secret, "s");
    pc.Builder().Denied(locked, true).Denied(secret, true);
    EXPECT_EQ(files.OpenFolder(locked).error().code, platform::kErrorAccessDenied);
    auto held = files.OpenFolder(kDocs);
    ASSERT_TRUE(held) << held.error().text;
    auto other = files.OpenFolder(R"(C:\Users\Ann)");
    ASSERT_TRUE(other) << other.error().text;
    platform::IFolder& docs = **held;
    auto seen = docs.Stat("locked");
    ASSERT_TRUE(seen) << seen.error().text;
    EXPECT_TRUE(seen->isDir);
    auto const codeOf = [](auto const& result) {
        return result ? 0u : result.error().code;
    };
    struct Case {
        char const* what;
        std::uint32_t code;
    };
    for (auto const& [what, code] : {
             Case{"open folder", codeOf(docs.OpenFolder("LOCKED"))},
             Case{"read file", codeOf(docs.OpenRead("secret.txt"))},
             Case{"delete file", CodeOf(docs.DeleteFile("secret.txt"))},
             Case{"set attributes", CodeOf(docs.SetAttributes("secret.txt", platform::kAttrHidden))},
             Case{"move", CodeOf(docs.MoveTo("secret.txt", **other, "moved.txt"))},
             Case{"remove folder", CodeOf(docs.RemoveEmptyDirectory("Locked"))},
         })
        EXPECT_EQ(code, platform::kErrorAccessDenied) << what;
    // Nothing changed, and once the access list lets the user in again everything works as before.
    pc.Builder().Denied(locked, false).Denied(secret, false);
    EXPECT_EQ(*files.ReadFile(secret), "s");
    auto opened = docs.OpenFolder("Locked");
    ASSERT_TRUE(opened) << opened.error().text;
    EXPECT_TRUE((*opened)->RemoveEmptyDirectory("Empty"));
    EXPECT_TRUE(docs.DeleteFile("secret.txt"));
}

TEST_F(SimFiles, LinksAreEntriesOfTheirOwn) {
    std::string const target = R"(C:\Users\Ann\AppData\Local\Real)";
    pc.Builder().TextFile(target + R"(\keep.txt)", "keep");
    pc.Builder().Link(std::string(kDocs) + R"(\Junction)", target, platform::sim::LinkKind::Junction);
    pc.Builder().Link(std::string(kDocs) + R"(\FileLink)", target + R"(\keep.txt)",
                      platform::sim::LinkKind::SymbolicLink);
    // A host link nobody described reads as a symbolic link.
    pc.Builder().HostLink(std::string(kDocs) + R"(\HostLink)", "../AppData/Local/Real");
    ASSERT_TRUE(pc.Builder().Status()) << pc.Builder().Status().error().Message();

    std::vector<platform::FileInfo> entries;
    ASSERT_TRUE(files.ListDir(kDocs, [&](platform::FileInfo const& entry) {
        entries.push_back(entry);
        return true;
    }));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "FileLink");
    EXPECT_EQ(entries[0].attributes & (platform::kAttrReparsePoint | platform::kAttrDirectory),
              platform::kAttrReparsePoint);
    EXPECT_EQ(entries[0].reparseTag, platform::kReparseTagSymlink);
    EXPECT_EQ(entries[0].sizeBytes, 0u);
    EXPECT_EQ(entries[1].name, "HostLink");
    EXPECT_EQ(entries[1].attributes, platform::kAttrReparsePoint | platform::kAttrDirectory);
    EXPECT_EQ(entries[1].reparseTag, platform::kReparseTagSymlink);
    EXPECT_EQ(entries[2].name, "Junction");
    EXPECT_EQ(entries[2].attributes, platform::kAttrReparsePoint | platform::kAttrDirectory);
    EXPECT_EQ(entries[2].reparseTag, platform::kReparseTagMountPoint);
    auto info = files.Lstat(std::string(kDocs) + R"(\junction)");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->reparseTag, platform::kReparseTagMountPoint);

    // Through a link: listing shows the target's entries, FinalPath names the target.
    EXPECT_EQ(Names(files, std::string(kDocs) + R"(\Junction)"), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(*files.FinalPath(std::string(kDocs) + R"(\JUNCTION\KEEP.TXT)"), target + R"(\keep.txt)");
    EXPECT_EQ(*files.ReadFile(std::string(kDocs) + R"(\FileLink)"), "keep");

    // Deleting links leaves what they point to.
    EXPECT_TRUE(files.DeleteFile(std::string(kDocs) + R"(\FileLink)"));
    EXPECT_TRUE(files.RemoveEmptyDirectory(std::string(kDocs) + R"(\Junction)"));
    EXPECT_TRUE(files.DeleteFile(std::string(kDocs) + R"(\HostLink)"));
    EXPECT_EQ(*files.ReadFile(target + R"(\keep.txt)"), "keep");
    EXPECT_EQ(Names(files, kDocs), std::vector<std::string>{});
}

TEST_F(SimFiles, MappedAndEmptyDrives) {
    pc.Builder().TextFile(R"(C:\HostTree\sub\a.bin)", "abc");
    pc.Builder().MapDrive('D', pc.HostPath(R"(C:\HostTree)"));
    pc.Builder().EmptyDrive('E', platform::kDriveCdRom);
    pc.Builder().EmptyDrive('F', platform::kDriveRemovable);
    ASSERT_TRUE(pc.Builder().Status());

    std::uint32_t const expected = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5);
    EXPECT_EQ(files.LogicalDrives(), expected);
    EXPECT_EQ(files.DriveType("d:\\"), platform::kDriveFixed);
    EXPECT_EQ(files.DriveType("E:"), platform::kDriveCdRom);
    EXPECT_EQ(files.DriveType(R"(\\?\F:\)"), platform::kDriveRemovable);
    EXPECT_EQ(files.DriveType("G:\\"), platform::kDriveNoRootDir);
    EXPECT_EQ(files.DriveType(R"(C:\Windows)"), platform::kDriveNoRootDir);

    EXPECT_EQ(Names(files, R"(D:\SUB)"), std::vector<std::string>{"a.bin"});
    EXPECT_TRUE(files.FreeSpace("D:\\"));
    EXPECT_EQ(files.FreeSpace("E:\\").error().code, 21u);
    EXPECT_EQ(files.Lstat(R"(E:\setup.exe)").error().code, 21u);
    EXPECT_EQ(files.Lstat(R"(G:\x)").error().code, platform::kErrorPathNotFound);
    EXPECT_EQ(CodeOf(files.Rename(R"(D:\sub\a.bin)", R"(C:\a.bin)", RenameMode::NoReplace)), 17u);
}

TEST_F(SimFiles, ASecondProcessSeesChangesMadeAfterItLooked) {
    pc.Builder().TextFile(std::string(kDocs) + R"(\First.txt)", "1");
    auto other = pc.Reopen();
    platform::IFileSystem& otherFiles = other->Files();
    // The other process looks names up ignoring case, which reads (and may keep) the listing.
    ASSERT_TRUE(otherFiles.Lstat(std::string(kDocs) + R"(\FIRST.TXT)"));
    EXPECT_FALSE(otherFiles.Lstat(std::string(kDocs) + R"(\SECOND.TXT)"));

    Write(files, std::string(kDocs) + R"(\Second.txt)", "2");
    ASSERT_TRUE(files.SetAttributes(std::string(kDocs) + R"(\First.txt)", platform::kAttrHidden));
    ASSERT_TRUE(files.Rename(std::string(kDocs) + R"(\First.txt)", std::string(kDocs) + R"(\Third.txt)",
                             RenameMode::NoReplace));

    EXPECT_TRUE(otherFiles.Lstat(std::string(kDocs) + R"(\second.txt)"));
    EXPECT_FALSE(otherFiles.Lstat(std::string(kDocs) + R"(\first.txt)"));
    auto third = otherFiles.Lstat(std::string(kDocs) + R"(\THIRD.txt)");
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->IsHidden());
}

TEST_F(SimFiles, KeptListingsFollowChangesMadeByAnotherProcess) {
    std::string const folder = R"(C:\Settled)";
    pc.Builder().TextFile(folder + R"(\a.txt)", "a");
    // A folder untouched for an hour: its listing is kept after the first lookup that needs it.
    std::int64_t const anHourAgo = pc.Platform().clock.NowUnixNanos() - 3'600'000'000'000;
    pc.Builder().Folder(folder, {.lastWriteUnixNanos = anHourAgo});
    ASSERT_TRUE(files.Lstat(R"(C:\SETTLED\A.TXT)"));

    auto other = pc.Reopen();
    Write(other->Files(), folder + R"(\b.txt)", "b");
    ASSERT_TRUE(other->Files().Rename(folder + R"(\a.txt)", folder + R"(\c.txt)", RenameMode::NoReplace));
    EXPECT_TRUE(files.Lstat(R"(C:\SETTLED\B.TXT)"));
    EXPECT_TRUE(files.Lstat(R"(C:\SETTLED\C.TXT)"));
    EXPECT_EQ(files.Lstat(R"(C:\SETTLED\A.TXT)").error().code, platform::kErrorFileNotFound);
}

TEST_F(SimFiles, ConcurrentWritersLoseNoAttributes) {
    std::string const folder = R"(C:\Busy)";
    pc.Builder().Folder(folder);
    constexpr int kThreads = 4;
    constexpr int kFilesEach = 25;
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([this, t, &folder] {
                for (int i = 0; i < kFilesEach; ++i) {
                    std::string const path = folder + "\\T" + std::to_string(t) + "-" + std::to_string(i);
                    auto writer = files.Create(path, CreateMode::New);
                    if (writer)
                        (void)(*writer)->Close();
                    // Every file's attributes share the folder's one metadata file.
                    (void)files.SetAttributes(core::winpath::FoldCase(path), platform::kAttrHidden);
                }
            });
        }
    }
    int hidden = 0;
    ASSERT_TRUE(files.ListDir(folder, [&](platform::FileInfo const& entry) {
        hidden += entry.IsHidden() ? 1 : 0;
        return true;
    }));
    EXPECT_EQ(hidden, kThreads * kFilesEach);
}

TEST_F(SimFiles, ListingsAreInWindowsOrderAndSparseFilesKeepTheirSize) {
    std::string const folder = R"(C:\Order)";
    for (char const* name : {"b", "B2", "a", "_under", "Z", "\xc3\xa9t\xc3\xa9", "10", "9"})
        pc.Builder().File(folder + "\\" + name, 1);
    pc.Builder().File(folder + R"(\huge.vhdx)", std::uint64_t{5} << 30); // sparse: no space used
    EXPECT_EQ(Names(files, folder), (std::vector<std::string>{"10", "9", "a", "b", "B2", "huge.vhdx", "Z",
                                                              "_under", "\xc3\xa9t\xc3\xa9"}));
    EXPECT_EQ(files.Lstat(folder + R"(\huge.vhdx)")->sizeBytes, std::uint64_t{5} << 30);
}

} // namespace
