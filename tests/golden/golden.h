// Golden JSON: a record's encoding compared with a text written out by hand, as parsed ordered JSON, so key
// order, null, [] and missing keys all count.
#pragma once

#include "core/codec.h"
#include "core/json.h"
#include "core/time.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace golden {

// Encodes `value` and compares it with `expected`. Then reads `expected` back: it must decode to `value` and
// encode to `expected` again, which also catches a time that lost its offset or fraction on the way.
template <typename T>
void ExpectGolden(T const& value, std::string_view expected) {
    auto parsed = core::ParseJson(expected);
    ASSERT_TRUE(parsed) << "the expected text is not JSON: " << expected;
    core::Json const encoded = core::JsonCodec<T>::Encode(value);
    EXPECT_EQ(encoded, *parsed) << "encoded:\n"
                                << core::DumpJson(encoded, 2) << "\nexpected:\n"
                                << core::DumpJson(*parsed, 2);

    auto decoded = core::JsonCodec<T>::Decode(*parsed);
    ASSERT_TRUE(decoded) << decoded.error().Message();
    EXPECT_TRUE(*decoded == value) << "the expected text decodes to another value";
    EXPECT_EQ(core::JsonCodec<T>::Encode(*decoded), *parsed);
}

// A time from its text, for readable test values.
inline core::Timestamp At(std::string_view text) {
    auto parsed = core::ParseRfc3339(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : core::Timestamp();
}

} // namespace golden
