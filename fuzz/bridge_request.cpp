// The bridge's request decoding on any bytes: the envelope, and operations taking each kind of argument.
// Every request gets exactly one answer, a JSON object with its id, whatever it was sent.
#include "core/json.h"
#include "models/cleanup.h"
#include "models/gaming.h"
#include "models/registry_review.h"
#include "models/settings.h"
#include "models/startup.h"
#include "operations/registry.h"
#include "shell/bridge.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Operations {
    core::Result<std::int64_t> Items(std::vector<models::CleanScanItem> items, std::string mode) {
        return static_cast<std::int64_t>(items.size() + mode.size());
    }
    core::Result<void> Settings(models::AppSettings /*settings*/) { return core::Ok(); }
    core::Result<bool> Startup(models::StartupEntry /*entry*/, bool enabled) { return enabled; }
    core::Result<void> Session(std::string /*name*/, std::string /*path*/,
                               models::GameSessionConfig /*config*/) {
        return core::Ok();
    }
    core::Result<void> Review(models::RegistryReviewEntry /*entry*/) { return core::Ok(); }
    core::Result<std::int64_t> Numbers(std::int64_t a, std::int64_t b) { return a ^ b; }
};

// Built once; the table is not movable, and the bridge keeps a reference to it.
operations::Registry const& Table() {
    static Operations operations;
    static operations::Registry registry;
    static bool const bound = [] {
        registry.Bind("Items", operations, &Operations::Items, operations::Policy::Free());
        registry.Bind("Settings", operations, &Operations::Settings, operations::Policy::Free());
        registry.Bind("Startup", operations, &Operations::Startup, operations::Policy::Free());
        registry.Bind("Session", operations, &Operations::Session, operations::Policy::Free());
        registry.Bind("Review", operations, &Operations::Review, operations::Policy::Free());
        registry.Bind("Numbers", operations, &Operations::Numbers, operations::Policy::Free());
        registry.Retire("Retired", "this operation has been retired");
        return true;
    }();
    (void)bound;
    return registry;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static shell::Bridge const bridge(Table());
    std::string const answer = bridge.Handle(std::string_view(reinterpret_cast<char const*>(data), size));
    auto parsed = core::ParseJson(answer);
    if (!parsed || !parsed->is_object() || !parsed->contains("id") || !parsed->contains("ok"))
        std::abort();
    return 0;
}
