// Whole-process comparison of the storage tools with the ones a user would pick instead, on trees this
// program writes into the simulated PC's C: drive, all in the same run. Prints times and ratios; asserts
// nothing.
//   A: 200,000 files in 2,000 folders; B: about 500,000 entries 12 folder levels deep. The explorer's scan
//      (ScanStorageExplorer through the operation table) against `du -sb`, `gdu -n` and a plain 2-thread
//      directory walk over the same host folder, each the best of three warm runs. On B, the explorer's
//      index per entry: resident memory before and after its first scan, and the peak during it.
//   C: 20,000 files, about 1.8 GB, 4,000 of them in 1,900 sets of copies (and same-size files that differ
//      only in their last byte): the duplicate finder against `jdupes -r`, and whether both found the
//      same sets. The finder is called directly with a 1-byte minimum and no limit on groups: the
//      operation starts at 1 MiB and answers with the largest 40 groups, too coarse for these files.
//      A scale (0.5, 2) writes that many times the folders, sets and other files, with sizes from the same
//      range, so that a cost growing faster than the tree shows.
//   storage_vs_du [work folder] [trees, e.g. ABC] [scale of C]
#include "app/composition.h"
#include "platform/sim/builder.h"
#include "platform/sim/sim_platform.h"
#include "storage/finders.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// The best of `runs` timings of `work`: the machine is shared, the least disturbed run says the most.
double Best(int runs, std::function<bool()> const& work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto const start = Clock::now();
        if (!work())
            return -1;
        best = std::min(best, Seconds(Clock::now() - start));
    }
    return best;
}

// A kB figure of /proc/self/status ("VmRSS", "VmHWM").
long StatusKb(std::string const& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    }
    return 0;
}

void WriteFile(std::string const& path, char const* data, std::size_t size) {
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::size_t done = 0;
    while (done < size) {
        ssize_t const wrote = ::write(fd, data + done, size - done);
        if (wrote <= 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
}

void MakeFolder(std::string const& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// Tree A: 20 groups of 100 folders of 100 small files.
long WriteTreeA(std::string const& root) {
    MakeFolder(root);
    std::string const payload(1000, 'a');
    long entries = 0;
    for (int g = 0; g < 20; ++g) {
        std::string const group = root + "/group" + std::to_string(g);
        MakeFolder(group);
        ++entries;
        for (int f = 0; f < 100; ++f) {
            std::string const folder = group + "/folder" + std::to_string(f);
            MakeFolder(folder);
            ++entries;
            for (int i = 0; i < 100; ++i) {
                WriteFile(folder + "/file" + std::to_string(i) + ".dat", payload.data(),
                          100 + (i * 37) % 900);
                ++entries;
            }
        }
    }
    return entries;
}

// Tree B: every folder holds 60 files and, above the 12th level, two subfolders: 8,191 folders and
// 491,460 files.
long WriteTreeB(std::string const& root) {
    std::string const payload(512, 'b');
    long entries = 0;
    std::vector<std::pair<std::string, int>> pending{{root, 0}};
    while (!pending.empty()) {
        auto [folder, depth] = pending.back();
        pending.pop_back();
        MakeFolder(folder);
        ++entries;
        for (int i = 0; i < 60; ++i) {
            WriteFile(folder + "/f" + std::to_string(i) + ".bin", payload.data(), (i * 53) % 512);
            ++entries;
        }
        if (depth + 1 < 13) {
            for (int c = 0; c < 2; ++c)
                pending.push_back(
                    {folder + "/level" + std::to_string(depth + 1) + "_" + std::to_string(c), depth + 1});
        }
    }
    return entries;
}

// Deterministic bytes for content number `id`.
void Fill(std::vector<char>& buffer, std::size_t size, std::uint64_t id) {
    buffer.resize(size);
    std::uint64_t state = id * 0x9E3779B97F4A7C15ULL + 1;
    for (std::size_t i = 0; i < size; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(buffer.data() + i, &state, std::min<std::size_t>(8, size - i));
    }
}

// Tree C at scale 1: 20,000 files in 200 folders. 1,700 sets of two copies and 200 of three (4,000 files
// in 1,900 sets); of the 16,000 others, 2,000 share a size and their first 64 KiB with another file and
// differ only in the last byte. Sizes 1 KiB to 180 KiB, about 1.8 GB in all. Returns the sets as relative
// paths, and the number of files written in `written`.
std::set<std::set<std::string>> WriteTreeC(std::string const& root, double scale, int& written) {
    int const folders = static_cast<int>(200 * scale);
    int const copies = static_cast<int>(1900 * scale);
    int const threes = static_cast<int>(200 * scale);
    int const others = static_cast<int>(16000 * scale);
    MakeFolder(root);
    for (int f = 0; f < folders; ++f)
        MakeFolder(root + "/d" + std::to_string(f));
    std::uint64_t seed = 12345;
    auto const next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 33;
    };
    written = 0;
    auto const place = [&] {
        int const n = written++;
        return "d" + std::to_string(next() % static_cast<std::uint64_t>(folders)) + "/file" +
               std::to_string(n) + ".bin";
    };
    std::vector<char> buffer;
    std::set<std::set<std::string>> sets;
    for (int s = 0; s < copies; ++s) {
        std::size_t const size = 1024 + next() % (179 * 1024);
        Fill(buffer, size, 1'000'000 + static_cast<std::uint64_t>(s));
        std::set<std::string> members;
        for (int copy = 0; copy < (s < threes ? 3 : 2); ++copy) {
            std::string const name = place();
            WriteFile(root + "/" + name, buffer.data(), size);
            members.insert(name);
        }
        sets.insert(members);
    }
    for (int u = 0; u < others; ++u) {
        std::size_t size = 1024 + next() % (179 * 1024);
        if (u % 8 == 1) {
            // The twin of the file before: same size and start, another last byte.
            buffer.back() = static_cast<char>(buffer.back() + 1);
            size = buffer.size();
        } else {
            Fill(buffer, size, static_cast<std::uint64_t>(u));
        }
        WriteFile(root + "/" + place(), buffer.data(), size);
    }
    return sets;
}

// A plain walk, as a careful program does it: two threads share a stack of folders, list each with
// readdir and read each entry's size with fstatat (no following of links). The total size, or -1.
long long TwoThreadWalk(std::string const& root) {
    std::mutex mutex;
    std::condition_variable more;
    std::vector<std::string> pending{root};
    int busy = 0;
    std::atomic<long long> total{0};
    auto const worker = [&] {
        long long mine = 0;
        for (;;) {
            std::string folder;
            {
                std::unique_lock lock(mutex);
                more.wait(lock, [&] { return !pending.empty() || busy == 0; });
                if (pending.empty())
                    break;
                folder = std::move(pending.back());
                pending.pop_back();
                ++busy;
            }
            std::vector<std::string> found;
            if (DIR* dir = ::opendir(folder.c_str())) {
                int const fd = ::dirfd(dir);
                while (dirent* entry = ::readdir(dir)) {
                    char const* name = entry->d_name;
                    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                        continue;
                    struct stat status {};
                    if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;
                    if (S_ISDIR(status.st_mode))
                        found.push_back(folder + "/" + name);
                    else
                        mine += status.st_size;
                }
                ::closedir(dir);
            }
            {
                std::lock_guard lock(mutex);
                --busy;
                for (auto& next : found)
                    pending.push_back(std::move(next));
            }
            more.notify_all();
        }
        total += mine;
        more.notify_all();
    };
    std::thread first(worker);
    std::thread second(worker);
    first.join();
    second.join();
    return total.load();
}

bool Run(std::string const& command) {
    return std::system(command.c_str()) == 0;
}

bool Have(std::string const& tool) {
    return Run("command -v " + tool + " > /dev/null 2>&1");
}

// The explorer's scan through the operation table, as the page calls it.
bool Scan(operations::Registry const& registry, std::string const& windowsPath) {
    auto answer = registry.Call("ScanStorageExplorer", core::Json::array({windowsPath}));
    if (!answer)
        std::cerr << "ScanStorageExplorer: " << answer.error().Message() << '\n';
    return static_cast<bool>(answer);
}

void CompareScans(operations::Registry const& registry, char tree, std::string const& host,
                  std::string const& windows, long entries) {
    std::printf("tree %c: %ld entries\n", tree, entries);
    double const explorer = Best(3, [&] { return Scan(registry, windows); });
    double const walk = Best(3, [&] { return TwoThreadWalk(host) >= 0; });
    double const du = Best(3, [&] { return Run("du -sb '" + host + "' > /dev/null"); });
    double const gdu =
        Have("gdu") ? Best(3, [&] { return Run("gdu -n -p '" + host + "' > /dev/null"); }) : -1;
    std::printf("  explorer scan %.3f s   2-thread walk %.3f s   du -sb %.3f s   gdu -n %s\n", explorer, walk,
                du, gdu < 0 ? "(not installed)" : (std::to_string(gdu).substr(0, 5) + " s").c_str());
    std::printf("  ratio explorer/walk %.2f (goal <= 1.5)   explorer/du %.2f   explorer/gdu %s\n",
                explorer / walk, explorer / du,
                gdu < 0 ? "-" : std::to_string(explorer / gdu).substr(0, 4).c_str());
}

// jdupes' sets, as paths relative to `host`: groups of lines separated by blank lines.
std::set<std::set<std::string>> JdupesSets(std::string const& host, double& seconds) {
    std::string const out = host + ".jdupes.txt";
    auto const start = Clock::now();
    bool const ran = Run("jdupes -r -q '" + host + "' > '" + out + "'");
    seconds = Seconds(Clock::now() - start);
    std::set<std::set<std::string>> sets;
    if (!ran)
        return sets;
    std::ifstream in(out);
    std::string line;
    std::set<std::string> current;
    while (std::getline(in, line)) {
        if (line.empty()) {
            if (!current.empty())
                sets.insert(current);
            current.clear();
        } else if (line.rfind(host + "/", 0) == 0) {
            current.insert(line.substr(host.size() + 1));
        }
    }
    if (!current.empty())
        sets.insert(current);
    std::filesystem::remove(out);
    return sets;
}

} // namespace

int main(int argc, char** argv) {
    std::string const work = argc > 1 ? argv[1] : "/tmp/kelmira-bench-storage";
    std::string const trees = argc > 2 ? argv[2] : "ABC";
    double const scaleC = argc > 3 ? std::atof(argv[3]) : 1.0;
    if (!(scaleC >= 0.05 && scaleC <= 4)) {
        std::cerr << "scale of C: from 0.05 to 4\n";
        return 1;
    }

    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    auto pc = platform::sim::CreateStandardPc(work, platform::sim::PcOptions{});
    if (!pc) {
        std::cerr << pc.error().Message() << '\n';
        return 1;
    }
    platform::sim::SimPlatform sim(std::move(*pc));
    // The trees are written on the host directly: the benchmark measures reading them, not making them.
    std::string const bench = sim.Builder().Folder(R"(C:\Bench)").HostPath(R"(C:\Bench)");
    std::string const hostA = bench + "/A";
    std::string const hostB = bench + "/B";
    std::string const hostC = bench + "/C";
    long entriesA = 0;
    long entriesB = 0;
    std::set<std::set<std::string>> setsC;
    int filesC = 0;
    auto const writeStart = Clock::now();
    if (trees.find('A') != std::string::npos)
        entriesA = WriteTreeA(hostA);
    if (trees.find('B') != std::string::npos)
        entriesB = WriteTreeB(hostB);
    if (trees.find('C') != std::string::npos)
        setsC = WriteTreeC(hostC, scaleC, filesC);
    std::printf("trees written in %.1f s under %s\n", Seconds(Clock::now() - writeStart), bench.c_str());

    app::Composition kelmira(sim.Platform());
    operations::Registry const& registry = kelmira.Operations();

    if (entriesB > 0) {
        // First, in a process that has scanned nothing yet: what the index costs per entry.
        Run("du -sb '" + hostB + "' > /dev/null");     // the host's caches warm, as for every later run
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak
        long const before = StatusKb("VmRSS");
        auto const start = Clock::now();
        bool const scanned = Scan(registry, R"(C:\Bench\B)");
        double const seconds = Seconds(Clock::now() - start);
        long const after = StatusKb("VmRSS");
        long const peak = StatusKb("VmHWM");
        if (scanned) {
            std::printf("tree B index: RSS %ld -> %ld kB, peak %ld kB, first scan %.3f s\n", before, after,
                        peak, seconds);
            std::printf("  bytes per entry: kept %.0f   peak %.0f (goal <= 200)\n",
                        (after - before) * 1024.0 / static_cast<double>(entriesB),
                        (peak - before) * 1024.0 / static_cast<double>(entriesB));
        }
    }
    if (entriesA > 0)
        CompareScans(registry, 'A', hostA, R"(C:\Bench\A)", entriesA);
    if (entriesB > 0)
        CompareScans(registry, 'B', hostB, R"(C:\Bench\B)", entriesB);

    if (!setsC.empty()) {
        platform::Platform& platform = sim.Platform();
        storage::Finders finders(platform.files, platform.environment, platform.clock, platform.crypto);
        std::size_t files = 0;
        for (auto const& set : setsC)
            files += set.size();
        std::printf("tree C: %d files, %zu in %zu sets of copies\n", filesC, files, setsC.size());
        Run("cat '" + hostC + "'/*/* > /dev/null"); // every tool reads from the page cache
        models::DuplicateSearchResult found;
        double const ours = Best(3, [&] {
            auto result = finders.FindDuplicateCandidates(R"(C:\Bench\C)", 1, 1'000'000);
            if (!result) {
                std::cerr << result.error().Message() << '\n';
                return false;
            }
            found = std::move(*result);
            return true;
        });
        std::set<std::set<std::string>> oursSets;
        std::string const prefix = R"(C:\Bench\C\)";
        for (auto const& group : found.groups) {
            std::set<std::string> members;
            for (auto const& candidate : group.candidates) {
                std::string relative = candidate.path.substr(prefix.size());
                std::replace(relative.begin(), relative.end(), '\\', '/');
                members.insert(relative);
            }
            oursSets.insert(members);
        }
        if (!Have("jdupes")) {
            std::printf("  duplicate finder %.3f s, %zu sets (%s)   jdupes not installed\n", ours,
                        oursSets.size(), oursSets == setsC ? "the sets written" : "NOT the sets written");
            return 0;
        }
        double jdupes = 1e30;
        std::set<std::set<std::string>> theirs;
        for (int i = 0; i < 3; ++i) {
            double seconds = 0;
            theirs = JdupesSets(hostC, seconds);
            jdupes = std::min(jdupes, seconds);
        }
        std::printf(
            "  duplicate finder %.3f s (%zu sets)   jdupes -r %.3f s (%zu sets)   ratio %.2f (goal <= 1.0)\n",
            ours, oursSets.size(), jdupes, theirs.size(), ours / jdupes);
        std::printf("  same sets as jdupes: %s; the sets written: %s\n", oursSets == theirs ? "yes" : "NO",
                    oursSets == setsC ? "yes" : "NO");
    }
    std::filesystem::remove_all(work, ignored);
    return 0;
}
