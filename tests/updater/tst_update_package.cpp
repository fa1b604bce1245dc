// The updater's install steps on their own: the package signature, unpacking (hostile
// archives refused, nothing written outside the folder) and the staged copy.
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "updater/copy_and_replace.h"
#include "updater/package_signature.h"
#include "updater/package_unpacker.h"
#include "zip_fixture.h"

namespace {

using Status = update::UnpackResult::Status;

bool verify_bytes(const QByteArray &package, const QByteArray &signature, const QByteArray &public_key)
{
    QByteArray copy = package;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return update::verify_package(buffer, signature, public_key);
}

update::UnpackResult unpack_bytes(const QByteArray &package, const QString &dir, qint64 bound = 1 << 20)
{
    QByteArray copy = package;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return update::unpack_package(buffer, dir, bound);
}

void write_file(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file and folder under `root` (relative path -> content, "<dir>" for folders).
QMap<QString, QByteArray> tree(const QString &root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        entries.insert(relative, info.isDir() && !info.isSymLink() ? QByteArray("<dir>") : read_file(info.filePath()));
    }
    return entries;
}

} // namespace

class TestUpdatePackage final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void signature_accepts_the_signed_bytes();
    void signature_refuses_data();
    void signature_refuses();

    void unpacks_tree_with_modes();
    void hostile_archive_data();
    void hostile_archive();
    void not_a_zip_is_damaged();

    void copy_lays_tree_over();
    void copy_failure_leaves_installation_whole();
    void copy_failure_while_moving_in_is_undone();

private:
    update::KeyPair m_key;
    update::KeyPair m_other;
};

void TestUpdatePackage::initTestCase()
{
    m_key = update::make_key_pair().value();
    m_other = update::make_key_pair().value();
}

void TestUpdatePackage::signature_accepts_the_signed_bytes()
{
    // Larger than one read chunk, so the streamed hash crosses chunk boundaries.
    QByteArray package(3 * 1024 * 1024 + 17, 'x');
    package[1024 * 1024] = 'y';
    const QByteArray signature = sign_bytes(package, m_key.secret_key);
    QCOMPARE(signature.size(), update::signature_size);
    QVERIFY(verify_bytes(package, signature, m_key.public_key));
}

void TestUpdatePackage::signature_refuses_data()
{
    QTest::addColumn<int>("case_");
    QTest::newRow("a tampered byte") << 0;
    QTest::newRow("a byte appended") << 1;
    QTest::newRow("another key") << 2;
    QTest::newRow("a short signature") << 3;
    QTest::newRow("no signature") << 4;
    QTest::newRow("a long signature") << 5;
    QTest::newRow("a short public key") << 6;
}

void TestUpdatePackage::signature_refuses()
{
    QFETCH(int, case_);
    QByteArray package = make_zip({{QStringLiteral("a.txt"), "hello"}});
    QByteArray signature = sign_bytes(package, m_key.secret_key);
    QByteArray public_key = m_key.public_key;
    switch (case_) {
    case 0: package[package.size() / 2] = char(package[package.size() / 2] ^ 1); break;
    case 1: package.append('\0'); break;
    case 2: signature = sign_bytes(package, m_other.secret_key); break;
    case 3: signature.chop(1); break;
    case 4: signature.clear(); break;
    case 5: signature.append('\0'); break;
    case 6: public_key.chop(1); break;
    }
    QVERIFY(!verify_bytes(package, signature, public_key));
}

void TestUpdatePackage::unpacks_tree_with_modes()
{
    QTemporaryDir dir;
    const QByteArray zip = make_zip({{QStringLiteral("bin/tool"), "#!/bin/sh\n", ZipEntry::Kind::File, true, -1, 0100755},
                                     {QStringLiteral("empty/"), {}, ZipEntry::Kind::Folder},
                                     {QStringLiteral("docs\\readme.txt"), "read me", ZipEntry::Kind::File, false},
                                     {QStringLiteral("ro.txt"), "fixed", ZipEntry::Kind::File, true, -1, 0100444}});
    const update::UnpackResult result = unpack_bytes(zip, dir.path());
    QCOMPARE(result.status, Status::Done);
    QCOMPARE(read_file(dir.filePath(QStringLiteral("bin/tool"))), QByteArray("#!/bin/sh\n"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("bin/tool"))).isExecutable());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("empty"))).isDir());
    // "\" is a separator as on Windows.
    QCOMPARE(read_file(dir.filePath(QStringLiteral("docs/readme.txt"))), QByteArray("read me"));
    QVERIFY(!(QFileInfo(dir.filePath(QStringLiteral("ro.txt"))).permissions() & QFile::WriteOwner));
}

void TestUpdatePackage::hostile_archive_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<qint64>("bound");
    const QString tag = QString::number(QCoreApplication::applicationPid());
    const QString escape = QStringLiteral("escape-") + tag + QStringLiteral(".txt");
    const auto file = [](const QString &name, const QByteArray &data = "x") { return ZipEntry{name, data}; };
    const qint64 bound = 64 * 1024;
    QTest::newRow("absolute") << QList<ZipEntry>{file(QStringLiteral("/tmp/") + escape)} << bound;
    QTest::newRow("backslash absolute") << QList<ZipEntry>{file(QStringLiteral("\\tmp\\") + escape)} << bound;
    QTest::newRow("drive") << QList<ZipEntry>{file(QStringLiteral("C:/") + escape)} << bound;
    QTest::newRow("drive relative") << QList<ZipEntry>{file(QStringLiteral("C:") + escape)} << bound;
    QTest::newRow("parent step") << QList<ZipEntry>{file(QStringLiteral("../") + escape)} << bound;
    QTest::newRow("parent step inside") << QList<ZipEntry>{file(QStringLiteral("a/../../") + escape)} << bound;
    QTest::newRow("backslash parent step") << QList<ZipEntry>{file(QStringLiteral("..\\") + escape)} << bound;
    QTest::newRow("backslash parent step inside") << QList<ZipEntry>{file(QStringLiteral("a\\..\\..\\") + escape)} << bound;
    QTest::newRow("mixed separators") << QList<ZipEntry>{file(QStringLiteral("a/..\\..\\") + escape)} << bound;
    QTest::newRow("after a good entry") << QList<ZipEntry>{file(QStringLiteral("good.txt")), file(QStringLiteral("../") + escape)} << bound;
    QTest::newRow("symlink") << QList<ZipEntry>{{QStringLiteral("link"), "/etc", ZipEntry::Kind::Symlink},
                                                file(QStringLiteral("link/") + escape)} << bound;
    QTest::newRow("over the bound") << QList<ZipEntry>{file(QStringLiteral("a.bin"), QByteArray(40 * 1024, 'a')),
                                                       file(QStringLiteral("b.bin"), QByteArray(40 * 1024, 'b'))} << bound;
    QTest::newRow("lying size, small") << QList<ZipEntry>{{QStringLiteral("lie.bin"), QByteArray(200 * 1024, 'z'),
                                                           ZipEntry::Kind::File, false, 10}} << bound;
    QTest::newRow("lying size, zero") << QList<ZipEntry>{{QStringLiteral("lie.bin"), QByteArray(200 * 1024, 'z'),
                                                          ZipEntry::Kind::File, false, 0}} << bound;
    QTest::newRow("lying size, large") << QList<ZipEntry>{{QStringLiteral("lie.bin"), QByteArray(1024, 'z'),
                                                           ZipEntry::Kind::File, false, 1 << 30}} << bound;
}

void TestUpdatePackage::hostile_archive()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(qint64, bound);
    QTemporaryDir root;
    const QString inner = root.filePath(QStringLiteral("work/inner"));
    QVERIFY(QDir().mkpath(inner));
    const QByteArray zip = make_zip(entries);
    QVERIFY(!zip.isEmpty());

    const update::UnpackResult result = unpack_bytes(zip, inner, bound);
    QCOMPARE(result.status, Status::Damaged);
    QVERIFY(!result.error.isEmpty());
    // Nothing outside the folder, no link, and never more than the bound written.
    qint64 written = 0;
    const QMap<QString, QByteArray> written_tree = tree(root.path());
    for (auto it = written_tree.cbegin(); it != written_tree.cend(); ++it) {
        QVERIFY2(it.key() == QStringLiteral("work") || it.key().startsWith(QStringLiteral("work/inner")), qPrintable(it.key()));
        QVERIFY(!QFileInfo(root.filePath(it.key())).isSymLink());
        if (it.value() != "<dir>")
            written += it.value().size();
    }
    QVERIFY(written <= bound);
    const QString escape = QStringLiteral("escape-") + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".txt");
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/") + escape));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/etc/") + escape));
}

void TestUpdatePackage::not_a_zip_is_damaged()
{
    QTemporaryDir dir;
    QCOMPARE(unpack_bytes("this is not an archive", dir.path()).status, Status::Damaged);
    QByteArray cut = make_zip({{QStringLiteral("a.txt"), QByteArray(4096, 'a'), ZipEntry::Kind::File, false}});
    cut.truncate(cut.size() / 2);
    QCOMPARE(unpack_bytes(cut, dir.path()).status, Status::Damaged);
}

void TestUpdatePackage::copy_lays_tree_over()
{
    QTemporaryDir src;
    QTemporaryDir dst;
    write_file(src.filePath(QStringLiteral("app/new.txt")), "new");
    write_file(src.filePath(QStringLiteral("app/old.txt")), "replaced");
    write_file(src.filePath(QStringLiteral("fresh/deep/file.txt")), "deep");
    write_file(src.filePath(QStringLiteral("ro.txt")), "read only");
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1600000000);
    {
        QFile stamped(src.filePath(QStringLiteral("app/new.txt")));
        QVERIFY(stamped.open(QIODevice::ReadWrite));
        QVERIFY(stamped.setFileTime(when, QFileDevice::FileModificationTime));
    }
    QFile::setPermissions(src.filePath(QStringLiteral("ro.txt")), QFile::ReadOwner | QFile::ReadGroup);
    write_file(dst.filePath(QStringLiteral("app/old.txt")), "old");
    write_file(dst.filePath(QStringLiteral("keep.txt")), "untouched");

    const std::optional<QString> error = update::copy_and_replace(src.path(), dst.path());
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QMap<QString, QByteArray> expected{{QStringLiteral("app"), "<dir>"},
                                       {QStringLiteral("app/new.txt"), "new"},
                                       {QStringLiteral("app/old.txt"), "replaced"},
                                       {QStringLiteral("fresh"), "<dir>"},
                                       {QStringLiteral("fresh/deep"), "<dir>"},
                                       {QStringLiteral("fresh/deep/file.txt"), "deep"},
                                       {QStringLiteral("keep.txt"), "untouched"},
                                       {QStringLiteral("ro.txt"), "read only"}};
    QCOMPARE(tree(dst.path()), expected);
    QCOMPARE(QFileInfo(dst.filePath(QStringLiteral("app/new.txt"))).lastModified(), when);
    QCOMPARE(QFileInfo(dst.filePath(QStringLiteral("ro.txt"))).permissions() & QFile::WriteOwner, QFile::Permissions());
    QFile::setPermissions(src.filePath(QStringLiteral("ro.txt")), QFile::ReadOwner | QFile::WriteOwner);
}

void TestUpdatePackage::copy_failure_leaves_installation_whole()
{
    QTemporaryDir src;
    QTemporaryDir dst;
    write_file(src.filePath(QStringLiteral("a.txt")), "new a");
    write_file(src.filePath(QStringLiteral("m/b.txt")), "new b");
    write_file(src.filePath(QStringLiteral("m/c.txt")), "new c"); // the installation has a folder here
    write_file(src.filePath(QStringLiteral("n/new/d.txt")), "new d");
    write_file(src.filePath(QStringLiteral("z.txt")), "new z");
    write_file(dst.filePath(QStringLiteral("a.txt")), "old a");
    write_file(dst.filePath(QStringLiteral("m/b.txt")), "old b");
    write_file(dst.filePath(QStringLiteral("m/c.txt/inside.txt")), "in the way");
    write_file(dst.filePath(QStringLiteral("n/keep.txt")), "keep");
    const QMap<QString, QByteArray> before = tree(dst.path());

    const std::optional<QString> error = update::copy_and_replace(src.path(), dst.path());
    QVERIFY(error.has_value());
    QVERIFY2(error->contains(QStringLiteral("c.txt")), qPrintable(*error));
    QCOMPARE(tree(dst.path()), before);
}

void TestUpdatePackage::copy_failure_while_moving_in_is_undone()
{
    // Every file is written beside its target; then, moving in, the last one cannot step
    // aside (its ".vorn-old" name is taken by a folder): the files already moved in go back.
    QTemporaryDir src;
    QTemporaryDir dst;
    write_file(src.filePath(QStringLiteral("a.txt")), "new a");
    write_file(src.filePath(QStringLiteral("m/b.txt")), "new b");
    write_file(src.filePath(QStringLiteral("n/fresh.txt")), "fresh");
    write_file(src.filePath(QStringLiteral("z.txt")), "new z");
    write_file(dst.filePath(QStringLiteral("a.txt")), "old a");
    write_file(dst.filePath(QStringLiteral("m/b.txt")), "old b");
    write_file(dst.filePath(QStringLiteral("z.txt")), "old z");
    write_file(dst.filePath(QStringLiteral("z.txt.vorn-old/taken.txt")), "in the way");
    const QMap<QString, QByteArray> before = tree(dst.path());

    const std::optional<QString> error = update::copy_and_replace(src.path(), dst.path());
    QVERIFY(error.has_value());
    QVERIFY2(error->contains(QStringLiteral("z.txt")), qPrintable(*error));
    QCOMPARE(tree(dst.path()), before);
}

QTEST_GUILESS_MAIN(TestUpdatePackage)
#include "tst_update_package.moc"
