/*
 * Hashes a package in pieces of 1 MiB and makes or checks an Ed25519 signature over the 64-byte
 * hash. sign_package and verify_package share digest, so a change there makes existing signatures
 * fail. digest starts at the device's current position, so the caller has to seek to the beginning
 * first.
 */
#include "updater/package_signature.h"

#include <sodium.h>

#include <QIODevice>

namespace update {
namespace {

constexpr qint64 chunk_size = 1 << 20;

bool sodium_ready()
{
    // sodium_init returns 0 at the first start, 1 when already started and -1 on failure. The
    // static keeps the first answer for the life of the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The BLAKE2b-512 digest of the rest of `device`; no value on a read error.
std::optional<QByteArray> digest(QIODevice &device)
{
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    QByteArray chunk(chunk_size, Qt::Uninitialized);
    for (;;) {
        const qint64 n = device.read(chunk.data(), chunk.size());
        // Zero bytes count as the end only when atEnd agrees; otherwise a stalled read would give
        // the hash of a shortened package.
        if (n < 0 || (n == 0 && !device.atEnd()))
            return std::nullopt;
        if (n == 0)
            break;
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(chunk.constData()),
                                  static_cast<unsigned long long>(n));
    }
    QByteArray hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash_final(&state, reinterpret_cast<unsigned char *>(hash.data()), size_t(hash.size()));
    return hash;
}

} // namespace

std::optional<KeyPair> make_key_pair()
{
    if (!sodium_ready())
        return std::nullopt;
    KeyPair pair{QByteArray(public_key_size, '\0'), QByteArray(secret_key_size, '\0')};
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(pair.public_key.data()),
                        reinterpret_cast<unsigned char *>(pair.secret_key.data()));
    return pair;
}

std::optional<QByteArray> sign_package(QIODevice &package, const QByteArray &secret_key)
{
    // The size must be checked here: libsodium gets a bare pointer and would read past the end of
    // a shorter key.
    if (!sodium_ready() || secret_key.size() != secret_key_size)
        return std::nullopt;
    const std::optional<QByteArray> hash = digest(package);
    if (!hash)
        return std::nullopt;
    QByteArray signature(signature_size, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(hash->constData()), size_t(hash->size()),
                         reinterpret_cast<const unsigned char *>(secret_key.constData()));
    return signature;
}

bool verify_package(QIODevice &package, const QByteArray &signature, const QByteArray &public_key)
{
    // Both lengths are checked before the slow hashing, and because libsodium reads fixed sizes
    // from the bare pointers.
    if (!sodium_ready() || signature.size() != signature_size || public_key.size() != public_key_size)
        return false;
    const std::optional<QByteArray> hash = digest(package);
    if (!hash)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(hash->constData()),
                                       size_t(hash->size()),
                                       reinterpret_cast<const unsigned char *>(public_key.constData()))
        == 0;
}

} // namespace update
