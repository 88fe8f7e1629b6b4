// ICrypto on OpenSSL's libcrypto: the system's random generator and SHA-256. Thread-safe.
#pragma once

#include "platform/crypto.h"

namespace platform::sim {

class OpenSslCrypto final : public ICrypto {
public:
    Result<void> RandomBytes(std::span<std::uint8_t> bytes) override;
    Sha256Digest Sha256(std::string_view bytes) override;
    std::unique_ptr<ISha256> NewSha256() override;
};

} // namespace platform::sim
