#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/platform.h"

// Starting a program by its bare name and finding a running one.
class TestProcess : public QObject
{
    Q_OBJECT

private:
    static void write_script(const QString &path, const QByteArray &body)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser));
    }

private slots:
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
        write_script(work.filePath(QStringLiteral("vorn-probe")), "pwd > started\n");
        const QString old = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        QCOMPARE(platform::find_program_by_bare_name(QStringLiteral("vorn-probe")),
                 work.filePath(QStringLiteral("vorn-probe")));
        QVERIFY(platform::start_program_by_bare_name(QStringLiteral("vorn-probe")));
        QDir::setCurrent(old);
        QTRY_VERIFY(QFileInfo(marker).size() > 0);
        QFile f(marker);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(f.readAll()).trimmed(), QDir(work.path()).canonicalPath());
    }

    void own_program_is_running()
    {
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QVERIFY(platform::is_program_running(self));
        QVERIFY(!platform::is_program_running(self.toUpper()));  // case-sensitive
        QVERIFY(!platform::is_program_running(QStringLiteral("no-such-program-4711")));
    }
};

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
