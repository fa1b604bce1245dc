/*
 * Checks that secrets are sealed into prefixed text and opened again with a key file kept under
 * the user's home. init() gives each test its own TestEnv, and protect_secret() makes the key file
 * when there is none. unprotect_secret() only reads the key, and answers with an empty optional
 * when the text cannot be opened.
 */
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include "platform/platform.h"
#include "support/test_env.h"

class TestProtectedStorage : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_env = std::make_unique<testsupport::TestEnv>(); }
    void cleanup() { m_env.reset(); }

    void round_trip_without_clear_text()
    {
        const QByteArray secret = QStringLiteral("pa55-密码").toUtf8();
        const QByteArray sealed = platform::protect_secret(secret);
        QVERIFY(platform::is_protected(sealed));
        QVERIFY(!sealed.contains(secret));
        QVERIFY(!sealed.contains(QByteArray("pa55")));
        QCOMPARE(platform::unprotect_secret(sealed), std::optional<QByteArray>(secret));
        // A fresh nonce each time: the same secret never gives the same text twice.
        QVERIFY(platform::protect_secret(secret) != sealed);
    }

    void key_file_only_for_its_owner()
    {
        QVERIFY(!platform::protect_secret("x").isEmpty());
        const QString key = m_env->home() + QStringLiteral("/.config/vorn/secret.key");
        QVERIFY(QFile::exists(key));
        // Qt has separate flags for owner and current user, so both pairs are masked out. Whatever
        // remains would be access for group or others, or an execute bit.
        QCOMPARE(QFile::permissions(key) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
                 QFile::Permissions());
    }

    void refuses_what_is_not_ours_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("clear text") << QByteArray("secret");
        QTest::newRow("prefix only") << QByteArray("vornsec1:");
        QTest::newRow("not base64") << QByteArray("vornsec1:%%%%");
        // Valid base64, but it decodes to only three bytes, so the refusal has to come from the
        // length.
        QTest::newRow("too short") << QByteArray("vornsec1:") + QByteArray("abc").toBase64();
    }

    void refuses_what_is_not_ours()
    {
        QFETCH(QByteArray, stored);
        QVERIFY(!platform::unprotect_secret(stored).has_value());
    }

    void tampered_or_other_key_refused()
    {
        const QByteArray sealed = platform::protect_secret("secret");
        const QByteArray prefix = platform::protected_prefix();
        QByteArray box = QByteArray::fromBase64(sealed.mid(prefix.size()));
        // Prefix and base64 remain well formed, so only a check of the sealed content itself can
        // notice the change.
        box[box.size() - 1] = char(box[box.size() - 1] ^ 0x01); // one bit of the sealed text
        QVERIFY(!platform::unprotect_secret(prefix + box.toBase64()).has_value());

        // Another user (another key file) cannot turn it back.
        const QString key = m_env->home() + QStringLiteral("/.config/vorn/secret.key");
        QVERIFY(QFile::remove(key));
        QVERIFY(!platform::unprotect_secret(sealed).has_value());
        QVERIFY(!QFile::exists(key)); // reading never makes a key
        QVERIFY(!platform::protect_secret("new").isEmpty());
        // A new key now exists, and the old text stays closed. The check above covered having no
        // key at all.
        QVERIFY(!platform::unprotect_secret(sealed).has_value());
    }

private:
    std::unique_ptr<testsupport::TestEnv> m_env;
};

QTEST_GUILESS_MAIN(TestProtectedStorage)
#include "tst_protected_storage.moc"
