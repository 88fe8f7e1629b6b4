// The program entry: builds the platform, the App and its operation table, then opens the desktop window,
// or with --serve (and where no display can be opened) serves the page on 127.0.0.1 until interrupted.
#include "app/composition.h"
#include "core/json.h"
#include "core/result.h"
#include "main_backend.h"
#include "shell/bridge.h"
#include "shell/loopback/server.h"
#include "shell/serve_host.h"
#include "shell/stop_signal.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The options, or the one-line complaint about the first argument that is not one.
core::Result<program::Options> ParseOptions(int argc, char** argv) {
    program::Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view const argument = argv[i];
        if (argument == "--serve") {
            options.serve = true;
        } else if (argument == "--list-operations") {
            options.listOperations = true;
        } else if (argument == "--pc" && program::AcceptsPcOption()) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return core::Error("kelmira: --pc needs a folder");
            options.pcFolder = argv[++i];
        } else if (argument == "--elevated" && program::AcceptsPcOption()) {
            options.elevated = true;
        } else {
            return core::Error("kelmira: unknown option " + std::string(argument));
        }
    }
    return options;
}

int Fail(std::string const& text) {
    std::fprintf(stderr, "Error: %s\n", text.c_str());
    return 1;
}

// Serves the page until Ctrl+C (or SIGTERM), or until the App quits and the close guard agrees.
int Serve(app::App& app, shell::Bridge const& bridge, platform::ICrypto& crypto,
          shell::StopSignal& stopSignal) {
    auto started = shell::loopback::Server::Start(bridge, crypto);
    if (!started)
        return Fail(started.error().Message());
    shell::loopback::Server& server = **started;
    shell::ServeHost host(server, [&app] { return app.beforeClose(); });
    bool pageSeen = false; // touched by the server's serialised listener calls only
    server.OnSubscribersChanged([&app, &pageSeen](std::size_t count) {
        // The page subscribes to events once its script runs: the loopback counterpart of "loaded".
        if (count > 0 && !pageSeen) {
            pageSeen = true;
            app.domReady();
        }
    });
    stopSignal.OnStop([&server] { server.Stop(); });

    app.startup(host);
    std::printf("Kelmira is serving at %s\n", server.PageAddress().c_str());
    std::fflush(stdout);
    server.Wait();
    stopSignal.OnStop({});
    app.shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    auto options = ParseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "%s (%.*s)\n", options.error().Message().c_str(),
                     static_cast<int>(program::Usage().size()), program::Usage().data());
        return 2;
    }
    bool const window = !options->serve && !options->listOperations && program::InitWindow(argc, argv);
    // Before any other thread: on Linux it blocks SIGINT and SIGTERM for every thread started later. The
    // window has its own handling, and must not hand a blocked mask to the page's processes.
    std::optional<shell::StopSignal> stopSignal;
    if (!window)
        stopSignal.emplace();

    auto backend = program::OpenBackend(*options);
    if (!backend)
        return Fail(backend.error().Message());
    platform::Platform& platform = (*backend)->Platform();

    app::Composition kelmira(platform);
    if (options->listOperations) {
        std::printf("%s\n", core::DumpJson(kelmira.Operations().Describe(), 2).c_str());
        return 0;
    }
    // The one line the program writes at start: without a quarantine store it still runs, and cleanups
    // say per file what they left in place.
    if (auto const& failed = kelmira.QuarantineError()) {
        std::printf("Warning: failed to init quarantine manager: %s\n", failed->Message().c_str());
        std::fflush(stdout);
    }
    shell::Bridge const bridge(kelmira.Operations());

    if (window) {
        if (auto ran = (*backend)->RunWindow(kelmira.Facade(), bridge); !ran)
            return Fail(ran.error().Message());
        return 0;
    }
    return Serve(kelmira.Facade(), bridge, platform.crypto, *stopSignal);
}
