// Whole-process comparison: the cleanup preview of the "user_temp" rule on a simulated PC whose Temp holds
// 200,000 files in 2,000 folders, against `du -sb` of the same host tree, in the same run. Prints both times
// and their ratio; asserts nothing.
//   preview_vs_du [work folder] [folders] [files per folder]
#include "cleaner/engine.h"
#include "platform/sim/builder.h"
#include "platform/sim/sim_platform.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

} // namespace

int main(int argc, char** argv) {
    std::string const work = argc > 1 ? argv[1] : "/tmp/kelmira-bench-pc";
    int const folders = argc > 2 ? std::stoi(argv[2]) : 2000;
    int const perFolder = argc > 3 ? std::stoi(argv[3]) : 100;

    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    auto pc = platform::sim::CreateStandardPc(work, platform::sim::PcOptions{});
    if (!pc) {
        std::cerr << pc.error().Message() << '\n';
        return 1;
    }
    platform::sim::SimPlatform sim(std::move(*pc));
    // The tree is written on the host directly: the benchmark measures reading it, not making it.
    std::string const temp = sim.Builder().HostPath(R"(C:\Users\Ann\AppData\Local\Temp)");
    std::string const payload(1000, 'x');
    for (int f = 0; f < folders; ++f) {
        std::filesystem::path const folder = std::filesystem::path(temp) / ("folder" + std::to_string(f));
        std::filesystem::create_directories(folder);
        for (int i = 0; i < perFolder; ++i)
            std::ofstream(folder / ("file" + std::to_string(i) + ".tmp"))
                << payload.substr(0, 100 + (i * 37) % 900);
    }

    cleaner::Engine engine(sim.Platform(), {}, {}, nullptr, {});
    auto const previewStart = std::chrono::steady_clock::now();
    auto preview = engine.ScanSelectedRulesPreview({"user_temp"});
    double const previewSeconds = Seconds(std::chrono::steady_clock::now() - previewStart);
    if (!preview) {
        std::cerr << preview.error().Message() << '\n';
        return 1;
    }

    std::string const du = "du -sb '" + temp + "' > /dev/null";
    auto const duStart = std::chrono::steady_clock::now();
    int const duStatus = std::system(du.c_str());
    double const duSeconds = Seconds(std::chrono::steady_clock::now() - duStart);

    std::printf("files: %d in %d folders; preview found %lld bytes in %lld items\n", folders * perFolder,
                folders, static_cast<long long>(preview->totalCandidateBytes),
                static_cast<long long>(preview->candidateCount));
    std::printf("preview: %.3f s   du -sb: %.3f s (status %d)   ratio preview/du: %.2f\n", previewSeconds,
                duSeconds, duStatus, duSeconds > 0 ? previewSeconds / duSeconds : 0.0);
    std::filesystem::remove_all(work, ignored);
    return 0;
}
