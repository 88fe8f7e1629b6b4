// The storage tools through the operation table, as the page calls them, on small simulated PCs.
#include "core/winpath.h"
#include "facade/facade_test.h"
#include "models/storage.h"
#include "platform/sim/file_store.h"
#include "storage/explorer.h"
#include "storage/finders.h"

#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace {

using models::StorageItem;

constexpr std::int64_t kMiB = 1048576;

// Reports a failed call or a failed decode as a test failure and then returns a default T, so the
// test carries on and its later checks fail on zero or empty values instead of dereferencing an
// error.
template <typename T>
T Decoded(core::Result<core::Json> const& result) {
    EXPECT_TRUE(result) << (result ? "" : result.error().Message());
    if (!result)
        return T{};
    auto decoded = core::JsonCodec<T>::Decode(*result);
    EXPECT_TRUE(decoded) << (decoded ? "" : decoded.error().Message());
    return decoded ? *decoded : T{};
}

// Linear search by exact, case-sensitive name; returns the first match or nullptr. The pointer
// points into item.children, so it is valid only while that item is alive and its children are not
// changed.
StorageItem const* Child(StorageItem const& item, std::string_view name) {
    for (auto const& child : item.children) {
        if (child.name == name)
            return &child;
    }
    return nullptr;
}

// Reads the "Threads:" line of the Linux status file; substr(8) drops the label and stoi skips the
// tab before the count. Returns -1 when the file or the line is absent, so two readings compared
// on such a system are both -1.
int ThreadsOfThisProcess() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Threads:"))
            return std::stoi(line.substr(8));
    }
    return -1;
}

// The PC's files, with two holds a test can put on them: a listing of one folder waits until released,
// and reading one file makes it grow after its first block, as a download in progress would.
class HeldFiles : public platform::IFileSystem {
public:
    // Every call is forwarded to the wrapped file system; only ListDir and OpenRead behave
    // differently, and only for the paths set by HoldListing and GrowWhenRead.
    explicit HeldFiles(platform::IFileSystem& inner)
        : m_inner(inner) {}

    // Setting a new path also clears both flags under the lock, so each hold starts unentered and
    // unreleased. An empty path turns holding off, because ListDir only waits when m_held is
    // non-empty.
    void HoldListing(std::string path) {
        std::lock_guard lock(m_mutex);
        m_held = std::move(path);
        m_entered = false;
        m_released = false;
    }
    // Waits at most ten seconds for a listing to reach the held folder and returns false on
    // timeout, so an ASSERT on it fails the test instead of hanging it.
    bool WaitEntered() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_entered; });
    }
    // m_released stays true until the next HoldListing, so any later listing of the same folder
    // passes straight through without waiting.
    void Release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // Not guarded by the mutex, so call it before the code under test starts reading. hostPath is
    // the real file behind the simulated path, and GrowingReader appends to it.
    void GrowWhenRead(std::string path, std::string hostPath) {
        m_growing = std::move(path);
        m_growingHost = std::move(hostPath);
    }

    platform::Result<platform::FileInfo> Lstat(std::string_view path) override { return m_inner.Lstat(path); }
    platform::Result<void> SetAttributes(std::string_view path, std::uint32_t attributes) override {
        return m_inner.SetAttributes(path, attributes);
    }
    // The folder is matched case-insensitively. The listing thread marks itself entered, wakes
    // WaitEntered and then blocks on the same condition variable until Release. The lock is
    // dropped before delegating, so the test thread can release or re-hold while the real listing
    // runs.
    platform::Result<void> ListDir(std::string_view path, platform::ListCallback const& onEntry) override {
        {
            std::unique_lock lock(m_mutex);
            if (!m_held.empty() && core::winpath::EqualFold(path, m_held)) {
                m_entered = true;
                m_changed.notify_all();
                m_changed.wait(lock, [&] { return m_released; });
            }
        }
        return m_inner.ListDir(path, onEntry);
    }
    platform::Result<std::unique_ptr<platform::IFileReader>> OpenRead(std::string_view path) override {
        auto reader = m_inner.OpenRead(path);
        // Failed opens and reads of any other path are returned untouched; only a successful open
        // of the growing path is wrapped.
        if (!reader || m_growing.empty() || !core::winpath::EqualFold(path, m_growing))
            return reader;
        return std::unique_ptr<platform::IFileReader>(
            std::make_unique<GrowingReader>(std::move(*reader), m_growingHost));
    }
    platform::Result<std::string> ReadFile(std::string_view path) override { return m_inner.ReadFile(path); }
    platform::Result<std::unique_ptr<platform::IFileWriter>> Create(std::string_view path,
                                                                    platform::CreateMode mode) override {
        return m_inner.Create(path, mode);
    }
    platform::Result<void> Rename(std::string_view from, std::string_view to,
                                  platform::RenameMode mode) override {
        return m_inner.Rename(from, to, mode);
    }
    platform::Result<void> DeleteFile(std::string_view path) override { return m_inner.DeleteFile(path); }
    platform::Result<void> CreateDirectory(std::string_view path) override {
        return m_inner.CreateDirectory(path);
    }
    platform::Result<void> CreateDirectories(std::string_view path) override {
        return m_inner.CreateDirectories(path);
    }
    platform::Result<void> RemoveEmptyDirectory(std::string_view path) override {
        return m_inner.RemoveEmptyDirectory(path);
    }
    platform::Result<std::unique_ptr<platform::IFolder>> OpenFolder(std::string_view path) override {
        return m_inner.OpenFolder(path);
    }
    platform::Result<platform::WinPath> FullPath(std::string_view path) override {
        return m_inner.FullPath(path);
    }
    platform::Result<platform::WinPath> LongPath(std::string_view path) override {
        return m_inner.LongPath(path);
    }
    platform::Result<platform::WinPath> ShortPath(std::string_view path) override {
        return m_inner.ShortPath(path);
    }
    platform::Result<platform::WinPath> FinalPath(std::string_view path) override {
        return m_inner.FinalPath(path);
    }
    std::uint32_t LogicalDrives() override { return m_inner.LogicalDrives(); }
    std::uint32_t DriveType(std::string_view root) override { return m_inner.DriveType(root); }
    platform::Result<platform::DiskSpace> FreeSpace(std::string_view root) override {
        return m_inner.FreeSpace(root);
    }

private:
    // Appends text to the host file once, after the first sequential Read. ReadAt and Info are
    // passed through unchanged, so only Read triggers growth, and the bytes returned by that first
    // Read are the ones read before the append.
    class GrowingReader : public platform::IFileReader {
    public:
        GrowingReader(std::unique_ptr<platform::IFileReader> inner, std::string host)
            : m_inner(std::move(inner))
            , m_host(std::move(host)) {}
        // The inner read runs before the append, so the first block still matches the original
        // size and only later reads or size checks see the growth.
        platform::Result<std::size_t> Read(std::span<char> buffer) override {
            auto got = m_inner->Read(buffer);
            if (!m_grown) {
                m_grown = true;
                std::ofstream(m_host, std::ios::app) << "more bytes arrived";
            }
            return got;
        }
        platform::Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
            return m_inner->ReadAt(offset, buffer);
        }
        platform::Result<platform::FileInfo> Info() override { return m_inner->Info(); }

    private:
        std::unique_ptr<platform::IFileReader> m_inner;
        std::string m_host;
        // One append per reader: a second OpenRead of the same path makes a new reader that grows
        // the file again.
        bool m_grown = false;
    };

    platform::IFileSystem& m_inner;
    // Guards m_held, m_entered and m_released, which are shared between the listing thread and the
    // test thread; m_growing and m_growingHost are not guarded by it.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_held;
    bool m_entered = false;
    bool m_released = false;
    std::string m_growing;
    std::string m_growingHost;
};

// A PC whose file system the test can hold, with its own composition over it.
class HeldStorageTest : public ::testing::Test {
protected:
    // Members initialise in declaration order: pc must exist before files wraps its file system,
    // and kelmira before registry binds to its table. platform copies every service from pc except
    // files, which is replaced by HeldFiles, so operations called through registry see the holds.
    TestPc pc;
    HeldFiles files{pc.Platform().files};
    platform::Platform platform{pc.Platform().clock,    pc.Platform().environment, files,
                                pc.Platform().registry, pc.Platform().processes,   pc.Platform().runner,
                                pc.Platform().crypto,   pc.Platform().shell,       pc.Platform().recycleBin};
    app::Composition kelmira{platform};
    operations::Registry const& registry = kelmira.Operations();
};

class StorageTest : public FacadeTest {
protected:
    // Starts from the current settings and changes only the two visibility flags, saving them
    // through the same SaveSettings operation the page uses.
    void Show(bool hidden, bool system) {
        models::AppSettings settings = kelmira.Settings().Get();
        settings.showHiddenFolders = hidden;
        settings.showSystemFolders = system;
        ASSERT_TRUE(Call("SaveSettings", Args(settings)));
    }
    // Counts 0 when the call fails or the answer is not an array, so a broken history read shows
    // up as a wrong count instead of a throw.
    std::size_t HistoryEntries() {
        auto listed = Call("GetActionHistory", Args());
        return listed && listed->is_array() ? listed->size() : 0;
    }
};

// A small tree with one of everything the explorer must tell apart.
void BuildData(TestPc& pc) {
    pc.Builder()
        .File(R"(C:\Data\top.bin)", 100)
        .File(R"(C:\Data\Games\g1.pak)", 4000)
        .File(R"(C:\Data\Games\Sub\s.bin)", 1000)
        .File(R"(C:\Data\Secret\h.bin)", 500)
        .Attributes(R"(C:\Data\Secret)", platform::kAttrHidden)
        .File(R"(C:\Data\sys.bin)", 70, {.attributes = platform::kAttrSystem})
        .Link(R"(C:\Data\Link)", R"(C:\Users)")
        .File(R"(C:\Data\Locked\x.bin)", 9000)
        .Denied(R"(C:\Data\Locked)", true);
    // The builder chain keeps going after a failed step; Status reports whether any step failed.
    ASSERT_TRUE(pc.Builder().Status());
}

} // namespace

TEST_F(StorageTest, ScanMeasuresTheTreeAndAnswersOneLevel) {
    BuildData(pc);
    Show(false, false);
    auto root = Decoded<StorageItem>(Call("ScanStorageExplorer", Args(R"(C:\Data)")));
    // Hidden and system entries leave no trace; the link and the unreadable folder count as skipped.
    EXPECT_EQ(root.sizeBytes, 5100);
    EXPECT_EQ(root.fileCount, 3);
    EXPECT_EQ(root.dirCount, 4); // Games, Sub, Link, Locked
    // The two skipped items are the link and the denied folder.
    EXPECT_EQ(root.skippedItems, 2);
    EXPECT_EQ(root.scanWarning, "2 items could not be read or were skipped as links; totals are partial");
    std::vector<std::string> names;
    for (auto const& child : root.children)
        names.push_back(child.name);
    // Games (5000) comes before top.bin (100), followed by the two entries that have no measured
    // size.
    EXPECT_EQ(names, (std::vector<std::string>{"Games", "top.bin", "Link", "Locked"}));
    ASSERT_NE(Child(root, "Games"), nullptr);
    // Games holds 4000 + 1000 from Sub. Its children stay empty because a scan answers only one
    // level below the root.
    EXPECT_EQ(Child(root, "Games")->sizeBytes, 5000);
    EXPECT_EQ(Child(root, "Games")->dirCount, 1);
    EXPECT_EQ(Child(root, "Games")->attribution, "PC Games Library");
    EXPECT_TRUE(Child(root, "Games")->children.empty());
    StorageItem const* link = Child(root, "Link");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isReparse);
    EXPECT_EQ(link->sizeBytes, 0);
    EXPECT_EQ(Child(root, "Locked")->scanWarning, "Could not read this folder; size is incomplete");
    EXPECT_EQ(Child(root, "top.bin")->fileCount, 1);

    auto progress = Decoded<models::StorageScanProgress>(Call("GetStorageScanProgress", Args()));
    EXPECT_FALSE(progress.running);
    EXPECT_EQ(progress.folders, 4); // the root, Games, Sub and Locked were read
    EXPECT_EQ(progress.files, 3);
    EXPECT_EQ(progress.bytes, 5100);
    EXPECT_EQ(progress.skipped, 2);

    Show(true, true);
    auto all = Decoded<StorageItem>(Call("ScanStorageExplorer", Args(R"(C:\Data)")));
    // 5100 + 500 hidden + 70 system; Locked is still unreadable.
    EXPECT_EQ(all.sizeBytes, 5670);
    ASSERT_NE(Child(all, "Secret"), nullptr);
    EXPECT_TRUE(Child(all, "Secret")->isHidden);
    EXPECT_TRUE(Child(all, "sys.bin")->isSystem);
}

// Covers refusals for a file, a relative path, a link used as root and an unreadable root, whose
// message is "read <path>: " followed by the platform's error. It also covers expanding a folder
// before any scan.
TEST_F(StorageTest, ScanRefusesWhatItCannotMeasure) {
    BuildData(pc);
    pc.Builder().Link(R"(C:\Jump)", R"(C:\Data)");
    EXPECT_EQ(ErrorOf("ScanStorageExplorer", Args(R"(C:\Data\top.bin)")),
              "choose a directory or drive to scan");
    EXPECT_EQ(ErrorOf("ScanStorageExplorer", Args("Data")), "choose a directory or drive to scan");
    EXPECT_EQ(ErrorOf("ScanStorageExplorer", Args(R"(C:\Jump)")),
              "junction and symbolic-link roots are not scanned; choose the original folder");
    EXPECT_TRUE(
        ErrorOf("ScanStorageExplorer", Args(R"(C:\Data\Locked)")).starts_with("read C:\\Data\\Locked: "));
    EXPECT_EQ(ErrorOf("ExpandStorageFolder", Args(R"(C:\Data)")),
              "folder is not in the current scan; scan it first");
}

// Fresh is created after the scan, so it is listed without a measured size. The query path in
// other letter case and with a trailing backslash still resolves to the path as stored by the
// scan.
TEST_F(StorageTest, ExpandIgnoresLetterCaseAndMarksNewFolders) {
    BuildData(pc);
    ASSERT_TRUE(Call("ScanStorageExplorer", Args(R"(C:\Data)")));
    pc.Builder().Folder(R"(C:\Data\Games\Fresh)");
    auto games = Decoded<StorageItem>(Call("ExpandStorageFolder", Args(R"(c:\DATA\games\)")));
    EXPECT_EQ(games.path, R"(C:\Data\Games)");
    EXPECT_EQ(games.sizeBytes, 5000);
    ASSERT_EQ(games.children.size(), 3U);
    EXPECT_EQ(games.children[0].name, "g1.pak");
    EXPECT_EQ(games.children[1].name, "Sub");
    EXPECT_EQ(games.children[1].sizeBytes, 1000);
    // The unmeasured new folder comes after the measured children.
    EXPECT_EQ(games.children[2].name, "Fresh");
    EXPECT_EQ(games.children[2].scanWarning, "New folder since scan; rescan to measure");
    EXPECT_EQ(ErrorOf("ExpandStorageFolder", Args(R"(C:\Data\Nowhere)")),
              "folder is not in the current scan; scan it first");
}

TEST_F(HeldStorageTest, ASecondScanIsRefusedAndACancelKeepsThePreviousIndex) {
    BuildData(pc);
    ASSERT_TRUE(registry.Call("ScanStorageExplorer", Args(R"(C:\Data)")));
    // The baseline is taken after a completed scan, so the later comparison shows that the held
    // and cancelled scan left no extra threads behind.
    int const threadsBefore = ThreadsOfThisProcess();

    // Holding Games blocks the second scan partway through the tree, so it is still running while
    // the test acts.
    files.HoldListing(R"(C:\Data\Games)");
    // Starts as a success value and is written only by the scan thread; it is read after join, so
    // no lock is needed.
    core::Result<core::Json> running = core::Json();
    std::thread scan([&] { running = registry.Call("ScanStorageExplorer", Args(R"(C:\Data)")); });
    // Ensures the scan really is inside the tree before the second scan is tried; without this the
    // second call could arrive before the first starts.
    ASSERT_TRUE(files.WaitEntered());
    auto second = registry.Call("ScanStorageExplorer", Args(R"(C:\Data)"));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().Message(), "a storage scan is already running");
    auto progress = Decoded<models::StorageScanProgress>(registry.Call("GetStorageScanProgress", Args()));
    EXPECT_TRUE(progress.running);
    // The previous index still answers while the new scan runs, and after it is stopped.
    auto during = Decoded<StorageItem>(registry.Call("ExpandStorageFolder", Args(R"(C:\Data\Games\Sub)")));
    EXPECT_EQ(during.sizeBytes, 1000);

    // Cancel is sent while the listing is still blocked; Release then lets that thread return and
    // notice the cancel.
    ASSERT_TRUE(registry.Call("CancelStorageScan", Args()));
    files.Release();
    scan.join();
    ASSERT_FALSE(running);
    EXPECT_EQ(running.error().Message(), "scan stopped; previous results were kept");
    EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore); // every reader ended with its scan
    auto after = Decoded<StorageItem>(registry.Call("ExpandStorageFolder", Args(R"(C:\Data\Games)")));
    EXPECT_EQ(after.sizeBytes, 5000);
    EXPECT_FALSE(
        Decoded<models::StorageScanProgress>(registry.Call("GetStorageScanProgress", Args())).running);
    // An empty path lifts the hold so that the final scan runs to completion.
    files.HoldListing({});
    EXPECT_TRUE(registry.Call("ScanStorageExplorer", Args(R"(C:\Data)")));
}

TEST_F(HeldStorageTest, DuplicatesAreSameContentOnlyAndChangedOrOnlineFilesAreLeftOut) {
    std::string const content(6 * kMiB, 'a');
    std::string other = content;
    other[3 * kMiB] = 'b'; // same size, same first and last blocks, other content
    // One day in nanoseconds: 86400 seconds × 10^9.
    std::int64_t const day = 86'400'000'000'000;
    // new.bin and copy.bin match in content and differ by one day in write time. other.bin differs
    // only in the middle, growing.bin is extended while read, and online.bin carries an extra
    // attribute bit that the check below counts in onlineOnlySkipped. The two empty files are
    // never grouped.
    pc.Builder()
        .TextFile(R"(C:\Dups\new.bin)", content, {.lastWriteUnixNanos = 1'700'000'000'000'000'000 + day})
        .TextFile(R"(C:\Dups\old\copy.bin)", content, {.lastWriteUnixNanos = 1'700'000'000'000'000'000})
        .TextFile(R"(C:\Dups\other.bin)", other)
        .TextFile(R"(C:\Dups\growing.bin)", content)
        .TextFile(R"(C:\Dups\online.bin)", content, {.attributes = 0x400000 | platform::kAttrArchive})
        .File(R"(C:\Dups\empty1.txt)", 0)
        .File(R"(C:\Dups\empty2.txt)", 0);
    ASSERT_TRUE(pc.Builder().Status());
    // Set after Status so the host file already exists when it is appended to.
    files.GrowWhenRead(R"(C:\Dups\growing.bin)", pc.HostPath(R"(C:\Dups\growing.bin)"));

    auto found = Decoded<models::DuplicateSearchResult>(
        registry.Call("FindDuplicateCandidates", Args(R"(C:\Dups)", 5)));
    EXPECT_EQ(found.onlineOnlySkipped, 1);
    // Only new.bin and copy.bin remain equal, unchanged and local, so exactly one group is
    // expected.
    ASSERT_EQ(found.groups.size(), 1U);
    auto const& group = found.groups[0];
    EXPECT_EQ(group.sizeBytes, 6 * kMiB);
    EXPECT_EQ(group.groupId.size(), 12U);
    ASSERT_EQ(group.candidates.size(), 2U);
    EXPECT_EQ(group.candidates[0].path, R"(C:\Dups\old\copy.bin)"); // oldest first
    EXPECT_EQ(group.candidates[1].path, R"(C:\Dups\new.bin)");

    // A missing drive fails with the read prefix and the path, in the same way as the unreadable
    // scan root.
    auto missing = registry.Call("FindDuplicateCandidates", Args(R"(Q:\Nowhere)", 5));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().Message().starts_with("read Q:\\Nowhere: ")) << missing.error().Message();
}

// Below the operation's smallest minimum, files up to two sample blocks are hashed in one read and larger
// ones sampled first; either way only equal content groups, and a file that grows while read is left out.
TEST_F(HeldStorageTest, DuplicatesOfEverySizeAroundTheSampleAreFound) {
    // Built directly over HeldFiles so the growth hold applies and any minimum can be passed.
    storage::Finders finders(files, pc.Platform().environment, pc.Platform().clock, pc.Platform().crypto);
    // Sizes straddle 16 KiB and 32 KiB: one byte, just below 16 KiB, exactly 32 KiB, one byte
    // over, 48 KiB and a large file.
    std::vector<std::int64_t> const sizes{1, 16383, 32768, 32769, 49152, 200000};
    for (std::int64_t const size : sizes) {
        std::string content(static_cast<std::size_t>(size), 'a');
        // Every seventh byte becomes a letter that depends on its index and the file size, so
        // folders never share content. For size 16383, byte 0 is 'a' + 16383 % 26 = 'd' and byte 7
        // is 'e'; for size 1 the whole file is "b".
        for (std::size_t i = 0; i < content.size(); i += 7)
            content[i] = static_cast<char>('a' + (i / 7 + content.size()) % 26);
        std::string lastByte = content;
        // c.bin matches a.bin in size and in everything but its final byte, so only a
        // whole-content comparison can keep it out.
        lastByte.back() = '#';
        std::string const folder = R"(C:\Small\)" + std::to_string(size);
        pc.Builder()
            .TextFile(folder + R"(\a.bin)", content)
            .TextFile(folder + R"(\b.bin)", content)
            .TextFile(folder + R"(\c.bin)", lastByte);
    }
    // Of two more small copies, one grows while it is read: neither may group.
    std::string const plain(16383, 'a');
    // Both plain copies are all 'a', unlike the 16383-byte folder's patterned files. Because
    // growing.bin changes while read, copy.bin is left with nothing to match.
    pc.Builder().TextFile(R"(C:\Small\growing.bin)", plain).TextFile(R"(C:\Small\copy.bin)", plain);
    ASSERT_TRUE(pc.Builder().Status());
    files.GrowWhenRead(R"(C:\Small\growing.bin)", pc.HostPath(R"(C:\Small\growing.bin)"));

    auto found = finders.FindDuplicateCandidates(R"(C:\Small)", 1, 100);
    ASSERT_TRUE(found) << found.error().Message();
    // Keyed by group size; the EXPECT_FALSE below ensures there is at most one group per size.
    std::map<std::int64_t, std::vector<std::string>> groups; // by size: the members' names
    for (auto const& group : found->groups) {
        EXPECT_FALSE(groups.contains(group.sizeBytes)) << group.sizeBytes;
        for (auto const& candidate : group.candidates)
            groups[group.sizeBytes].push_back(candidate.name);
        // Names are sorted so the comparison does not depend on the order of candidates within a
        // group.
        std::sort(groups[group.sizeBytes].begin(), groups[group.sizeBytes].end());
    }
    std::map<std::int64_t, std::vector<std::string>> expected;
    for (std::int64_t const size : sizes)
        expected[size] = {"a.bin", "b.bin"};
    EXPECT_EQ(groups, expected);
}

TEST_F(StorageTest, RemoveEmptyDirectoryRefusesAndRecordsNothing) {
    pc.Builder()
        .Folder(R"(C:\Work\Empty)")
        .TextFile(R"(C:\Work\HasHidden\h.txt)", "x", {.attributes = platform::kAttrHidden})
        .Folder(R"(C:\Keep\Inner)")
        .Folder(R"(C:\Target\Below)")
        .Link(R"(C:\Work\Jump)", R"(C:\Target)");
    ASSERT_TRUE(pc.Builder().Status());
    // Protects C:\Keep so that its subfolder Inner is refused below.
    models::AppSettings settings = kelmira.Settings().Get();
    settings.protectedFolders = {R"(C:\Keep)"};
    ASSERT_TRUE(Call("SaveSettings", Args(settings)));
    // Refusals must not change the history count; only the successful removal at the end adds an
    // entry.
    std::size_t const before = HistoryEntries();

    struct Case {
        std::string path;
        std::string sentence;
    };
    // Cleaned so the expected messages match the form in which the operation prints the path.
    std::string const windows = core::winpath::Clean(pc.Platform().environment.WindowsDirectory());
    for (Case const& refused : std::vector<Case>{
             {R"(C:\)", R"(refusing to delete root drive: C:\)"},
             {windows, "refusing to delete system-protected folder: " + windows},
             {windows + R"(\Temp)", "refusing to delete system-protected folder: " + windows + R"(\Temp)"},
             {R"(C:\Work\HasHidden)", R"(directory is not empty (1 entries present): C:\Work\HasHidden)"},
             {R"(C:\Keep\Inner)", "this folder is protected or contains a redirected path"},
             {R"(C:\Work\Jump)", "this folder is protected or contains a redirected path"},
             {R"(C:\Work\Jump\Below)", "this folder is protected or contains a redirected path"},
             {R"(C:\Work\Empty.)",
              R"(path holds a name that Windows would change or refuse: C:\Work\Empty.)"},
             {R"(Work\Empty)", R"(choose a folder by its full path: Work\Empty)"},
         }) {
        EXPECT_EQ(ErrorOf("RemoveEmptyDirectory", Args(refused.path)), refused.sentence) << refused.path;
    }
    EXPECT_TRUE(
        ErrorOf("RemoveEmptyDirectory", Args(R"(C:\Work\Missing)")).starts_with("folder not found: "));
    EXPECT_EQ(HistoryEntries(), before);
    EXPECT_TRUE(pc.Platform().files.Lstat(R"(C:\Target\Below)"));

    // A lower-case path is accepted, and the one removal adds exactly one history entry.
    ASSERT_TRUE(Call("RemoveEmptyDirectory", Args(R"(C:\work\empty)")));
    EXPECT_FALSE(pc.Platform().files.Lstat(R"(C:\Work\Empty)"));
    EXPECT_EQ(HistoryEntries(), before + 1);
}

TEST_F(StorageTest, EmptyFoldersAreFoundInnermostFirst) {
    pc.Builder()
        .Folder(R"(C:\E\Outer\Inner)")
        .TextFile(R"(C:\E\Full\h.txt)", "x", {.attributes = platform::kAttrHidden})
        .Folder(R"(C:\E\Full\Hollow)")
        .Link(R"(C:\E\Jump)", R"(C:\Users)")
        .Folder(R"(C:\E\Windows)");
    ASSERT_TRUE(pc.Builder().Status());
    auto found =
        Decoded<std::vector<models::EmptyFolderInfo>>(Call("FindEmptyDirectories", Args(R"(C:\E)", 0)));
    std::vector<std::string> paths;
    for (auto const& folder : found)
        paths.push_back(folder.path);
    // Inner comes before Outer because Outer holds nothing but Inner. Full holds a hidden file, so
    // only its Hollow is listed. The link and C:\E\Windows are not listed.
    EXPECT_EQ(paths,
              (std::vector<std::string>{R"(C:\E\Outer\Inner)", R"(C:\E\Outer)", R"(C:\E\Full\Hollow)"}));
    ASSERT_FALSE(found.empty());
    // The found folder's path is also split into its parent path and its own name.
    EXPECT_EQ(found[0].parentPath, R"(C:\E\Outer)");
    EXPECT_EQ(found[0].folderName, "Inner");
}

TEST_F(StorageTest, LargestFilesAndCrawlFollowTheirRules) {
    pc.Builder()
        .File(R"(C:\Big\movie.MKV)", 60 * kMiB)
        .File(R"(C:\Big\small.bin)", 10 * kMiB)
        .File(R"(C:\Big\deep\disk.iso)", 70 * kMiB)
        .Link(R"(C:\Big\Jump)", R"(C:\Users)");
    ASSERT_TRUE(pc.Builder().Status());
    auto largest =
        Decoded<std::vector<models::LargestFileInfo>>(Call("FindLargestFiles", Args(R"(C:\Big)", 0, 0)));
    // Only disk.iso and movie.MKV are returned; the 10 MiB file and the link are not.
    ASSERT_EQ(largest.size(), 2U);
    EXPECT_EQ(largest[0].name, "disk.iso");
    EXPECT_EQ(largest[0].category, "Disk Image / VM");
    // 70 × 1048576 bytes prints as "70.00 MB", so the unit is binary megabytes. The extension is
    // lowered to ".mkv" from ".MKV".
    EXPECT_EQ(largest[0].formattedSize, "70.00 MB");
    EXPECT_EQ(largest[1].extension, ".mkv");
    EXPECT_EQ(largest[1].category, "Video / Media");
    // A minimum that would overflow when made bytes saturates: nothing is that large.
    auto huge = Decoded<std::vector<models::LargestFileInfo>>(
        Call("FindLargestFiles", Args(R"(C:\Big)", std::int64_t{1} << 60, 5)));
    EXPECT_TRUE(huge.empty());

    auto tree = Decoded<StorageItem>(Call("CrawlStorage", Args(R"(C:\Big)", 1)));
    // 60 + 10 + 70 MiB. dirCount 2 counts deep and Jump; at depth 1, deep is measured but its
    // children are not listed.
    EXPECT_EQ(tree.sizeBytes, 140 * kMiB);
    EXPECT_EQ(tree.dirCount, 2);
    StorageItem const* jump = Child(tree, "Jump");
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->attribution, "Junction / Symlink");
    EXPECT_EQ(jump->sizeBytes, 0);
    StorageItem const* deep = Child(tree, "deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->sizeBytes, 70 * kMiB);
    EXPECT_TRUE(deep->children.empty());
}

TEST_F(StorageTest, GrowthListsFoldersFromExactlyTenMebibytes) {
    pc.Builder().Folder(R"(C:\Grow\A)").Folder(R"(C:\Grow\B)");
    // The first snapshot is taken while both folders are empty, so every byte added afterwards is
    // growth.
    auto first = Decoded<models::StorageSnapshot>(Call("SaveStorageSnapshot", Args("before", R"(C:\Grow)")));
    pc.Builder().File(R"(C:\Grow\A\a.bin)", 10 * kMiB).File(R"(C:\Grow\B\b.bin)", 10 * kMiB - 1);
    auto second = Decoded<models::StorageSnapshot>(Call("SaveStorageSnapshot", Args("after", R"(C:\Grow)")));
    ASSERT_NE(first.id, second.id);
    EXPECT_TRUE(first.id.starts_with("snap_"));

    auto growth =
        Decoded<std::vector<models::GrowthDelta>>(Call("CompareStorageGrowth", Args(first.id, second.id)));
    // A grows by exactly 10 MiB and is listed; B grows by one byte less and is left out. The
    // root's delta is 20 MiB − 1.
    ASSERT_EQ(growth.size(), 2U);
    EXPECT_EQ(growth[0].path, R"(C:\Grow)");
    EXPECT_EQ(growth[0].deltaBytes, 20 * kMiB - 1);
    EXPECT_EQ(growth[1].path, R"(C:\Grow\A)");
    EXPECT_EQ(growth[1].oldSizeBytes, 0);
    // Growth from zero is reported as 100 percent.
    EXPECT_EQ(growth[1].percentageGrowth, 100);
    EXPECT_TRUE(growth[1].isInvestigation);
    // An id is only ever a file name of the snapshot folder, and a snapshot compared with itself is empty.
    auto same = Decoded<std::vector<models::GrowthDelta>>(
        Call("CompareStorageGrowth", Args(R"(..\..\elsewhere\)" + second.id, second.id)));
    EXPECT_TRUE(same.empty());

    // A damaged snapshot is left out of the list and named when asked for.
    pc.Builder().TextFile(R"(C:\Users\Ann\AppData\Local\Kelmira\Snapshots\snap_1.json)", "{\"id\": ");
    auto listed = Decoded<std::vector<models::StorageSnapshotSummary>>(Call("ListStorageSnapshots", Args()));
    ASSERT_EQ(listed.size(), 2U);
    // The label was passed as "before", yet the summary's label equals the id.
    EXPECT_EQ(listed[0].id, first.id);
    EXPECT_EQ(listed[0].label, first.id);
    // Missing and damaged snapshots are named by their role: older for the first id, newer for the
    // second.
    EXPECT_TRUE(ErrorOf("CompareStorageGrowth", Args("snap_1", second.id))
                    .starts_with("failed loading older snapshot: "));
    EXPECT_TRUE(ErrorOf("CompareStorageGrowth", Args(first.id, "snap_2"))
                    .starts_with("failed loading newer snapshot: "));
}

TEST_F(StorageTest, DrivesListCapacityForFixedDrivesOnly) {
    // E is a CD-ROM drive with nothing in it; it is still listed, last and with zero capacity,
    // while C comes first with its real total.
    pc.Builder().EmptyDrive('E', platform::kDriveCdRom);
    auto drives = Decoded<std::vector<models::StorageSnapshot>>(Call("GetStorageDrives", Args()));
    ASSERT_GE(drives.size(), 2U);
    EXPECT_EQ(drives[0].rootPath, R"(C:\)");
    EXPECT_GT(drives[0].totalBytes, 0);
    EXPECT_EQ(drives.back().rootPath, R"(E:\)");
    EXPECT_EQ(drives.back().totalBytes, 0);
}
