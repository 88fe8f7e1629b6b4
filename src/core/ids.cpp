#include "core/ids.h"

namespace core {

std::int64_t MonotonicNanos::Next(std::int64_t reading) {
    std::int64_t last = m_last.load(std::memory_order_relaxed);
    for (;;) {
        std::int64_t const next = reading > last ? reading : last + 1;
        if (m_last.compare_exchange_weak(last, next, std::memory_order_relaxed))
            return next;
    }
}

std::string MakeTimeId(std::string_view prefix, std::int64_t uniqueUnixNanos) {
    return std::string(prefix) + "_" + std::to_string(uniqueUnixNanos);
}

std::string ToHex(std::span<std::uint8_t const> bytes) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t const b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

std::string HexId(std::span<std::uint8_t const, 16> bytes) {
    return ToHex(std::span<std::uint8_t const>(bytes.data(), bytes.size()));
}

} // namespace core
