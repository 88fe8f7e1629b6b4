#include "shell/stop_signal.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace shell {

// The signals are blocked everywhere and taken with sigwait on one thread, which may then call anything:
// a handler that interrupts an arbitrary thread may call nearly nothing.
struct StopSignal::State {
    sigset_t signals{};
    std::thread watcher;
    std::atomic<bool> ending{false};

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

StopSignal::StopSignal()
    : m_state(std::make_unique<State>()) {
    sigemptyset(&m_state->signals);
    sigaddset(&m_state->signals, SIGINT);
    sigaddset(&m_state->signals, SIGTERM);
    // SIGUSR1 only wakes the watcher when this object goes.
    sigaddset(&m_state->signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &m_state->signals, nullptr);
    m_state->watcher = std::thread([state = m_state.get()] {
        for (;;) {
            int signal = 0;
            if (sigwait(&state->signals, &signal) != 0)
                continue;
            if (state->ending)
                return;
            if (signal == SIGINT || signal == SIGTERM)
                state->Deliver();
        }
    });
}

StopSignal::~StopSignal() {
    m_state->ending = true;
    pthread_kill(m_state->watcher.native_handle(), SIGUSR1);
    m_state->watcher.join();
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
