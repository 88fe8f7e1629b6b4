#include "shell/stop_signal.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace shell {

struct StopSignal::State {
    std::mutex mutex; // guards onStop and pending
    std::function<void()> onStop;
    bool pending = false;

    void Deliver() {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex);
            if (!onStop) {
                pending = true;
                return;
            }
            call = onStop;
        }
        call();
    }
};

namespace {

// A console control handler is a plain function without a context argument, so the one StopSignal of
// the process is found through this pointer.
std::atomic<StopSignal::State*> g_state{nullptr};

// Called by Windows on a thread of its own. Returning TRUE keeps the default handler (ExitProcess) away;
// for a closing console Windows ends the process when this returns, so the stop runs first.
// See https://learn.microsoft.com/windows/console/handlerroutine
BOOL WINAPI OnConsoleControl(DWORD type) {
    StopSignal::State* state = g_state.load();
    if (state == nullptr)
        return FALSE;
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        state->Deliver();
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

StopSignal::StopSignal()
    : m_state(std::make_unique<State>()) {
    g_state.store(m_state.get());
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

StopSignal::~StopSignal() {
    SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
    g_state.store(nullptr);
}

void StopSignal::OnStop(std::function<void()> onStop) {
    bool deliverNow = false;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->onStop = std::move(onStop);
        deliverNow = m_state->pending && m_state->onStop;
        m_state->pending = false;
    }
    if (deliverNow)
        m_state->Deliver();
}

} // namespace shell
