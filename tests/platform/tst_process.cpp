/*
 * Checks how programs are looked up and started by bare name, how a running program or one exact
 * file is recognised, and how the heap arena limit is passed on to child processes. The lookups
 * use small shell scripts in temporary folders, while the test program itself serves as the one
 * that is known to be running. PATH, the working directory and MALLOC_ARENA_MAX belong to the
 * whole process, so the tests put the old values back for those that follow.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "platform/platform.h"

// Starting a program by its bare name and finding a running one.
class TestProcess : public QObject
{
    Q_OBJECT

private:
    // Writes an executable shell script. The file is closed before anyone runs it, so its text is
    // on disk and no write handle is open. The execute bits are added to the permissions it
    // already has.
    static void write_script(const QString &path, const QByteArray &body)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser));
    }

private slots:
    // The script's folder is put first in PATH, so an ordinary lookup would find it and start it.
    // Both calls have to miss it all the same.
    void bare_name_never_from_path()
    {
        QTemporaryDir pathDir;
        write_script(pathDir.filePath(QStringLiteral("vorn-probe")), "exit 0\n");
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", pathDir.path().toLocal8Bit() + ':' + oldPath);
        QString error;
        QVERIFY(platform::find_program_by_bare_name(QStringLiteral("vorn-probe")).isEmpty());
        QVERIFY(!platform::start_program_by_bare_name(QStringLiteral("vorn-probe"), &error));
        QVERIFY(error.contains(QStringLiteral("vorn-probe")));
        qputenv("PATH", oldPath);
    }

    void bare_name_from_working_directory()
    {
        QTemporaryDir work;
        const QString marker = work.filePath(QStringLiteral("started"));
        // The script writes its own folder into a relative file, so the marker proves both that it
        // ran and where it ran.
        write_script(work.filePath(QStringLiteral("vorn-probe")), "pwd > started\n");
        const QString old = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        QCOMPARE(platform::find_program_by_bare_name(QStringLiteral("vorn-probe")),
                 work.filePath(QStringLiteral("vorn-probe")));
        QVERIFY(platform::start_program_by_bare_name(QStringLiteral("vorn-probe")));
        // The child got its working directory when it was started, so changing back here does not
        // move it.
        QDir::setCurrent(old);
        // Waits for content, not for the file: the shell creates "started" before pwd has written
        // to it.
        QTRY_VERIFY(QFileInfo(marker).size() > 0);
        QFile f(marker);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The canonical path is used in case the temporary folder is itself reached through a
        // link.
        QCOMPARE(QString::fromLocal8Bit(f.readAll()).trimmed(), QDir(work.path()).canonicalPath());
    }

    // Helper processes started afterwards (the web engine's) run with the arena limit; a
    // limit the user named is kept.
    void heap_arena_limit_reaches_later_processes_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("seen");
        QTest::newRow("none named") << QByteArray() << QByteArray("3");
        QTest::newRow("named by the user") << QByteArray("6") << QByteArray("6");
    }

    void heap_arena_limit_reaches_later_processes()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, seen);
        const QByteArray old = qgetenv("MALLOC_ARENA_MAX");
        // An empty value stands for "not set", the only case in which the limit of 3 may be
        // written.
        if (before.isEmpty())
            qunsetenv("MALLOC_ARENA_MAX");
        else
            qputenv("MALLOC_ARENA_MAX", before);
        platform::limit_heap_arenas(3);
        // The child inherits the environment as it is at start, so the limit has to be set first.
        QProcess child;
        child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf %s \"$MALLOC_ARENA_MAX\"")});
        QVERIFY(child.waitForFinished(10000));
        const QByteArray output = child.readAllStandardOutput();
        if (old.isEmpty())
            qunsetenv("MALLOC_ARENA_MAX");
        else
            qputenv("MALLOC_ARENA_MAX", old);
        // Compared after the variable is put back, so a mismatch does not spill over into the next
        // row.
        QCOMPARE(output, seen);
    }

    void own_program_is_running()
    {
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QVERIFY(platform::is_program_running(self));
        QVERIFY(!platform::is_program_running(self.toUpper()));  // case-sensitive
        QVERIFY(!platform::is_program_running(QStringLiteral("no-such-program-4711")));
    }

    void program_file_running_means_that_very_file()
    {
        // The same program under another folder is another file: not running.
        QTemporaryDir elsewhere;
        const QString self = QCoreApplication::applicationFilePath();
        const QString copy = elsewhere.filePath(QFileInfo(self).fileName());
        QVERIFY(QFile::copy(self, copy));
        QCOMPARE(platform::is_program_file_running(self), std::optional<bool>(true));
        QCOMPARE(platform::is_program_file_running(copy), std::optional<bool>(false));
        // A file that does not exist gives a definite false, not an empty optional.
        QCOMPARE(platform::is_program_file_running(elsewhere.filePath(QStringLiteral("missing"))), std::optional<bool>(false));
        // Reached through a link, it is still this file.
        const QString link = elsewhere.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(self, link));
        QCOMPARE(platform::is_program_file_running(link), std::optional<bool>(true));
    }
};

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
