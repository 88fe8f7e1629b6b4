// A fixed set of threads that run queued tasks in order of arrival: the in-process transport answers the
// page's calls on them, several at a time, so a long operation never blocks the window.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t threadCount);
    // Close, then Join.
    ~WorkerPool();
    WorkerPool(WorkerPool const&) = delete;
    WorkerPool& operator=(WorkerPool const&) = delete;

    // Queues `task`. Returns false, dropping the task, once the pool is closed. Any thread.
    bool Post(std::function<void()> task);
    // Refuses new tasks and drops the queued ones; running tasks go on. Returns at once. Any thread.
    void Close();
    // Waits for the running tasks and the threads (after Close). Not from a task of this pool.
    void Join();

private:
    void Work();

    std::mutex m_mutex; // guards m_tasks and m_closed
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_tasks;
    bool m_closed = false;
    std::vector<std::thread> m_threads;
};

} // namespace shell
