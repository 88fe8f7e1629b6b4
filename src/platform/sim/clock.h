// Clocks of the simulated PC: the host's real clock with its local offset, and a clock tests set by hand.
// Both are thread-safe.
#pragma once

#include "core/ids.h"
#include "platform/clock.h"

#include <atomic>
#include <optional>

namespace platform::sim {

// The host's wall clock; the local offset follows the host's time zone (TZ), daylight saving included.
class SystemClock final : public IClock {
public:
    std::int64_t NowUnixNanos() override;
    int LocalOffsetSeconds(std::int64_t unixNanos) override;
    std::int64_t SteadyNanos() override;
    void SleepFor(std::chrono::milliseconds duration) override;
    std::int64_t UniqueUnixNanos() override;
    std::uint64_t TickCount64() override;

private:
    core::MonotonicNanos m_unique;
};

// A clock that moves only when told. SleepFor advances it instead of waiting, so code that sleeps runs at
// once. The local offset is fixed when given, otherwise the host's rule for the clock's instant.
class ManualClock final : public IClock {
public:
    // 2025-03-01T12:00:00Z by default.
    static constexpr std::int64_t kDefaultStart = 1740830400LL * 1'000'000'000;

    explicit ManualClock(std::int64_t unixNanos = kDefaultStart,
                         std::optional<int> offsetSeconds = std::nullopt);

    void Set(std::int64_t unixNanos);
    void Advance(std::chrono::nanoseconds step);
    void SetLocalOffset(std::optional<int> offsetSeconds);

    std::int64_t NowUnixNanos() override;
    int LocalOffsetSeconds(std::int64_t unixNanos) override;
    std::int64_t SteadyNanos() override;
    void SleepFor(std::chrono::milliseconds duration) override;
    std::int64_t UniqueUnixNanos() override;
    std::uint64_t TickCount64() override;

private:
    static constexpr int kHostOffset = 1 << 30; // no fixed offset: ask the host

    std::atomic<std::int64_t> m_now;
    std::atomic<std::int64_t> m_steady{0};
    std::atomic<int> m_offset;
    core::MonotonicNanos m_unique;
};

// The host's local offset at an instant (localtime_r's tm_gmtoff).
int HostLocalOffsetSeconds(std::int64_t unixNanos);

} // namespace platform::sim
