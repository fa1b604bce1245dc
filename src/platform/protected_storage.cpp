/*
 * Seals secrets with libsodium's secretbox and opens them again. The key is not stored as such:
 * sealing_key hashes the random key from the user's key file together with the machine's id, and
 * each call derives it anew. Protected text is the prefix followed by the Base64 form of nonce,
 * authentication tag and encrypted bytes. Only protecting may create the key file; opening works
 * with the one that exists.
 */
#include "platform/platform.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

constexpr char kPrefix[] = "vornsec1:";

QString key_file_path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/vorn/secret.key");
}

// The user's random key, made on first use. Created with O_EXCL and mode 0600 so that
// no other user ever sees it and two processes never write different keys.
std::optional<QByteArray> user_key(bool create)
{
    const QString path = key_file_path();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray key = file.readAll();
        // A file of another length is refused, not replaced: a new key could not open what was
        // sealed before.
        if (key.size() == crypto_secretbox_KEYBYTES)
            return key;
        return std::nullopt;
    }
    if (!create || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return std::nullopt;
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), size_t(key.size()));
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    // The second call cannot create anything, so it reads the existing file or gives up, and the
    // recursion ends there.
    if (fd < 0)
        return user_key(false); // another process made it first
    const bool written = ::write(fd, key.constData(), size_t(key.size())) == key.size();
    ::fsync(fd);
    ::close(fd);
    if (!written) {
        // A partly written key left behind would be refused for its length on every later call, so
        // it is removed and the next call can start afresh.
        QFile::remove(path);
        return std::nullopt;
    }
#else
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(key) != key.size())
        return std::nullopt;
    file.close();
#endif
    return key;
}

// The key that actually seals: the user's key bound to this computer's id.
std::optional<QByteArray> sealing_key(bool create)
{
    // sodium_init comes before the random and hashing calls. It returns 1 when already
    // initialised, so only a negative result is a failure.
    if (sodium_init() < 0)
        return std::nullopt;
    const std::optional<QByteArray> key = user_key(create);
    if (!key)
        return std::nullopt;
    const QByteArray machine = QSysInfo::machineUniqueId();
    QByteArray out(crypto_secretbox_KEYBYTES, '\0');
    // The user's key serves as the hash key and the machine id as the message, so a change in
    // either gives another sealing key and older secrets no longer open.
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char *>(machine.constData()), size_t(machine.size()),
                       reinterpret_cast<const unsigned char *>(key->constData()), size_t(key->size()));
    return out;
}

} // namespace

QByteArray protected_prefix()
{
    return QByteArray(kPrefix);
}

bool is_protected(const QByteArray &stored)
{
    return stored.startsWith(kPrefix);
}

QByteArray protect_secret(const QByteArray &plain)
{
    const std::optional<QByteArray> key = sealing_key(true);
    if (!key)
        return {};
    // The nonce takes 24 bytes and the tag 16, so a 5-byte secret makes a 45-byte box, 60
    // characters in Base64. The nonce is fresh for each call, so the same secret gives different
    // text each time.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()), size_t(plain.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key->constData()));
    return protected_prefix() + box.toBase64();
}

std::optional<QByteArray> unprotect_secret(const QByteArray &stored)
{
    if (!is_protected(stored))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(int(sizeof kPrefix) - 1),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // At least 40 bytes are needed, or the size of plain below would be negative. Exactly 40 is a
    // sealed empty secret.
    if (!decoded || decoded.decoded.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    const std::optional<QByteArray> key = sealing_key(false);
    if (!key)
        return std::nullopt;
    const QByteArray &box = decoded.decoded;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    QByteArray plain(box.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // The tag is verified before decrypting, so altered text or another key ends here with no
    // value, never with garbled bytes.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(box.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char *>(key->constData()))
        != 0)
        return std::nullopt;
    return plain;
}

} // namespace platform
