// A registry recovery record as planted in the data folder, and the .reg text made from it: decoding never
// fails other than with an error, the cleanup rules and target derivation accept or refuse any entry, and
// every export is UTF-16LE behind its byte-order mark with CRLF line ends.
#include "registryreview/care.h"
#include "registryreview/review.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Expands %WINDIR% only; every other reference stays as written, as Windows leaves unknown ones.
class FixedEnvironment final : public platform::IEnvironment {
public:
    std::optional<std::string> Get(std::string_view name) override {
        if (name == "ProgramFiles(x86)")
            return std::string(R"(C:\Program Files (x86))");
        return std::nullopt;
    }
    platform::Result<void> Set(std::string_view, std::optional<std::string_view>) override { return {}; }
    platform::Result<platform::WinPath> KnownFolderPath(platform::KnownFolder) override {
        return platform::MakeSysError(2);
    }
    platform::Result<platform::WinPath> ExecutablePath() override { return platform::MakeSysError(2); }
    platform::WinPath WindowsDirectory() override { return R"(C:\Windows)"; }
    platform::WinPath SystemDirectory() override { return R"(C:\Windows\System32)"; }
    std::string Expand(std::string_view text) override {
        std::string out(text);
        for (std::size_t at = out.find("%WINDIR%"); at != std::string::npos;
             at = out.find("%WINDIR%", at + 10))
            out.replace(at, 8, R"(C:\Windows)");
        return out;
    }
    platform::Result<std::vector<std::string>> SplitCommandLine(std::string_view) override {
        return std::vector<std::string>{};
    }
    std::uint32_t CurrentPid() override { return 1; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    FixedEnvironment environment;
    (void)registryreview::FileTarget(environment, text, registryreview::kCategoryUninstallIcons);
    (void)registryreview::DirectTarget(environment, text);
    auto record = registryreview::DecodeBackup(text);
    if (!record)
        return 0;
    (void)registryreview::LocateValue(record->entry);
    (void)registryreview::AllowedCleanup(environment, record->entry);
    auto bytes = registryreview::ExportBytes(record->entry);
    if (!bytes)
        return 0;
    if (bytes->size() % 2 != 0 || !bytes->starts_with("\xFF\xFE") ||
        !bytes->ends_with(std::string_view("\r\0\n\0", 4)))
        std::abort();
    return 0;
}
