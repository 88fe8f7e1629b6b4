// The package manager's output as the updates area reads it, on any bytes: the update list, the pin list,
// one package's installed version, and installer output through the collector. None may crash, hang or
// read out of bounds; every listed package has a valid identifier, and every kept line is clean and within
// its limit.
#include "updates/winget_output.h"

#include "updates/collector.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    if (auto listed = updates::ParseUpgradeTable(text)) {
        for (auto const& update : *listed) {
            if (!updates::ValidPackageId(update.id) || update.latestVersion.find(' ') != std::string::npos)
                std::abort();
        }
    }
    if (auto pins = updates::ParsePins(text)) {
        for (auto const& pin : *pins) {
            if (!updates::ValidPackageId(pin))
                std::abort();
        }
    }
    (void)updates::ParseInstalledVersion(text, "Notepad++.Notepad++");
    updates::OutputCollector collector(
        "Notepad++.Notepad++", [](models::SoftwareUpdateProgressEvent const& event) {
            if (event.line.empty() || event.line.size() > updates::kMaxLineBytes)
                std::abort();
            for (char c : event.line) {
                if (c == '\r' || c == '\n' || c == '\x1b')
                    std::abort();
            }
        });
    std::size_t const half = size / 2;
    collector.Feed(text.substr(0, half));
    collector.Feed(text.substr(half));
    (void)collector.Finish();
    return 0;
}
