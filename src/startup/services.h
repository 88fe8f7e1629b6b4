// The curated Windows services: 32 services that commonly run in the background on home and gaming PCs,
// each with a recommended start type. Lists their live status and start type (through PowerShell), changes
// the start type, starts and stops them (through sc.exe), and puts back the start type a service had before
// the program first changed it. Names outside the curated table are refused by every changing operation,
// and sc.exe is always handed the table's own key, never the text the page sent.
#pragma once

#include "core/json.h"
#include "core/result.h"
#include "models/startup.h"
#include "platform/platform.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace startup {

inline constexpr std::chrono::milliseconds kServiceToolTimeout = std::chrono::seconds(30);
inline constexpr std::string_view kServicesKey = R"(SYSTEM\CurrentControlSet\Services)";
inline constexpr std::string_view kServiceOriginalsFile = "service-original-values.json";

struct CuratedService {
    std::string_view key; // lower case
    std::string_view displayName;
    std::string_view category;
    std::string_view impact;
    std::string_view recommendedState;
    std::string_view description;
};

std::span<CuratedService const> CuratedServices();
// The row for `name` in any case; null when the service is not curated.
CuratedService const* FindCuratedService(std::string_view name);

// A service's start type before the program first changed it: its Start value (2 automatic, 3 manual,
// 4 disabled) and its DelayedAutoStart value, when it had one.
struct ServiceOriginal {
    std::uint32_t start = 0;
    std::uint32_t delayed = 0;
    bool hasDelayed = false;

    friend bool operator==(ServiceOriginal const&, ServiceOriginal const&) = default;
};
using ServiceOriginals = std::map<std::string, ServiceOriginal, std::less<>>;

// The originals file's JSON: an object keyed by lower-case service name, or null for none. Keys that are
// not curated services are dropped; anything else out of shape is an error.
core::Result<ServiceOriginals> ParseServiceOriginals(core::Json const& json);
core::Json ServiceOriginalsToJson(ServiceOriginals const& originals);

// The PowerShell query's output: an array of {Name, DisplayName, Status, StartType}, or one such object.
struct ReportedService {
    std::string name;
    std::string displayName;
    std::int64_t status = 0;
    std::int64_t startType = 0;
};
core::Result<std::vector<ReportedService>> ParseServiceQuery(std::string_view output);

// Whether sc.exe's answer to a failed start (or stop) still means the service is where it was asked to
// be: the error 1056 "already running" (1062 "has not been started" for stop), in English or any language,
// since the number stays when the words are translated.
bool ScAnswerCountsAsDone(std::string_view answer, bool start);

class Services {
public:
    explicit Services(platform::Platform& platform,
                      std::chrono::milliseconds toolTimeout = kServiceToolTimeout)
        : m_platform(platform)
        , m_timeout(toolTimeout) {}

    // The curated services present on the PC, those not at their recommended start type first.
    core::Result<std::vector<models::ServiceEntry>> QueryWindowsServices();
    // startType: "auto", "manual" or "disabled" in any case. Saves the original start type first, once.
    core::Result<void> SetServiceStartType(std::string const& name, std::string const& startType);
    // Puts back the saved original (delayed automatic included), checks it took, and forgets it.
    core::Result<void> RestoreServiceStartType(std::string const& name);
    // The tool's "already running" (1056) and "not started" (1062) answers count as success.
    core::Result<void> StartService(std::string const& name);
    core::Result<void> StopService(std::string const& name);

private:
    core::Result<std::string> OriginalsPath();
    // Called with m_mutex held.
    core::Result<ServiceOriginals> ReadOriginals();
    core::Result<void> WriteOriginals(ServiceOriginals const& originals);
    core::Result<ServiceOriginal> ReadServiceOriginal(std::string_view key);
    core::Result<platform::RunResult> RunSc(std::vector<std::string> arguments);

    platform::Platform& m_platform;
    std::chrono::milliseconds m_timeout;
    std::mutex m_mutex; // the originals file is never read and rewritten at the same time
};

} // namespace startup
