// What the program entry does differently in each build: the platform it runs on, the options that
// choose it, and the desktop window. main_sim.cpp (Linux: the simulated PC and the GTK window) and
// main_win32.cpp (Windows: this PC and the browser window) implement it; CMake picks one.
#pragma once

#include "app/app.h"
#include "core/result.h"
#include "platform/platform.h"
#include "shell/bridge.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace program {

struct Options {
    bool serve = false;
    std::optional<std::string> pcFolder; // --pc DIR (Linux only)
    // --elevated (Linux only): the simulated PC's user runs this program elevated, as after accepting the
    // elevation prompt, for this run only; without it the PC's own saved state decides.
    bool elevated = false;
    // --list-operations: print the operation table as JSON and stop. Linux builds it on a scratch PC that
    // is removed afterwards, so the user's demo PC is neither made nor touched.
    bool listOperations = false;
};

// The one-line usage text, without a line break.
std::string_view Usage();
// Whether --pc DIR and --elevated are options of this build (the simulated PC's).
bool AcceptsPcOption();

// True when the desktop window can be opened. Linux: a display is set and GTK opened it; it must be
// asked before any other thread exists. Windows: always.
bool InitWindow(int& argc, char**& argv);

class Backend {
public:
    virtual ~Backend() = default;
    virtual platform::Platform& Platform() = 0;
    // Runs the desktop window until it closes (see shell::gtk::RunWindow, shell::win32::RunBrowserWindow).
    virtual core::Result<void> RunWindow(app::App& app, shell::Bridge const& bridge) = 0;
};

// Linux: the simulated PC in the --pc folder, or the user's demo PC, seeded on its first start. Windows:
// this PC.
core::Result<std::unique_ptr<Backend>> OpenBackend(Options const& options);

} // namespace program
