// Ids made by operations: "prefix_<unix ns>" from a strictly increasing clock, and unguessable random ids.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace core {

// Turns a wall clock that may repeat or step back into a strictly increasing sequence: each answer is the
// reading, or one more than the previous answer when the reading is not greater. Thread-safe, lock-free.
class MonotonicNanos {
public:
    std::int64_t Next(std::int64_t reading);

private:
    std::atomic<std::int64_t> m_last{0};
};

// "prefix_<nanos>", such as "batch_1733312345123456789".
std::string MakeTimeId(std::string_view prefix, std::int64_t uniqueUnixNanos);
// 16 bytes as 32 lower-case hexadecimal digits.
std::string HexId(std::span<std::uint8_t const, 16> bytes);
// Any bytes as lower-case hexadecimal.
std::string ToHex(std::span<std::uint8_t const> bytes);

} // namespace core
