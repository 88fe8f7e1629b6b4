// Times as the page and the data files write them: an instant together with the UTC offset it was recorded
// in, as RFC 3339 text. The offset is data, never read from the process: callers take it from IClock.
#pragma once

#include "core/result.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// An instant with nanosecond precision and its own UTC offset, so a time read back from a file formats to
// the same text it was written as. Default-constructed, it is the zero time 0001-01-01T00:00:00Z, which
// stands for "never set". Equality and ordering compare instants only: 14:00+01:00 equals 13:00Z.
//
// Invariants, kept by every factory: 0 <= Nanoseconds() <= 999999999; the offset is whole minutes within
// ±23:59; the local time (instant plus offset) lies within the years 1 to 9999, the range RFC 3339 can
// write; the zero instant carries offset 0.
class Timestamp {
public:
    // Unix seconds of 0001-01-01T00:00:00Z.
    static constexpr std::int64_t kZeroUnixSeconds = -62135596800;
    // Unix seconds of 9999-12-31T23:59:59Z.
    static constexpr std::int64_t kMaxUnixSeconds = 253402300799;

    Timestamp() = default;

    // The instant `unixNanos` nanoseconds after 1970-01-01T00:00:00Z, shown at `offsetSeconds` east of UTC
    // (IClock::LocalOffsetSeconds for that instant). Every int64 value lies in range.
    static Timestamp FromUnixNanos(std::int64_t unixNanos, int offsetSeconds);
    // The instant `unixSeconds` plus `nanoseconds` (carried into seconds when outside 0..999999999). An
    // offset beyond ±23:59 is clamped and seconds of an offset are dropped. A local time outside the years 1
    // to 9999 is shown in UTC instead, and an instant that UTC cannot show either is clamped to the nearest
    // end.
    static Timestamp FromUnixSeconds(std::int64_t unixSeconds, int nanoseconds, int offsetSeconds);

    std::int64_t UnixSeconds() const { return m_unixSeconds; }
    int Nanoseconds() const { return m_nanoseconds; }
    // Seconds east of UTC: +3600 for +01:00, -19800 for -05:30.
    int OffsetSeconds() const { return m_offsetSeconds; }

    // True for the zero time, whatever offset it was built with.
    bool IsZero() const { return m_unixSeconds == kZeroUnixSeconds && m_nanoseconds == 0; }
    // Nanoseconds since the Unix epoch; nothing when the instant lies outside the years 1677 to 2262, which
    // an int64 cannot count in nanoseconds.
    std::optional<std::int64_t> ToUnixNanos() const;
    // The same instant shown at another offset (normalised as in FromUnixSeconds).
    Timestamp WithOffset(int offsetSeconds) const;

    friend bool operator==(Timestamp const& a, Timestamp const& b) {
        return a.m_unixSeconds == b.m_unixSeconds && a.m_nanoseconds == b.m_nanoseconds;
    }
    // Weak, not strong: two times that compare equal may still format differently.
    friend std::weak_ordering operator<=>(Timestamp const& a, Timestamp const& b) {
        if (a.m_unixSeconds != b.m_unixSeconds)
            return a.m_unixSeconds < b.m_unixSeconds ? std::weak_ordering::less : std::weak_ordering::greater;
        return a.m_nanoseconds <=> b.m_nanoseconds;
    }

private:
    std::int64_t m_unixSeconds = kZeroUnixSeconds;
    int m_nanoseconds = 0;
    int m_offsetSeconds = 0;
};

// RFC 3339 text in the time's own offset: "2025-03-01T14:05:09.1234567+01:00". The fraction appears only
// when not zero, without trailing zeros; offset zero is written "Z"; the zero time is always
// "0001-01-01T00:00:00Z".
std::string FormatRfc3339(Timestamp const& time);

// Reads RFC 3339 text: "T" or "t" between date and time, one to nine fraction digits, "Z", "z" or ±hh:mm.
// Offset and fraction are kept, so FormatRfc3339 gives the same text back (except for spellings that have
// one canonical form: "t", "z", "-00:00", trailing fraction zeros, a leap second 60, which is read as the
// first second of the next minute, and a text naming the zero instant). Fails with one sentence naming the
// text and what is wrong with it.
Result<Timestamp> ParseRfc3339(std::string_view text);

} // namespace core
