// What every file-system backend does, with Windows semantics: missing versus failed codes, name order,
// case-insensitive names, attributes, links, and the names Windows silently alters.
#include "contract/contract_test.h"

#include <array>
#include <set>
#include <vector>

namespace contract {
namespace {

using platform::CreateMode;
using platform::RenameMode;

void WriteText(platform::IFileSystem& files, std::string const& path, std::string const& text) {
    auto writer = files.Create(path, CreateMode::Truncate);
    ASSERT_TRUE(writer) << path << ": " << writer.error().text;
    ASSERT_TRUE((*writer)->Write(text));
    ASSERT_TRUE((*writer)->Close());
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

std::uint32_t CodeOf(platform::Result<void> const& result) {
    return result ? 0 : result.error().code;
}

} // namespace

TEST_P(FilesContract, WritesReadsAndListsInNameOrder) {
    auto& files = pc.files;
    for (char const* name : {"b.txt", "_x", "A.txt", "c"})
        WriteText(files, At(name), name);
    ASSERT_TRUE(files.CreateDirectory(At("Dir")));
    // Ordinal order ignoring case: '_' sorts after the letters.
    EXPECT_EQ(Names(files, scratch), (std::vector<std::string>{"A.txt", "b.txt", "c", "Dir", "_x"}));

    auto text = files.ReadFile(At("b.txt"));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "b.txt");
    auto info = files.Lstat(At("b.txt"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sizeBytes, 5u);
    EXPECT_FALSE(info->isDir);
    EXPECT_GT(info->lastWriteUnixNanos, 0);
    auto dir = files.Lstat(At("Dir"));
    ASSERT_TRUE(dir);
    EXPECT_TRUE(dir->isDir);
    EXPECT_NE(dir->attributes & platform::kAttrDirectory, 0u);

    // Reading in small pieces gives the same bytes.
    std::string big(100000, 'x');
    for (std::size_t i = 0; i < big.size(); i += 7)
        big[i] = static_cast<char>('a' + i % 26);
    WriteText(files, At("big.bin"), big);
    auto reader = files.OpenRead(At("big.bin"));
    ASSERT_TRUE(reader);
    std::string readBack;
    char buffer[4096];
    for (;;) {
        auto got = (*reader)->Read(buffer);
        ASSERT_TRUE(got);
        if (*got == 0)
            break;
        readBack.append(buffer, *got);
    }
    EXPECT_EQ(readBack, big);

    // Reading at an offset gives the bytes there, cut at the end, and nothing at or past the end.
    std::array<char, 4096> at{};
    struct Case {
        std::uint64_t offset;
        std::size_t expected;
    };
    for (Case const c :
         {Case{0, 4096}, Case{99000, 1000}, Case{95904, 4096}, Case{100000, 0}, Case{1ULL << 40, 0}}) {
        auto got = (*reader)->ReadAt(c.offset, at);
        ASSERT_TRUE(got) << c.offset << ": " << got.error().text;
        ASSERT_EQ(*got, c.expected) << c.offset;
        EXPECT_EQ(std::string(at.data(), *got), big.substr(c.offset < big.size() ? c.offset : 0, *got))
            << c.offset;
    }

    // A listing can stop early.
    int seen = 0;
    ASSERT_TRUE(files.ListDir(scratch, [&](platform::FileInfo const&) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
}

TEST_P(FilesContract, AnOpenFileDescribesItselfWhereverItsNameLeads) {
    auto& files = pc.files;
    WriteText(files, At("held.bin"), "abc");
    ASSERT_TRUE(files.SetAttributes(At("held.bin"), platform::kAttrHidden));
    auto reader = files.OpenRead(At("held.bin"));
    ASSERT_TRUE(reader);
    auto listed = files.Lstat(At("held.bin"));
    ASSERT_TRUE(listed);
    auto info = (*reader)->Info();
    ASSERT_TRUE(info) << info.error().text;
    EXPECT_TRUE(info->name.empty());
    EXPECT_FALSE(info->isDir);
    EXPECT_EQ(info->sizeBytes, 3U);
    EXPECT_EQ(info->attributes, listed->attributes);
    EXPECT_EQ(info->lastWriteUnixNanos, listed->lastWriteUnixNanos);

    // Renamed while open, and another file put in its place: the reader still describes its own file.
    ASSERT_TRUE(files.Rename(At("held.bin"), At("moved.bin"), RenameMode::NoReplace));
    WriteText(files, At("held.bin"), "a longer file");
    info = (*reader)->Info();
    ASSERT_TRUE(info) << info.error().text;
    EXPECT_EQ(info->sizeBytes, 3U);
    EXPECT_TRUE(info->IsHidden());

    // Written through another handle while open: the new size shows.
    reader = files.OpenRead(At("held.bin"));
    ASSERT_TRUE(reader);
    WriteText(files, At("held.bin"), "longer still, by far");
    info = (*reader)->Info();
    ASSERT_TRUE(info) << info.error().text;
    EXPECT_EQ(info->sizeBytes, 20U);
    EXPECT_FALSE(info->IsHidden());
}

TEST_P(FilesContract, MissingAndFailedCodesMatchWindows) {
    auto& files = pc.files;
    WriteText(files, At("file.txt"), "x");
    ASSERT_TRUE(files.CreateDirectory(At("full")));
    WriteText(files, At(R"(full\inner.txt)"), "x");

    auto missingFile = files.Lstat(At("absent.txt"));
    ASSERT_FALSE(missingFile);
    EXPECT_EQ(missingFile.error().code, platform::kErrorFileNotFound);
    auto missingParent = files.Lstat(At(R"(absent\x.txt)"));
    ASSERT_FALSE(missingParent);
    EXPECT_EQ(missingParent.error().code, platform::kErrorPathNotFound);
    EXPECT_TRUE(platform::IsMissing(missingParent.error()));

    auto noop = [](platform::FileInfo const&) {
        return true;
    };
    EXPECT_EQ(CodeOf(files.ListDir(At("absent"), noop)), platform::kErrorPathNotFound);
    EXPECT_EQ(CodeOf(files.ListDir(At("file.txt"), noop)), platform::kErrorDirectory);
    auto again = files.Create(At("file.txt"), CreateMode::New);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, platform::kErrorFileExists);
    auto orphan = files.Create(At(R"(absent\x.txt)"), CreateMode::Truncate);
    ASSERT_FALSE(orphan);
    EXPECT_EQ(orphan.error().code, platform::kErrorPathNotFound);
    EXPECT_EQ(CodeOf(files.CreateDirectory(At("full"))), platform::kErrorAlreadyExists);
    EXPECT_EQ(CodeOf(files.CreateDirectory(At(R"(absent\child)"))), platform::kErrorPathNotFound);
    EXPECT_EQ(CodeOf(files.RemoveEmptyDirectory(At("full"))), platform::kErrorDirNotEmpty);
    EXPECT_EQ(CodeOf(files.DeleteFile(At("absent.txt"))), platform::kErrorFileNotFound);
    EXPECT_TRUE(files.CreateDirectories(At(R"(deep\er\est)")));
    EXPECT_TRUE(files.CreateDirectories(At(R"(deep\er\est)"))); // existing is fine

    // Relative paths never reach the file system: they would depend on the working folder.
    auto relative = files.Lstat(R"(relative\file.txt)");
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error().code, platform::kErrorInvalidName);
}

TEST_P(FilesContract, RenameReplacesOnlyWhenAsked) {
    auto& files = pc.files;
    WriteText(files, At("old.txt"), "old");
    WriteText(files, At("new.txt"), "new");
    EXPECT_EQ(CodeOf(files.Rename(At("new.txt"), At("old.txt"), RenameMode::NoReplace)),
              platform::kErrorAlreadyExists);
    EXPECT_EQ(*files.ReadFile(At("old.txt")), "old");
    ASSERT_TRUE(files.Rename(At("new.txt"), At("old.txt"), RenameMode::Replace));
    EXPECT_EQ(*files.ReadFile(At("old.txt")), "new");
    EXPECT_EQ(CodeOf(files.Rename(At("new.txt"), At("x.txt"), RenameMode::NoReplace)),
              platform::kErrorFileNotFound);
    ASSERT_TRUE(files.Rename(At("old.txt"), At("moved.txt"), RenameMode::NoReplace));
    EXPECT_EQ(Names(files, scratch), (std::vector<std::string>{"moved.txt"}));
}

TEST_P(FilesContract, NamesIgnoreCaseAndKeepTheirStoredCase) {
    auto& files = pc.files;
    ASSERT_TRUE(files.CreateDirectory(At("Folder")));
    WriteText(files, At(R"(Folder\File.TXT)"), "x");
    auto info = files.Lstat(At(R"(FOLDER\file.txt)"));
    ASSERT_TRUE(info) << info.error().text;
    EXPECT_EQ(info->name, "File.TXT");
    // Creating under another case opens the same file rather than making a second one.
    WriteText(files, At(R"(folder\FILE.txt)"), "yy");
    EXPECT_EQ(Names(files, At("Folder")), (std::vector<std::string>{"File.TXT"}));
    EXPECT_EQ(*files.ReadFile(At(R"(Folder\File.TXT)")), "yy");
    auto final = files.FinalPath(At(R"(FOLDER\FILE.TXT)"));
    ASSERT_TRUE(final) << final.error().text;
    EXPECT_TRUE(final->ends_with(R"(\Folder\File.TXT)")) << *final;
}

TEST_P(FilesContract, TrailingDotsAndSpacesNameTheSameFolder) {
    auto& files = pc.files;
    ASSERT_TRUE(files.CreateDirectory(At("Documents")));
    WriteText(files, At(R"(Documents\keep.txt)"), "keep");

    auto full = files.FullPath(At("Documents."));
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, At("Documents"));
    // At the end of a path every trailing dot and space goes; inside it, one dot ending an element.
    auto spaced = files.FullPath(At("Documents. . "));
    ASSERT_TRUE(spaced);
    EXPECT_EQ(*spaced, At("Documents"));
    auto inner = files.FullPath(At(R"(Documents.\keep.txt)"));
    ASSERT_TRUE(inner);
    EXPECT_EQ(*inner, At(R"(Documents\keep.txt)"));
    auto dots = files.FullPath(At(R"(Documents\...)"));
    ASSERT_TRUE(dots);
    EXPECT_TRUE(core::winpath::EqualFold(core::winpath::Clean(*dots), At("Documents"))) << *dots;
    auto parent = files.FullPath(At(R"(Documents\..\Documents\.\keep.txt)"));
    ASSERT_TRUE(parent);
    EXPECT_EQ(*parent, At(R"(Documents\keep.txt)"));

    // The altered name reaches the real folder: this is why lexical checks need canonical paths.
    auto aliased = files.Lstat(At(R"(Documents.\keep.txt)"));
    ASSERT_TRUE(aliased) << aliased.error().text;
    EXPECT_EQ(aliased->sizeBytes, 4u);
    auto longPath = files.LongPath(At(R"(DOCUMENTS\keep.txt)"));
    ASSERT_TRUE(longPath);
    EXPECT_TRUE(core::winpath::EqualFold(*longPath, At(R"(Documents\keep.txt)"))) << *longPath;
}

TEST_P(FilesContract, AttributesAreKeptAndReported) {
    auto& files = pc.files;
    WriteText(files, At("secret.dat"), "x");
    ASSERT_TRUE(files.CreateDirectory(At("sys")));
    ASSERT_TRUE(files.SetAttributes(At("secret.dat"), platform::kAttrHidden | platform::kAttrSystem));
    ASSERT_TRUE(files.SetAttributes(At("sys"), platform::kAttrHidden | platform::kAttrDirectory));
    auto info = files.Lstat(At("secret.dat"));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->IsHidden());
    EXPECT_TRUE(info->IsSystem());
    std::set<std::string> hiddenInListing;
    ASSERT_TRUE(files.ListDir(scratch, [&](platform::FileInfo const& entry) {
        if (entry.IsHidden())
            hiddenInListing.insert(entry.name);
        return true;
    }));
    EXPECT_EQ(hiddenInListing, (std::set<std::string>{"secret.dat", "sys"}));

    // Windows refuses to delete a read-only file until the attribute is cleared.
    WriteText(files, At("locked.txt"), "x");
    ASSERT_TRUE(files.SetAttributes(At("locked.txt"), platform::kAttrReadOnly));
    EXPECT_EQ(CodeOf(files.DeleteFile(At("locked.txt"))), platform::kErrorAccessDenied);
    ASSERT_TRUE(files.SetAttributes(At("locked.txt"), platform::kAttrNormal));
    EXPECT_TRUE(files.DeleteFile(At("locked.txt")));
}

TEST_P(FilesContract, LinksAreDescribedNotFollowed) {
    auto& files = pc.files;
    ASSERT_TRUE(files.CreateDirectory(At("target")));
    WriteText(files, At(R"(target\precious.txt)"), "precious");
    if (!backend->MakeFolderLink(At("link"), At("target")))
        GTEST_SKIP() << "WineCannotCreateFolderLinks: Wine 8 fails junction and symbolic link creation";

    auto info = files.Lstat(At("link"));
    ASSERT_TRUE(info) << info.error().text;
    EXPECT_TRUE(info->IsReparsePoint());
    EXPECT_TRUE(info->reparseTag == platform::kReparseTagMountPoint ||
                info->reparseTag == platform::kReparseTagSymlink)
        << std::hex << info->reparseTag;
    auto final = files.FinalPath(At(R"(link\precious.txt)"));
    ASSERT_TRUE(final) << final.error().text;
    EXPECT_TRUE(core::winpath::EqualFold(*final, At(R"(target\precious.txt)"))) << *final;

    // Removing the link leaves what it pointed to.
    ASSERT_TRUE(files.RemoveEmptyDirectory(At("link")));
    EXPECT_EQ(*files.ReadFile(At(R"(target\precious.txt)")), "precious");
    EXPECT_FALSE(files.Lstat(At("link")));
}

// A held folder acts where it was opened, whatever happens to its name afterwards: the point of holding
// it is that a folder swapped for another (or for a junction) after a check leads nowhere.
TEST_P(FilesContract, AHeldFolderFollowsItsFolderWhenRenamed) {
    if (backend->IsWine())
        GTEST_SKIP() << "WineLosesHeldFoldersRenamedByOthers: Wine 8 resolves a held folder's entries by the "
                        "name it was opened with, so a delete there after a rename does nothing";
    auto& files = pc.files;
    ASSERT_TRUE(files.CreateDirectory(At("work")));
    WriteText(files, At(R"(work\junk.tmp)"), "junk");
    WriteText(files, At(R"(work\Keep.txt)"), "keep");
    auto held = files.OpenFolder(At("work"));
    ASSERT_TRUE(held) << held.error().text;
    // Another program moves the folder away and puts a decoy of the same name in its place.
    ASSERT_TRUE(files.Rename(At("work"), At("moved"), RenameMode::NoReplace));
    ASSERT_TRUE(files.CreateDirectory(At("work")));
    WriteText(files, At(R"(work\junk.tmp)"), "decoy");
    ASSERT_TRUE((*held)->DeleteFile("JUNK.TMP"));
    EXPECT_EQ(*files.ReadFile(At(R"(work\junk.tmp)")), "decoy");
    EXPECT_EQ(Names(files, At("moved")), (std::vector<std::string>{"Keep.txt"}));
    auto where = (*held)->Path();
    ASSERT_TRUE(where);
    EXPECT_TRUE(core::winpath::EqualFold(*where, At("moved"))) << *where;
}

TEST_P(FilesContract, AHeldFolderActsOnlyOnItsOwnEntries) {
    auto& files = pc.files;
    ASSERT_TRUE(files.CreateDirectory(At("moved")));
    ASSERT_TRUE(files.CreateDirectory(At("work")));
    WriteText(files, At(R"(moved\Keep.txt)"), "keep");
    WriteText(files, At(R"(work\junk.tmp)"), "decoy");
    auto held = files.OpenFolder(At("moved"));
    ASSERT_TRUE(held) << held.error().text;
    auto where = (*held)->Path();
    ASSERT_TRUE(where) << where.error().text;
    EXPECT_TRUE(core::winpath::EqualFold(*where, At("moved"))) << *where;

    // Moving between held folders never replaces, names compared ignoring case.
    auto decoy = files.OpenFolder(At("work"));
    ASSERT_TRUE(decoy);
    EXPECT_EQ(CodeOf((*held)->MoveTo("keep.txt", **decoy, "JUNK.tmp")), platform::kErrorAlreadyExists);
    ASSERT_TRUE((*held)->MoveTo("keep.txt", **decoy, "kept.txt"));
    EXPECT_EQ(*files.ReadFile(At(R"(work\kept.txt)")), "keep");
    auto info = (*decoy)->Stat("KEPT.TXT");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "kept.txt");
    EXPECT_EQ(info->sizeBytes, 4u);

    // Files and folders made through the held folder, with the codes the path calls give.
    auto writer = (*held)->CreateFile("new.bin");
    ASSERT_TRUE(writer) << writer.error().text;
    ASSERT_TRUE((*writer)->Write("abc"));
    ASSERT_TRUE((*writer)->Close());
    auto again = (*held)->CreateFile("NEW.bin");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, platform::kErrorFileExists);
    auto reader = (*held)->OpenRead("new.bin");
    ASSERT_TRUE(reader);
    std::array<char, 8> buffer{};
    EXPECT_EQ(*(*reader)->Read(buffer), 3u);
    reader->reset();
    ASSERT_TRUE((*held)->CreateDirectory("sub"));
    EXPECT_EQ(CodeOf((*held)->CreateDirectory("SUB")), platform::kErrorAlreadyExists);
    auto notFolder = (*held)->OpenFolder("new.bin");
    ASSERT_FALSE(notFolder);
    EXPECT_EQ(notFolder.error().code, platform::kErrorDirectory);
    auto absent = (*held)->OpenFolder("absent");
    ASSERT_FALSE(absent);
    EXPECT_TRUE(platform::IsMissing(absent.error()));
    EXPECT_EQ((*held)->Stat("absent").error().code, platform::kErrorFileNotFound);
    ASSERT_TRUE((*held)->SetAttributes("new.bin", platform::kAttrReadOnly));
    EXPECT_EQ(CodeOf((*held)->DeleteFile("new.bin")), platform::kErrorAccessDenied);
    ASSERT_TRUE((*held)->SetAttributes("new.bin", platform::kAttrNormal));
    ASSERT_TRUE((*held)->DeleteFile("new.bin"));
    WriteText(files, At(R"(moved\sub\x.txt)"), "x");
    EXPECT_EQ(CodeOf((*held)->RemoveEmptyDirectory("sub")), platform::kErrorDirNotEmpty);
    ASSERT_TRUE(files.DeleteFile(At(R"(moved\sub\x.txt)")));
    ASSERT_TRUE((*held)->RemoveEmptyDirectory("sub"));
    EXPECT_TRUE(Names(files, At("moved")).empty());
    // A path is never a name.
    EXPECT_EQ(CodeOf((*held)->DeleteFile(R"(..\work\junk.tmp)")), platform::kErrorInvalidName);
    EXPECT_TRUE(files.Lstat(At(R"(work\junk.tmp)")));
}

TEST_P(FilesContract, AHeldFolderIsNeverALink) {
    auto& files = pc.files;
    ASSERT_TRUE(files.CreateDirectory(At("target")));
    WriteText(files, At(R"(target\precious.txt)"), "precious");
    if (!backend->MakeFolderLink(At("link"), At("target")))
        GTEST_SKIP() << "WineCannotCreateFolderLinks: Wine 8 fails junction and symbolic link creation";
    auto direct = files.OpenFolder(At("link"));
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().code, platform::kErrorReparsePoint);
    auto scratchFolder = files.OpenFolder(scratch);
    ASSERT_TRUE(scratchFolder);
    auto child = (*scratchFolder)->OpenFolder("link");
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().code, platform::kErrorReparsePoint);
    // Below a link the folder opens, and its path shows where it really is.
    ASSERT_TRUE(files.CreateDirectory(At(R"(target\inner)")));
    auto inner = files.OpenFolder(At(R"(link\inner)"));
    ASSERT_TRUE(inner);
    EXPECT_TRUE(core::winpath::EqualFold(*(*inner)->Path(), At(R"(target\inner)")));
    // The link itself goes, never its target.
    auto stat = (*scratchFolder)->Stat("link");
    ASSERT_TRUE(stat);
    EXPECT_TRUE(stat->IsReparsePoint());
    ASSERT_TRUE((*scratchFolder)->RemoveEmptyDirectory("link"));
    EXPECT_EQ(*files.ReadFile(At(R"(target\precious.txt)")), "precious");
}

TEST_P(FilesContract, ShortNamesNameTheSameEntries) {
    auto& files = pc.files;
    ASSERT_TRUE(files.CreateDirectory(At("Long Folder Name")));
    std::string const longFile = At(R"(Long Folder Name\Some Long File.txt)");
    WriteText(files, longFile, "x");
    WriteText(files, At("short.txt"), "y");
    auto shortFile = files.ShortPath(longFile);
    ASSERT_TRUE(shortFile) << shortFile.error().text;
    std::string const shortName = core::winpath::Base(*shortFile);
    EXPECT_NE(shortName.find('~'), std::string::npos) << *shortFile;
    EXPECT_LE(shortName.size(), 12u) << *shortFile;
    EXPECT_EQ(*files.ReadFile(*shortFile), "x");
    auto info = files.Lstat(*shortFile);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Some Long File.txt");
    auto longPath = files.LongPath(*shortFile);
    ASSERT_TRUE(longPath);
    EXPECT_TRUE(core::winpath::EqualFold(*longPath, longFile)) << *longPath;
    EXPECT_EQ(Names(files, core::winpath::Parent(*shortFile)),
              (std::vector<std::string>{"Some Long File.txt"}));
    // A name that already fits 8.3 is its own short name.
    auto plain = files.ShortPath(At("short.txt"));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(core::winpath::EqualFold(core::winpath::Base(*plain), "short.txt")) << *plain;
}

TEST_P(FilesContract, DrivesAndFreeSpace) {
    auto& files = pc.files;
    EXPECT_NE(files.LogicalDrives() & (1u << ('C' - 'A')), 0u);
    EXPECT_EQ(files.DriveType(R"(C:\)"), platform::kDriveFixed);
    auto space = files.FreeSpace(R"(C:\)");
    ASSERT_TRUE(space) << space.error().text;
    EXPECT_GT(space->totalBytes, 0u);
    EXPECT_LE(space->freeBytes, space->totalBytes);
    EXPECT_LE(space->availableToCallerBytes, space->totalBytes);
}

} // namespace contract
