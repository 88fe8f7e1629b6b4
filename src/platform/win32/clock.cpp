#include "platform/win32/clock.h"

#include "platform/win32/support.h"

#include <windows.h>

#include <algorithm>

namespace platform::win32 {
namespace {

constexpr std::int64_t kUnixEpochTicks = 116444736000000000LL;

// The current zone's bias for "now", the fallback for instants the conversion functions cannot take.
int CurrentOffsetSeconds() {
    TIME_ZONE_INFORMATION zone{};
    DWORD const kind = GetTimeZoneInformation(&zone);
    LONG bias = zone.Bias;
    if (kind == TIME_ZONE_ID_DAYLIGHT)
        bias += zone.DaylightBias;
    else if (kind == TIME_ZONE_ID_STANDARD)
        bias += zone.StandardBias;
    return -static_cast<int>(bias) * 60; // Bias is UTC minus local, in minutes.
}

} // namespace

Win32Clock::Win32Clock() {
    LARGE_INTEGER frequency{};
    // Never fails on Windows XP and later, and the frequency is fixed at boot.
    // https://learn.microsoft.com/windows/win32/api/profileapi/nf-profileapi-queryperformancefrequency
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0)
        m_counterFrequency = frequency.QuadPart;
}

std::int64_t Win32Clock::NowUnixNanos() {
    FILETIME now{};
    // Precise to the counter rather than to the 15.6 ms tick; readings may still repeat (Wine's do).
    GetSystemTimePreciseAsFileTime(&now);
    return FileTimeToUnixNanos(now);
}

int Win32Clock::LocalOffsetSeconds(std::int64_t unixNanos) {
    std::int64_t const ticks = unixNanos / 100 + kUnixEpochTicks;
    if (ticks < 0)
        return CurrentOffsetSeconds();
    FILETIME utcFile{static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFULL),
                     static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    if (!FileTimeToSystemTime(&utcFile, &utc))
        return CurrentOffsetSeconds();
    // The zone's rules for that instant's year, so an older date gets its own year's daylight-saving
    // dates. (SystemTimeToTzSpecificLocalTimeEx would do both steps, but Wine 8 lacks it.)
    // https://learn.microsoft.com/windows/win32/api/timezoneapi/nf-timezoneapi-gettimezoneinformationforyear
    TIME_ZONE_INFORMATION zone{};
    bool const haveYear = GetTimeZoneInformationForYear(utc.wYear, nullptr, &zone) != FALSE;
    if (!SystemTimeToTzSpecificLocalTime(haveYear ? &zone : nullptr, &utc, &local))
        return CurrentOffsetSeconds();
    FILETIME localFile{};
    if (!SystemTimeToFileTime(&local, &localFile))
        return CurrentOffsetSeconds();
    // SYSTEMTIME keeps milliseconds only, so compare at that precision and round to whole seconds.
    std::int64_t const utcMs = static_cast<std::int64_t>(FileTimeTicks(utcFile) / 10000);
    std::int64_t const localMs = static_cast<std::int64_t>(FileTimeTicks(localFile) / 10000);
    return static_cast<int>((localMs - utcMs) / 1000);
}

std::int64_t Win32Clock::SteadyNanos() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // Split the division so that counter * 1e9 cannot overflow after long uptimes.
    std::int64_t const whole = counter.QuadPart / m_counterFrequency;
    std::int64_t const rest = counter.QuadPart % m_counterFrequency;
    return whole * 1'000'000'000LL + rest * 1'000'000'000LL / m_counterFrequency;
}

void Win32Clock::SleepFor(std::chrono::milliseconds duration) {
    // INFINITE is 0xFFFFFFFF, so clamp below it: a long sleep must still end.
    auto const ms = std::clamp<std::int64_t>(duration.count(), 0, INFINITE - 1);
    Sleep(static_cast<DWORD>(ms));
}

std::int64_t Win32Clock::UniqueUnixNanos() {
    return m_unique.Next(NowUnixNanos());
}

std::uint64_t Win32Clock::TickCount64() {
    return GetTickCount64();
}

} // namespace platform::win32
