#include "platform/sim/clock.h"

#include <ctime>
#include <thread>

namespace platform::sim {
namespace {

std::int64_t ReadClock(clockid_t id) {
    timespec now{};
    ::clock_gettime(id, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

int HostLocalOffsetSeconds(std::int64_t unixNanos) {
    // Floor division, so an instant before 1970 falls in the right second.
    std::int64_t seconds = unixNanos / 1'000'000'000;
    if (unixNanos % 1'000'000'000 < 0)
        --seconds;
    std::time_t const t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr)
        return 0;
    return static_cast<int>(local.tm_gmtoff);
}

std::int64_t SystemClock::NowUnixNanos() {
    return ReadClock(CLOCK_REALTIME);
}

int SystemClock::LocalOffsetSeconds(std::int64_t unixNanos) {
    return HostLocalOffsetSeconds(unixNanos);
}

std::int64_t SystemClock::SteadyNanos() {
    return ReadClock(CLOCK_MONOTONIC);
}

void SystemClock::SleepFor(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

std::int64_t SystemClock::UniqueUnixNanos() {
    return m_unique.Next(NowUnixNanos());
}

std::uint64_t SystemClock::TickCount64() {
    // GetTickCount64 counts from boot, suspended time included.
    return static_cast<std::uint64_t>(ReadClock(CLOCK_BOOTTIME) / 1'000'000);
}

ManualClock::ManualClock(std::int64_t unixNanos, std::optional<int> offsetSeconds)
    : m_now(unixNanos)
    , m_offset(offsetSeconds.value_or(kHostOffset)) {}

void ManualClock::Set(std::int64_t unixNanos) {
    m_now.store(unixNanos);
}

void ManualClock::Advance(std::chrono::nanoseconds step) {
    m_now.fetch_add(step.count());
    m_steady.fetch_add(step.count());
}

void ManualClock::SetLocalOffset(std::optional<int> offsetSeconds) {
    m_offset.store(offsetSeconds.value_or(kHostOffset));
}

std::int64_t ManualClock::NowUnixNanos() {
    return m_now.load();
}

int ManualClock::LocalOffsetSeconds(std::int64_t unixNanos) {
    int const fixed = m_offset.load();
    return fixed == kHostOffset ? HostLocalOffsetSeconds(unixNanos) : fixed;
}

std::int64_t ManualClock::SteadyNanos() {
    return m_steady.load();
}

void ManualClock::SleepFor(std::chrono::milliseconds duration) {
    Advance(duration);
}

std::int64_t ManualClock::UniqueUnixNanos() {
    return m_unique.Next(m_now.load());
}

std::uint64_t ManualClock::TickCount64() {
    // As if the PC started an hour before the clock's first reading.
    constexpr std::uint64_t kUptimeMs = 3'600'000;
    return kUptimeMs + static_cast<std::uint64_t>(m_steady.load() / 1'000'000);
}

} // namespace platform::sim
