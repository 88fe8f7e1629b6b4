// Cryptographic random bytes and SHA-256 (BCrypt on Windows, OpenSSL in the Linux build).
#pragma once

#include "platform/types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental SHA-256 for streams such as large files.
class ISha256 {
public:
    virtual ~ISha256() = default;
    virtual void Update(std::span<std::uint8_t const> bytes) = 0;
    virtual Sha256Digest Finish() = 0;
};

class ICrypto {
public:
    virtual ~ICrypto() = default;
    // Fills `bytes` from the system's cryptographic generator. A failure is fatal for the operation.
    virtual Result<void> RandomBytes(std::span<std::uint8_t> bytes) = 0;
    virtual Sha256Digest Sha256(std::string_view bytes) = 0;
    virtual std::unique_ptr<ISha256> NewSha256() = 0;
};

} // namespace platform
