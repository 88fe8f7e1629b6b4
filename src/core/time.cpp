#include "core/time.h"

#include <algorithm>

namespace core {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kNanosPerSecond = 1000000000;
// RFC 3339 offsets are ±hh:mm with hh up to 23.
constexpr int kMaxOffsetSeconds = 23 * 3600 + 59 * 60;
constexpr std::size_t kMaxQuotedBytes = 64;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t const q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct CivilDate {
    std::int64_t year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
};

// Days since 1970-01-01 of a proleptic Gregorian date, by Howard Hinnant's days_from_civil: the year is
// shifted to start in March so the leap day falls at its end, then counted in 400-year eras.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    // Ranges: yearOfEra 0..399, dayOfYear 0..365, dayOfEra 0..146096.
    year -= month <= 2 ? 1 : 0;
    std::int64_t const era = FloorDiv(year, 400);
    std::int64_t const yearOfEra = year - era * 400;
    std::int64_t const dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    std::int64_t const dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil.
CivilDate CivilFromDays(std::int64_t days) {
    // Ranges: dayOfEra 0..146096, yearOfEra 0..399, dayOfYear 0..365, monthIndex 0..11 counted from March.
    days += 719468;
    std::int64_t const era = FloorDiv(days, 146097);
    std::int64_t const dayOfEra = days - era * 146097;
    std::int64_t const yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t const dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    std::int64_t const monthIndex = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    date.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The one place the invariants of Timestamp are made; see time.h.
struct Parts {
    std::int64_t unixSeconds = Timestamp::kZeroUnixSeconds;
    int nanoseconds = 0;
    int offsetSeconds = 0;
};

Parts Normalize(std::int64_t unixSeconds, std::int64_t nanoseconds, int offsetSeconds) {
    // Bring the seconds near the valid range first so no later sum can overflow.
    constexpr std::int64_t kSlack = 2 * kSecondsPerDay;
    unixSeconds =
        std::clamp(unixSeconds, Timestamp::kZeroUnixSeconds - kSlack, Timestamp::kMaxUnixSeconds + kSlack);
    unixSeconds += FloorDiv(nanoseconds, kNanosPerSecond);
    nanoseconds -= FloorDiv(nanoseconds, kNanosPerSecond) * kNanosPerSecond;

    // RFC 3339 writes hours and minutes only; dropping the seconds keeps text and instant in agreement.
    offsetSeconds = std::clamp(offsetSeconds, -kMaxOffsetSeconds, kMaxOffsetSeconds);
    offsetSeconds -= offsetSeconds % 60;

    Parts parts{unixSeconds, static_cast<int>(nanoseconds), offsetSeconds};
    std::int64_t const local = unixSeconds + offsetSeconds;
    if (local < Timestamp::kZeroUnixSeconds || local > Timestamp::kMaxUnixSeconds) {
        // UTC keeps the instant exact whenever the instant itself can be written.
        parts.offsetSeconds = 0;
        if (unixSeconds < Timestamp::kZeroUnixSeconds)
            parts = Parts{Timestamp::kZeroUnixSeconds, 0, 0};
        else if (unixSeconds > Timestamp::kMaxUnixSeconds)
            parts = Parts{Timestamp::kMaxUnixSeconds, static_cast<int>(kNanosPerSecond - 1), 0};
    }
    if (parts.unixSeconds == Timestamp::kZeroUnixSeconds && parts.nanoseconds == 0)
        parts.offsetSeconds = 0; // "Never set" has one spelling.
    return parts;
}

// The text as an error shows it: quoted, and cut short (on a UTF-8 character boundary) when long.
std::string Quoted(std::string_view text) {
    if (text.size() <= kMaxQuotedBytes)
        return "\"" + std::string(text) + "\"";
    std::size_t end = kMaxQuotedBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return "\"" + std::string(text.substr(0, end)) + "...\"";
}

// Reads exactly `count` ASCII digits at `pos`.
bool ReadDigits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
    if (text.size() - pos < count)
        return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char const c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool ReadChar(std::string_view text, std::size_t& pos, char expected) {
    if (pos >= text.size() || text[pos] != expected)
        return false;
    ++pos;
    return true;
}

bool ReadEither(std::string_view text, std::size_t& pos, char upper, char lower) {
    return ReadChar(text, pos, upper) || ReadChar(text, pos, lower);
}

} // namespace

Timestamp Timestamp::FromUnixNanos(std::int64_t unixNanos, int offsetSeconds) {
    // The remainder, not unixNanos - seconds * 1e9: near INT64_MIN that product overflows.
    std::int64_t remainder = unixNanos % kNanosPerSecond;
    if (remainder < 0)
        remainder += kNanosPerSecond;
    return FromUnixSeconds(FloorDiv(unixNanos, kNanosPerSecond), static_cast<int>(remainder), offsetSeconds);
}

Timestamp Timestamp::FromUnixSeconds(std::int64_t unixSeconds, int nanoseconds, int offsetSeconds) {
    Parts const parts = Normalize(unixSeconds, nanoseconds, offsetSeconds);
    Timestamp time;
    time.m_unixSeconds = parts.unixSeconds;
    time.m_nanoseconds = parts.nanoseconds;
    time.m_offsetSeconds = parts.offsetSeconds;
    return time;
}

std::optional<std::int64_t> Timestamp::ToUnixNanos() const {
    // Before the epoch, count from the next whole second down: the earliest int64 instant has seconds whose
    // product alone would overflow, though the sum with its positive nanoseconds does not.
    std::int64_t seconds = m_unixSeconds;
    std::int64_t nanoseconds = m_nanoseconds;
    if (seconds < 0 && nanoseconds > 0) {
        seconds += 1;
        nanoseconds -= kNanosPerSecond;
    }
    std::int64_t scaled = 0;
    std::int64_t total = 0;
    if (__builtin_mul_overflow(seconds, kNanosPerSecond, &scaled) ||
        __builtin_add_overflow(scaled, nanoseconds, &total))
        return std::nullopt;
    return total;
}

Timestamp Timestamp::WithOffset(int offsetSeconds) const {
    return FromUnixSeconds(m_unixSeconds, m_nanoseconds, offsetSeconds);
}

std::string FormatRfc3339(Timestamp const& time) {
    if (time.IsZero())
        return "0001-01-01T00:00:00Z";

    std::int64_t const local = time.UnixSeconds() + time.OffsetSeconds();
    std::int64_t const days = FloorDiv(local, kSecondsPerDay);
    int const secondOfDay = static_cast<int>(local - days * kSecondsPerDay);
    CivilDate const date = CivilFromDays(days);

    // The invariants keep the year within 1..9999 and every field within its width. Written digit by digit
    // rather than through snprintf: a recovery batch records a time for each of its files.
    std::string result;
    result.reserve(36);
    auto put = [&result](int value, int width) {
        char digits[10];
        for (int i = width - 1; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        result.append(digits, static_cast<std::size_t>(width));
    };
    put(static_cast<int>(date.year), 4);
    result += '-';
    put(date.month, 2);
    result += '-';
    put(date.day, 2);
    result += 'T';
    put(secondOfDay / 3600, 2);
    result += ':';
    put(secondOfDay / 60 % 60, 2);
    result += ':';
    put(secondOfDay % 60, 2);

    if (int nanos = time.Nanoseconds(); nanos != 0) {
        int width = 9;
        while (nanos % 10 == 0) {
            nanos /= 10;
            --width;
        }
        result += '.';
        put(nanos, width);
    }

    int const offset = time.OffsetSeconds();
    if (offset == 0) {
        result += 'Z';
    } else {
        int const magnitude = offset < 0 ? -offset : offset;
        result += offset < 0 ? '-' : '+';
        put(magnitude / 3600, 2);
        result += ':';
        put(magnitude / 60 % 60, 2);
    }
    return result;
}

Result<Timestamp> ParseRfc3339(std::string_view text) {
    auto invalid = [text](std::string_view why) {
        return Error("invalid time " + Quoted(text) + ": " + std::string(why));
    };
    constexpr std::string_view kBadForm = "expected the form 2025-03-01T14:05:09+01:00";

    std::size_t pos = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!ReadDigits(text, pos, 4, year) || !ReadChar(text, pos, '-') || !ReadDigits(text, pos, 2, month) ||
        !ReadChar(text, pos, '-') || !ReadDigits(text, pos, 2, day) || !ReadEither(text, pos, 'T', 't') ||
        !ReadDigits(text, pos, 2, hour) || !ReadChar(text, pos, ':') || !ReadDigits(text, pos, 2, minute) ||
        !ReadChar(text, pos, ':') || !ReadDigits(text, pos, 2, second))
        return invalid(kBadForm);

    int nanoseconds = 0;
    if (ReadChar(text, pos, '.')) {
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (++digits > 9)
                return invalid("more than nine fraction digits");
            nanoseconds = nanoseconds * 10 + (text[pos] - '0');
            ++pos;
        }
        if (digits == 0)
            return invalid(kBadForm);
        for (; digits < 9; ++digits)
            nanoseconds *= 10;
    }

    int offsetSeconds = 0;
    if (!ReadEither(text, pos, 'Z', 'z')) {
        bool const negative = pos < text.size() && text[pos] == '-';
        int offsetHour = 0;
        int offsetMinute = 0;
        if (!(ReadChar(text, pos, '+') || ReadChar(text, pos, '-')) ||
            !ReadDigits(text, pos, 2, offsetHour) || !ReadChar(text, pos, ':') ||
            !ReadDigits(text, pos, 2, offsetMinute))
            return invalid(kBadForm);
        if (offsetHour > 23 || offsetMinute > 59)
            return invalid("the UTC offset is out of range");
        offsetSeconds = (negative ? -1 : 1) * (offsetHour * 3600 + offsetMinute * 60);
    }
    if (pos != text.size())
        return invalid(kBadForm);

    if (year < 1)
        return invalid("the year is out of range");
    if (month < 1 || month > 12)
        return invalid("the month is out of range");
    if (day < 1 || day > DaysInMonth(year, month))
        return invalid("the day is out of range for its month");
    if (hour > 23 || minute > 59 || second > 60)
        return invalid("the time of day is out of range");

    int const secondOfDay = hour * 3600 + minute * 60 + second;
    std::int64_t const local = DaysFromCivil(year, month, day) * kSecondsPerDay + secondOfDay;
    return Timestamp::FromUnixSeconds(local - offsetSeconds, nanoseconds, offsetSeconds);
}

} // namespace core
