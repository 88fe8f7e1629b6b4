#include "platform/sim/crypto.h"

#include "platform/sim/host.h"

#include <climits>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace platform::sim {
namespace {

class OpenSslSha256 final : public ISha256 {
public:
    OpenSslSha256()
        : m_context(EVP_MD_CTX_new()) {
        EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr);
    }
    ~OpenSslSha256() override { EVP_MD_CTX_free(m_context); }
    OpenSslSha256(OpenSslSha256 const&) = delete;
    OpenSslSha256& operator=(OpenSslSha256 const&) = delete;

    void Update(std::span<std::uint8_t const> bytes) override {
        EVP_DigestUpdate(m_context, bytes.data(), bytes.size());
    }

    Sha256Digest Finish() override {
        Sha256Digest digest{};
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context, digest.data(), &length);
        return digest;
    }

private:
    EVP_MD_CTX* m_context;
};

} // namespace

Result<void> OpenSslCrypto::RandomBytes(std::span<std::uint8_t> bytes) {
    while (!bytes.empty()) {
        std::size_t const chunk = std::min<std::size_t>(bytes.size(), INT_MAX);
        if (RAND_bytes(bytes.data(), static_cast<int>(chunk)) != 1)
            return MakeSysError(kErrorGenFailure);
        bytes = bytes.subspan(chunk);
    }
    return Success();
}

Sha256Digest OpenSslCrypto::Sha256(std::string_view bytes) {
    OpenSslSha256 hash;
    hash.Update(
        std::span<std::uint8_t const>(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()));
    return hash.Finish();
}

std::unique_ptr<ISha256> OpenSslCrypto::NewSha256() {
    return std::make_unique<OpenSslSha256>();
}

} // namespace platform::sim
