// Turns the user's request to stop the program from its console (Ctrl+C; SIGINT and SIGTERM on Linux)
// into a call on a thread of its own, instead of the default of ending the process at once, so the App
// shuts down cleanly. One file per OS: posix/stop_signal.cpp, win32/stop_signal.cpp.
#pragma once

#include <functional>
#include <memory>

namespace shell {

class StopSignal {
public:
    // Linux: blocks SIGINT and SIGTERM in the calling thread, and so in every thread started after it,
    // and waits for them on a thread of its own. Create it in main before any other thread exists. Only
    // one may exist at a time.
    StopSignal();
    ~StopSignal();
    StopSignal(StopSignal const&) = delete;
    StopSignal& operator=(StopSignal const&) = delete;

    // Sets what a stop request calls, on the watcher's thread; a request that came before is delivered
    // now. Each later request calls it again, so it must be safe to repeat.
    void OnStop(std::function<void()> onStop);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace shell
