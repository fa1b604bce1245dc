/*
 * Checks the logger through the file it leaves on disk. Each test calls logger::setup on its own
 * temporary folder, writes records and reads the file back through logger::file_path(). The logger
 * is reached through free functions, so a successful setup decides where later records go and has
 * to come first. The folder disappears when its QTemporaryDir leaves scope, so the reading happens
 * inside the same test.
 */
#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "core/logger.h"

namespace {

// Returns an empty list if the file cannot be opened, which then fails the caller's count.
// Skipping empty parts drops the piece after the last newline.
QStringList lines_of(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private slots:
    void day_file_exists_after_setup_even_when_empty()
    {
        QTemporaryDir dir;
        QString error;
        // Neither "new" nor "data" exists yet, so setup has to create the whole path.
        QVERIFY2(logger::setup(dir.path() + QStringLiteral("/new/data"), &error), qPrintable(error));
        const QString expected = dir.path() + QStringLiteral("/new/data/logs/info_")
            + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
        QCOMPARE(logger::file_path(), expected);
        QVERIFY(QFile::exists(expected));
        // Setup creates the file but writes no record of its own.
        QCOMPARE(QFileInfo(expected).size(), 0);
    }

    void record_format_and_level()
    {
        QTemporaryDir dir;
        QVERIFY(logger::setup(dir.path()));
        logger::error(lcCore, QStringLiteral("启动数据库失败: disk full"));
        // Dropped for its level: four messages are sent and three lines are expected. The plain Qt
        // calls show that setup also routes Qt's own messages to the file.
        qDebug() << "below INFO";
        qWarning("a library warning");
        qInfo("an info line");

        const QStringList lines = lines_of(logger::file_path());
        QCOMPARE(lines.size(), 3);
        // The time differs on every run, so only its shape is matched, with a comma before the
        // milliseconds; the rest is checked by line ending.
        const QRegularExpression stamp(QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} - )"));
        for (const QString &line : lines)
            QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
        QVERIFY(lines[0].endsWith(QStringLiteral(" - ERROR - 启动数据库失败: disk full")));
        QVERIFY(lines[1].endsWith(QStringLiteral(" - WARNING - a library warning")));
        QVERIFY(lines[2].endsWith(QStringLiteral(" - INFO - an info line")));
    }

    void same_day_setup_appends()
    {
        QTemporaryDir dir;
        QVERIFY(logger::setup(dir.path()));
        logger::error(lcCore, QStringLiteral("first run"));
        // Must open the existing file for appending; truncating it would lose "first run".
        QVERIFY(logger::setup(dir.path())); // a second start on the same day
        logger::error(lcCore, QStringLiteral("second run"));
        const QStringList lines = lines_of(logger::file_path());
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith(QStringLiteral("first run")));
        QVERIFY(lines[1].endsWith(QStringLiteral("second run")));
    }

    void records_from_threads_stay_whole()
    {
        QTemporaryDir dir;
        QVERIFY(logger::setup(dir.path()));
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            // t is captured by value because the loop changes it while the thread runs.
            threads << QThread::create([t] {
                for (int i = 0; i < 200; ++i)
                    logger::error(lcCore,
                                  QStringLiteral("thread %1 record %2 ").arg(t).arg(i) + QString(40, QLatin1Char('x')));
            });
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            // A QThread must have finished before it is deleted, and waiting also ensures that all
            // 4 * 200 = 800 records are written before the file is read.
            thread->wait();
            delete thread;
        }
        const QStringList lines = lines_of(logger::file_path());
        QCOMPARE(lines.size(), 800);
        // A torn record would lose its tail of x, and two merged ones would hold the level mark
        // twice. Order between threads is not checked.
        for (const QString &line : lines)
            QVERIFY2(line.endsWith(QString(40, QLatin1Char('x'))) && line.count(QStringLiteral(" - ERROR - ")) == 1,
                     qPrintable(line));
    }

    void unusable_folder_fails()
    {
        QTemporaryDir dir;
        // A file where the "logs" folder belongs: the folder cannot be made, even as root.
        QFile blocker(dir.path() + QStringLiteral("/logs"));
        // Opening for writing is enough to create the file.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString error;
        QVERIFY(!logger::setup(dir.path(), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
