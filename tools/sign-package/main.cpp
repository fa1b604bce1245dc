// sign-package: the maker's side of update packages.
//
//   sign-package keygen <secret-key-file> <public-key-file>
//   sign-package sign <secret-key-file> <package>      writes <package>.sig
//   sign-package verify <public-key-file> <package>    checks <package>.sig
//
// Keys are hex text; the secret key file is made readable by its owner only and never
// written over. The public key is what the updater's build setting takes.
#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include "updater/package_signature.h"

namespace {

// Returns 1 so that a caller can report and leave in one statement; main passes that value on as
// the exit status.
int fail(const QString &text)
{
    std::fprintf(stderr, "sign-package: %s\n", text.toLocal8Bit().constData());
    return 1;
}

// `size` counts decoded bytes, so a 32-byte key takes 64 hex digits in the file. An unopenable
// file and a wrong length both give nullopt, which callers report with one message.
std::optional<QByteArray> read_key(const QString &path, int size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Trimming drops the newline that keygen writes after the digits. fromHex skips characters
    // that are not hex digits instead of failing, so bad text shows up only through the length
    // check below.
    const QByteArray key = QByteArray::fromHex(file.readAll().trimmed());
    if (key.size() != size)
        return std::nullopt;
    return key;
}

int keygen(const QString &secret_path, const QString &public_path)
{
    const std::optional<update::KeyPair> pair = update::make_key_pair();
    if (!pair)
        return fail(QStringLiteral("libsodium cannot start"));
    QFile secret(secret_path);
    // NewOnly makes the open itself fail when the file exists, leaving no gap between a check and
    // the creation. Passing the permissions here applies them from creation, before any key byte
    // is written.
    if (!secret.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return fail(QStringLiteral("%1: %2 (an existing key is never written over)").arg(secret_path, secret.errorString()));
    // QFile buffers writes, so an error such as a full disk may appear only at the flush.
    if (secret.write(pair->secret_key.toHex() + '\n') < 0 || !secret.flush())
        return fail(QStringLiteral("%1: %2").arg(secret_path, secret.errorString()));
    // The secret file is already in place by now. If this step fails, a rerun with the same secret
    // path stops at NewOnly.
    QFile pub(public_path);
    if (!pub.open(QIODevice::WriteOnly | QIODevice::Truncate) || pub.write(pair->public_key.toHex() + '\n') < 0
        || !pub.flush())
        return fail(QStringLiteral("%1: %2").arg(public_path, pub.errorString()));
    return 0;
}

int sign(const QString &secret_path, const QString &package_path)
{
    const std::optional<QByteArray> key = read_key(secret_path, update::secret_key_size);
    if (!key)
        return fail(QStringLiteral("%1: not a secret key").arg(secret_path));
    QFile package(package_path);
    if (!package.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(package_path, package.errorString()));
    const std::optional<QByteArray> signature = update::sign_package(package, *key);
    if (!signature)
        return fail(QStringLiteral("%1: cannot be read").arg(package_path));
    // Opened only once signing has succeeded, so a bad key or unreadable package leaves an earlier
    // .sig untouched.
    QFile out(package_path + QStringLiteral(".sig"));
    // The signature is written as raw bytes, not hex like the keys, and a short write counts as
    // failure.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(*signature) != signature->size()
        || !out.flush())
        return fail(QStringLiteral("%1: %2").arg(out.fileName(), out.errorString()));
    return 0;
}

int verify(const QString &public_path, const QString &package_path)
{
    const std::optional<QByteArray> key = read_key(public_path, update::public_key_size);
    if (!key)
        return fail(QStringLiteral("%1: not a public key").arg(public_path));
    QFile signature(package_path + QStringLiteral(".sig"));
    QFile package(package_path);
    if (!signature.open(QIODevice::ReadOnly) || !package.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: package or signature cannot be read").arg(package_path));
    // Asking for one byte beyond the signature size lets an overlong file reach verify_package as
    // overlong, rather than cut to the expected length.
    if (!update::verify_package(package, signature.read(update::signature_size + 1), *key))
        return fail(QStringLiteral("%1: the signature does not match").arg(package_path));
    std::printf("%s: signature good\n", package_path.toLocal8Bit().constData());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Drops the program name, so a size of 3 means the command and its two paths.
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 3 && args[0] == QStringLiteral("keygen"))
        return keygen(args[1], args[2]);
    if (args.size() == 3 && args[0] == QStringLiteral("sign"))
        return sign(args[1], args[2]);
    if (args.size() == 3 && args[0] == QStringLiteral("verify"))
        return verify(args[1], args[2]);
    return fail(QStringLiteral("usage: sign-package keygen <secret-key> <public-key> | sign <secret-key> <package> | verify <public-key> <package>"));
}
