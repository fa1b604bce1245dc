#include "updater/package_signature.h"

#include <sodium.h>

#include <QIODevice>

namespace update {
namespace {

constexpr qint64 chunk_size = 1 << 20;

bool sodium_ready()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Feeds the rest of `device` into the signature state; false on a read error.
bool absorb(QIODevice &device, crypto_sign_state &state)
{
    QByteArray chunk(chunk_size, Qt::Uninitialized);
    for (;;) {
        const qint64 n = device.read(chunk.data(), chunk.size());
        if (n < 0)
            return false;
        if (n == 0)
            return device.atEnd();
        crypto_sign_update(&state, reinterpret_cast<const unsigned char *>(chunk.constData()),
                           static_cast<unsigned long long>(n));
    }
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
    if (!sodium_ready() || secret_key.size() != secret_key_size)
        return std::nullopt;
    crypto_sign_state state;
    crypto_sign_init(&state);
    if (!absorb(package, state))
        return std::nullopt;
    QByteArray signature(signature_size, '\0');
    crypto_sign_final_create(&state, reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(secret_key.constData()));
    return signature;
}

bool verify_package(QIODevice &package, const QByteArray &signature, const QByteArray &public_key)
{
    if (!sodium_ready() || signature.size() != signature_size || public_key.size() != public_key_size)
        return false;
    crypto_sign_state state;
    crypto_sign_init(&state);
    if (!absorb(package, state))
        return false;
    QByteArray copy = signature; // final_verify takes a non-const pointer
    return crypto_sign_final_verify(&state, reinterpret_cast<unsigned char *>(copy.data()),
                                    reinterpret_cast<const unsigned char *>(public_key.constData()))
        == 0;
}

} // namespace update
