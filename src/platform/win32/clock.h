// The Win32 clock: the precise system time, the local offset from the time-zone rules, the performance
// counter, and a strictly increasing nanosecond source on top of a wall clock that may repeat.
#pragma once

#include "core/ids.h"
#include "platform/clock.h"

namespace platform::win32 {

// Thread-safe: every method may be called from any thread.
class Win32Clock final : public IClock {
public:
    Win32Clock();

    std::int64_t NowUnixNanos() override;
    int LocalOffsetSeconds(std::int64_t unixNanos) override;
    std::int64_t SteadyNanos() override;
    void SleepFor(std::chrono::milliseconds duration) override;
    std::int64_t UniqueUnixNanos() override;
    std::uint64_t TickCount64() override;

private:
    std::int64_t m_counterFrequency = 1; // QueryPerformanceFrequency, fixed at boot
    core::MonotonicNanos m_unique;
};

} // namespace platform::win32
