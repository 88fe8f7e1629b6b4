// Wall clock, local offset, steady clock and the strictly increasing nanosecond source for ids.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

class IClock {
public:
    virtual ~IClock() = default;

    // Nanoseconds since the Unix epoch, UTC. May repeat between calls (Wine's precise clock often does).
    virtual std::int64_t NowUnixNanos() = 0;
    // The local UTC offset in seconds that applies at the given instant (daylight saving included).
    virtual int LocalOffsetSeconds(std::int64_t unixNanos) = 0;
    // Monotonic nanoseconds for measuring intervals; unrelated to the wall clock.
    virtual std::int64_t SteadyNanos() = 0;
    virtual void SleepFor(std::chrono::milliseconds duration) = 0;
    // Nanoseconds since the Unix epoch, strictly greater than every earlier answer of this clock, even
    // when the wall clock repeats or steps back. Every id and stored name made from the time uses this.
    virtual std::int64_t UniqueUnixNanos() = 0;
    // Milliseconds since the system started (GetTickCount64).
    virtual std::uint64_t TickCount64() = 0;
};

} // namespace platform
