#include "platform/win32/crypto.h"

#include "platform/win32/support.h"

#include <windows.h>

#include <algorithm>
#include <bcrypt.h>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace platform::win32 {
namespace {

bool Succeeded(NTSTATUS status) {
    return status >= 0;
}

// A hashing primitive of the system that fails cannot be worked around, and the interface promises a
// digest; stop rather than hand out a wrong one.
[[noreturn]] void HashFailed(char const* call, NTSTATUS status) {
    std::fprintf(stderr, "kelmira: %s failed with NTSTATUS 0x%08lx\n", call,
                 static_cast<unsigned long>(status));
    std::abort();
}

// Feeds the hash in pieces that fit BCryptHashData's ULONG length.
void HashData(BCRYPT_HASH_HANDLE hash, std::span<std::uint8_t const> bytes) {
    while (!bytes.empty()) {
        auto const chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1U << 30));
        // BCryptHashData takes a non-const pointer but does not write through it.
        NTSTATUS const status = BCryptHashData(hash, const_cast<PUCHAR>(bytes.data()), chunk, 0);
        if (!Succeeded(status))
            HashFailed("BCryptHashData", status);
        bytes = bytes.subspan(chunk);
    }
}

class Win32Sha256 final : public ISha256 {
public:
    explicit Win32Sha256(BCRYPT_ALG_HANDLE algorithm) {
        // A null object buffer lets BCrypt allocate the hash state itself (Windows 7 and later).
        // https://learn.microsoft.com/windows/win32/api/bcrypt/nf-bcrypt-bcryptcreatehash
        NTSTATUS const status = BCryptCreateHash(algorithm, &m_hash, nullptr, 0, nullptr, 0, 0);
        if (!Succeeded(status))
            HashFailed("BCryptCreateHash", status);
    }
    Win32Sha256(Win32Sha256 const&) = delete;
    Win32Sha256& operator=(Win32Sha256 const&) = delete;
    ~Win32Sha256() override {
        if (m_hash != nullptr)
            BCryptDestroyHash(m_hash);
    }

    void Update(std::span<std::uint8_t const> bytes) override {
        if (m_finished)
            return; // Finish ended this hash; BCrypt would refuse more data.
        HashData(m_hash, bytes);
    }

    Sha256Digest Finish() override {
        if (!m_finished) {
            NTSTATUS const status =
                BCryptFinishHash(m_hash, m_digest.data(), static_cast<ULONG>(m_digest.size()), 0);
            if (!Succeeded(status))
                HashFailed("BCryptFinishHash", status);
            m_finished = true;
        }
        return m_digest;
    }

private:
    BCRYPT_HASH_HANDLE m_hash = nullptr;
    Sha256Digest m_digest{};
    bool m_finished = false;
};

} // namespace

Win32Crypto::~Win32Crypto() {
    if (m_algorithm != nullptr)
        BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(m_algorithm), 0);
}

void* Win32Crypto::Algorithm() {
    std::call_once(m_openOnce, [this] {
        BCRYPT_ALG_HANDLE algorithm = nullptr;
        // https://learn.microsoft.com/windows/win32/api/bcrypt/nf-bcrypt-bcryptopenalgorithmprovider
        NTSTATUS const status = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
        if (!Succeeded(status))
            HashFailed("BCryptOpenAlgorithmProvider", status);
        m_algorithm = algorithm;
    });
    return m_algorithm;
}

Result<void> Win32Crypto::RandomBytes(std::span<std::uint8_t> bytes) {
    while (!bytes.empty()) {
        auto const chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1U << 30));
        // The system-preferred generator needs no algorithm handle.
        // https://learn.microsoft.com/windows/win32/api/bcrypt/nf-bcrypt-bcryptgenrandom
        NTSTATUS const status =
            BCryptGenRandom(nullptr, bytes.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!Succeeded(status)) {
            char text[64];
            std::snprintf(text, sizeof(text), "the system random generator failed (NTSTATUS 0x%08lx)",
                          static_cast<unsigned long>(status));
            return SysError{static_cast<std::uint32_t>(status), text};
        }
        bytes = bytes.subspan(chunk);
    }
    return {};
}

Sha256Digest Win32Crypto::Sha256(std::string_view bytes) {
    Win32Sha256 hash(static_cast<BCRYPT_ALG_HANDLE>(Algorithm()));
    hash.Update(std::span(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()));
    return hash.Finish();
}

std::unique_ptr<ISha256> Win32Crypto::NewSha256() {
    return std::make_unique<Win32Sha256>(static_cast<BCRYPT_ALG_HANDLE>(Algorithm()));
}

} // namespace platform::win32
