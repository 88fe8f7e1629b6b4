// Random bytes and SHA-256 from BCrypt, the system's own primitives (no library of ours to update).
#pragma once

#include "platform/crypto.h"

#include <mutex>

namespace platform::win32 {

// Thread-safe: the algorithm provider is opened once and shared; each hash has its own state.
class Win32Crypto final : public ICrypto {
public:
    Win32Crypto() = default;
    Win32Crypto(Win32Crypto const&) = delete;
    Win32Crypto& operator=(Win32Crypto const&) = delete;
    ~Win32Crypto() override;

    Result<void> RandomBytes(std::span<std::uint8_t> bytes) override;
    Sha256Digest Sha256(std::string_view bytes) override;
    std::unique_ptr<ISha256> NewSha256() override;

private:
    void* Algorithm(); // BCRYPT_ALG_HANDLE, opened on first use

    std::once_flag m_openOnce;
    void* m_algorithm = nullptr;
};

} // namespace platform::win32
