// A process killed while it writes loses no committed row and leaves a sound file.
// The test program runs itself a second time as the writer ("--write-until-killed"):
// the writer stores drawings one by one, printing each id once its write has returned,
// while a second thread replaces a code list again and again; the test kills it with
// SIGKILL and then looks at the file the way the next start would.

#include <csignal>
#include <cstdio>
#include <thread>

#include <sys/types.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTest>

#include "store/db_main.h"
#include "store_fixture.h"
#include "support/test_env.h"

namespace {

constexpr char kWriterFlag[] = "--write-until-killed";
constexpr int kCodeRows = 3000;

DataFrame code_list(const QString &generation)
{
    DataFrame df({QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("精度")});
    for (int i = 0; i < kCodeRows; ++i)
        df.append_row({generation + QString::number(i), QStringLiteral("品种"), qlonglong(2)});
    return df;
}

int write_until_killed(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DBMain store(QString::fromLocal8Bit(argv[2]));
    store.init_db(QStringLiteral("durable"));
    std::thread codes([&store] {
        for (int n = 0;; ++n) {
            if (store.df_to_sql(code_list(n % 2 ? QStringLiteral("B") : QStringLiteral("A")),
                                QStringLiteral("future_codes"))) {
                std::printf("codes %d\n", n);
                std::fflush(stdout);
            }
        }
    });
    for (int i = 0;; ++i) {
        const QJsonObject drawing{{QStringLiteral("id"), QStringLiteral("d%1").arg(i)},
                                  {QStringLiteral("name"), QStringLiteral("segment")}};
        if (store.insert_overlays(QStringLiteral("600000"), QStringLiteral("stock"), drawing)) {
            std::printf("id d%d\n", i);
            std::fflush(stdout);
        }
    }
}

} // namespace

class TestStoreDurability : public QObject
{
    Q_OBJECT

private slots:
    void killed_writer_loses_no_committed_row()
    {
        testsupport::TestEnv env;
        QProcess writer;
        writer.setProgram(QCoreApplication::applicationFilePath());
        writer.setArguments({QString::fromLatin1(kWriterFlag), env.data_dir()});
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start();
        QVERIFY(writer.waitForStarted());

        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        while (output.count("id ") < 300 || output.count("codes ") < 3) {
            QVERIFY2(clock.elapsed() < 60000, output.right(200).constData());
            writer.waitForReadyRead(1000);
            output += writer.readAllStandardOutput();
        }
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished());
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        output += writer.readAllStandardOutput();

        QSet<QString> reported;
        const QList<QByteArray> lines = output.split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) // the last piece may be cut short
            if (lines.at(i).startsWith("id "))
                reported.insert(QString::fromLatin1(lines.at(i).mid(3)));

        const auto raw = storetest::open_raw(env.data_dir());
        SQLite::Statement check(*raw, "PRAGMA integrity_check");
        QVERIFY(check.executeStep());
        QCOMPARE(QString::fromUtf8(check.getColumn(0).getText()), QStringLiteral("ok"));

        QSet<QString> stored;
        SQLite::Statement ids(*raw, "SELECT id FROM \"chart_durable\"");
        while (ids.executeStep())
            stored.insert(QString::fromUtf8(ids.getColumn(0).getText()));
        QVERIFY(reported.size() >= 300);
        QVERIFY2((reported - stored).isEmpty(), qPrintable(QStringList((reported - stored).values()).join(u',')));

        // The code list is one whole generation, never a mix or a part.
        SQLite::Statement list(*raw, "SELECT COUNT(*), COUNT(DISTINCT substr(\"代码\", 1, 1)) FROM future_codes");
        QVERIFY(list.executeStep());
        QCOMPARE(list.getColumn(0).getInt64(), qint64(kCodeRows));
        QCOMPARE(list.getColumn(1).getInt64(), qint64(1));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], kWriterFlag) == 0)
        return write_until_killed(argc, argv);
    QCoreApplication app(argc, argv);
    TestStoreDurability test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_store_durability.moc"
