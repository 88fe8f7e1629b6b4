// Whole-process comparison: a cleanup with a recovery copy of the "user_temp" rule on a simulated PC whose
// Temp holds N files in folders of 25, called through the operation table as the page calls it, against a
// loop that renames each file of an identical host tree into one backup folder (the least any recovery copy
// must do: one move per file), and against `mv` of the folders (what a user keeping a copy by hand would do),
// in the same run. Runs for several N so that a cost growing faster than the file count shows. Prints the
// times and ratios; asserts nothing.
//   recovery_copy_vs_mv [work folder] [file counts...]
#include "cleaner/engine.h"
#include "cleaner/operations.h"
#include "cleaner/quarantine.h"
#include "operations/registry.h"
#include "platform/sim/builder.h"
#include "platform/sim/sim_platform.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kFilesPerFolder = 25;

// The maintenance gate as App holds it, with nothing ever recorded.
class Gate final : public operations::IGate {
public:
    core::Result<operations::Lease> BeginMaintenance() override {
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock())
            return core::Error(std::string(operations::kGateBusy));
        return operations::Lease(std::move(lock));
    }
    bool IsRecordingActive() const override { return false; }

private:
    std::mutex m_mutex;
};

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

void WriteTree(std::filesystem::path const& root, int files) {
    std::string const payload(1000, 'x');
    for (int i = 0; i < files; ++i) {
        std::filesystem::path const folder = root / ("folder" + std::to_string(i / kFilesPerFolder));
        if (i % kFilesPerFolder == 0)
            std::filesystem::create_directories(folder);
        std::ofstream(folder / ("file" + std::to_string(i) + ".tmp"))
            << payload.substr(0, 100 + (i * 37) % 900);
    }
}

int Measure(std::string const& work, int files) {
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    auto pc = platform::sim::CreateStandardPc(work + "/pc", platform::sim::PcOptions{});
    if (!pc) {
        std::cerr << pc.error().Message() << '\n';
        return 1;
    }
    platform::sim::SimPlatform sim(std::move(*pc));
    // Both trees are written on the host directly: the benchmark measures moving them, not making them.
    WriteTree(sim.Builder().HostPath(R"(C:\Users\Ann\AppData\Local\Temp)"), files);
    std::filesystem::path const byHand = std::filesystem::path(work) / "by-hand";
    WriteTree(byHand / "Temp", files);
    std::filesystem::create_directories(byHand / "backup");

    auto quarantine = cleaner::QuarantineManager::Create(sim.Platform());
    if (!quarantine) {
        std::cerr << quarantine.error().Message() << '\n';
        return 1;
    }
    cleaner::Engine engine(sim.Platform(), {}, {}, quarantine->get(), {});
    auto preview = engine.ScanSelectedRulesPreview({"user_temp"});
    if (!preview) {
        std::cerr << preview.error().Message() << '\n';
        return 1;
    }
    Gate gate;
    operations::Registry registry(&gate);
    cleaner::CleanupOperations(engine, {}).Register(registry);
    core::Json const params = core::Json::array(
        {core::JsonCodec<std::vector<models::CleanScanItem>>::Encode(preview->items), "quarantine"});
    auto const copyStart = std::chrono::steady_clock::now();
    auto result = registry.Call("ExecuteCleanupWithMode", params);
    // The simulated PC closes the folders the run emptied on a thread of its own: the run is timed until
    // the last of them is closed, so none of that work spills into the rename loop's time.
    sim.Machine().Files().FinishRemovals();
    double const copySeconds = Seconds(std::chrono::steady_clock::now() - copyStart);
    if (!result) {
        std::cerr << result.error().Message() << '\n';
        return 1;
    }
    auto const moved = result->value("filesQuarantined", std::int64_t{0});

    std::filesystem::path const perFile = std::filesystem::path(work) / "per-file";
    WriteTree(perFile / "Temp", files);
    std::filesystem::create_directories(perFile / "backup");
    auto const loopStart = std::chrono::steady_clock::now();
    for (int i = 0; i < files; ++i) {
        std::string const name = "file" + std::to_string(i) + ".tmp";
        std::filesystem::rename(perFile / "Temp" / ("folder" + std::to_string(i / kFilesPerFolder)) / name,
                                perFile / "backup" / (std::to_string(i) + "_" + name));
    }
    double const loopSeconds = Seconds(std::chrono::steady_clock::now() - loopStart);

    std::string const mv =
        "mv '" + (byHand / "Temp").string() + "'/* '" + (byHand / "backup").string() + "'/";
    auto const mvStart = std::chrono::steady_clock::now();
    int const mvStatus = std::system(mv.c_str());
    double const mvSeconds = Seconds(std::chrono::steady_clock::now() - mvStart);

    std::printf("files: %6d   recovery copy: %8.3f s (%lld moved)   rename loop: %.3f s   ratio: %.2f   "
                "mv of the folders: %.3f s (status %d)\n",
                files, copySeconds, static_cast<long long>(moved), loopSeconds,
                loopSeconds > 0 ? copySeconds / loopSeconds : 0.0, mvSeconds, mvStatus);
    std::filesystem::remove_all(work, ignored);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string const work = argc > 1 ? argv[1] : "/tmp/kelmira-bench-recovery";
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i)
        counts.push_back(std::stoi(argv[i]));
    if (counts.empty())
        counts = {8000, 20000, 100000};
    for (int const files : counts)
        if (int const status = Measure(work, files); status != 0)
            return status;
    return 0;
}
