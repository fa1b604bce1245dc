#pragma once

#include <optional>

#include <QByteArray>

class QIODevice;

// Signatures of update packages: an Ed25519 signature (libsodium) over the package's
// BLAKE2b-512 digest, so a package of any size is checked while it is read once, in
// pieces, at the speed of the fast hash. A signature is the raw 64 bytes kept in the file
// "<package>.sig".
namespace update {

inline constexpr int public_key_size = 32;
inline constexpr int secret_key_size = 64;
inline constexpr int signature_size = 64;

struct KeyPair
{
    QByteArray public_key;
    QByteArray secret_key;
};

// A fresh key pair; no value when libsodium cannot start.
std::optional<KeyPair> make_key_pair();

// Reads `package` from its current position to the end and signs what it read. No value
// when the key is malformed or the device cannot be read.
std::optional<QByteArray> sign_package(QIODevice &package, const QByteArray &secret_key);

// Reads `package` from its current position to the end and checks `signature` over
// exactly those bytes. False for a malformed key or signature and for a read error.
bool verify_package(QIODevice &package, const QByteArray &signature, const QByteArray &public_key);

} // namespace update
