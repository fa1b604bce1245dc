// The updater's install steps on their own: the package signature, unpacking (hostile
// archives refused, nothing written outside the folder) and the staged copy.
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QStringEncoder>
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

// The tree the updater would copy from: `entries` packed and unpacked into `parent`.
update::UnpackedTree unpacked(const QList<ZipEntry> &entries, const QString &parent)
{
    const update::UnpackResult result = unpack_bytes(make_zip(entries), parent);
    if (result.status != Status::Done)
        qWarning() << "unpacking failed:" << result.error;
    return result.tree;
}

QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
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
    void keeps_archive_times();
    void entry_names_decoded_data();
    void entry_names_decoded();
    void hostile_archive_data();
    void hostile_archive();
    void not_a_zip_is_damaged();

    void copy_lays_tree_over();
    void copy_gives_modeless_files_the_installed_mode();
    void copy_reads_nothing_through_a_planted_link_data();
    void copy_reads_nothing_through_a_planted_link();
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
    QTemporaryDir parent;
    const QByteArray zip = make_zip({{QStringLiteral("bin/tool"), "#!/bin/sh\n", ZipEntry::Kind::File, true, -1, 0100755},
                                     {QStringLiteral("empty/"), {}, ZipEntry::Kind::Folder},
                                     {QStringLiteral("docs\\readme.txt"), "read me", ZipEntry::Kind::File, false},
                                     {QStringLiteral("ro.txt"), "fixed", ZipEntry::Kind::File, true, -1, 0100444},
                                     {QStringLiteral("win.txt"), "from windows", ZipEntry::Kind::File, true, -1, 0}});
    const update::UnpackResult result = unpack_bytes(zip, parent.path());
    QCOMPARE(result.status, Status::Done);
    // A folder of its own, made for this unpacking.
    QVERIFY2(QFileInfo(result.tree.root).fileName().startsWith(QStringLiteral("unpacked-")), qPrintable(result.tree.root));
    QCOMPARE(QFileInfo(result.tree.root).absolutePath(), QDir(parent.path()).absolutePath());
    const QDir dir(result.tree.root);
    QCOMPARE(read_file(dir.filePath(QStringLiteral("bin/tool"))), QByteArray("#!/bin/sh\n"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("bin/tool"))).isExecutable());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("empty"))).isDir());
    // "\" is a separator as on Windows.
    QCOMPARE(read_file(dir.filePath(QStringLiteral("docs/readme.txt"))), QByteArray("read me"));
    QVERIFY(!(QFileInfo(dir.filePath(QStringLiteral("ro.txt"))).permissions() & QFile::WriteOwner));
    // What was written, and which entries came without a mode.
    QStringList files;
    QStringList modeless;
    for (const update::UnpackedFile &file : result.tree.files) {
        files.append(file.path);
        if (!file.has_mode)
            modeless.append(file.path);
    }
    QCOMPARE(files, (QStringList{QStringLiteral("bin/tool"), QStringLiteral("docs/readme.txt"), QStringLiteral("ro.txt"),
                                 QStringLiteral("win.txt")}));
    QCOMPARE(modeless, QStringList{QStringLiteral("win.txt")});
    QCOMPARE(result.tree.folders, (QStringList{QStringLiteral("bin"), QStringLiteral("empty"), QStringLiteral("docs")}));
}

void TestUpdatePackage::keeps_archive_times()
{
    // A small entry stays in the write buffer until the file is flushed: its time must be
    // set after that, like a large one's.
    QTemporaryDir parent;
    const QDateTime small_time(QDate(2020, 1, 2), QTime(3, 4, 6));
    const QDateTime large_time(QDate(2019, 5, 6), QTime(7, 8, 10));
    ZipEntry small{QStringLiteral("small.txt"), QByteArray(100, 's')};
    small.modified = small_time;
    ZipEntry large{QStringLiteral("large.bin"), QByteArray(1 << 20, 'l')};
    large.modified = large_time;
    const update::UnpackResult result = unpack_bytes(make_zip({small, large}), parent.path(), 4 << 20);
    QCOMPARE(result.status, Status::Done);
    QCOMPARE(QFileInfo(QDir(result.tree.root).filePath(QStringLiteral("small.txt"))).lastModified(), small_time);
    QCOMPARE(QFileInfo(QDir(result.tree.root).filePath(QStringLiteral("large.bin"))).lastModified(), large_time);

    // And the copy keeps them.
    QTemporaryDir installation;
    QVERIFY(!update::copy_and_replace(result.tree, installation.path()));
    QCOMPARE(QFileInfo(installation.filePath(QStringLiteral("small.txt"))).lastModified(), small_time);
    QCOMPARE(QFileInfo(installation.filePath(QStringLiteral("large.bin"))).lastModified(), large_time);
}

void TestUpdatePackage::entry_names_decoded_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<QStringList>("expected");
    const auto raw = [](const QByteArray &bytes, bool utf8_flag = false, const QByteArray &extra = {}) {
        ZipEntry entry{QString(), "data"};
        entry.raw_name = bytes;
        entry.utf8_flag = utf8_flag;
        entry.extra = extra;
        return entry;
    };
    // GBK, as Chinese Windows tools write names: "乗" is 81 5C, its trail byte the code of "\".
    QTest::newRow("GBK without the flag")
        << QList<ZipEntry>{raw(gbk(QStringLiteral("行情\\乗车.txt"))), raw(gbk(QStringLiteral("行情\\说明.txt"))),
                           raw(gbk(QStringLiteral("乗\\数据.txt")))}
        << QStringList{QStringLiteral("行情/乗车.txt"), QStringLiteral("行情/说明.txt"), QStringLiteral("乗/数据.txt")};
    QTest::newRow("GBK folders stay apart")
        << QList<ZipEntry>{raw(gbk(QStringLiteral("甲/a.txt"))), raw(gbk(QStringLiteral("乙/a.txt")))}
        << QStringList{QStringLiteral("甲/a.txt"), QStringLiteral("乙/a.txt")};
    QTest::newRow("UTF-8 without the flag")
        << QList<ZipEntry>{raw(QStringLiteral("行情/乗车.txt").toUtf8()), raw(QStringLiteral("日本語/ファイル.txt").toUtf8())}
        << QStringList{QStringLiteral("行情/乗车.txt"), QStringLiteral("日本語/ファイル.txt")};
    QTest::newRow("UTF-8 with the flag")
        << QList<ZipEntry>{raw(QStringLiteral("说明.txt").toUtf8(), true)} << QStringList{QStringLiteral("说明.txt")};
    const QByteArray header = gbk(QStringLiteral("旧名.txt"));
    QTest::newRow("Unicode Path field")
        << QList<ZipEntry>{raw(header, false, zipfixture::unicode_path_field(header, QStringLiteral("新名.txt")))}
        << QStringList{QStringLiteral("新名.txt")};
    QTest::newRow("Unicode Path field for other name bytes is ignored")
        << QList<ZipEntry>{raw(header, false, zipfixture::unicode_path_field(header, QStringLiteral("新名.txt"), false))}
        << QStringList{QStringLiteral("旧名.txt")};
}

void TestUpdatePackage::entry_names_decoded()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(QStringList, expected);
    QTemporaryDir parent;
    const update::UnpackResult result = unpack_bytes(make_zip(entries), parent.path());
    QVERIFY2(result.status == Status::Done, qPrintable(result.error));
    QStringList files;
    for (const update::UnpackedFile &file : result.tree.files)
        files.append(file.path);
    QCOMPARE(files, expected);
    // On disk exactly these files, each with its data, and nothing hidden beside them.
    QMap<QString, QByteArray> want;
    for (const QString &path : expected) {
        want.insert(path, "data");
        for (QString folder = QFileInfo(path).path(); folder != QStringLiteral("."); folder = QFileInfo(folder).path())
            want.insert(folder, "<dir>");
    }
    QCOMPARE(tree(result.tree.root), want);
}

void TestUpdatePackage::hostile_archive_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<QString>("reason"); // a part of the refusal's text
    const QString tag = QString::number(QCoreApplication::applicationPid());
    const QString escape = QStringLiteral("escape-") + tag + QStringLiteral(".txt");
    const auto file = [](const QString &name, const QByteArray &data = "x") { return ZipEntry{name, data}; };
    const QString outside = QStringLiteral("目标目录之外");
    const qint64 bound = 64 * 1024;
    QTest::newRow("absolute") << QList<ZipEntry>{file(QStringLiteral("/tmp/") + escape)} << bound << outside;
    QTest::newRow("backslash absolute") << QList<ZipEntry>{file(QStringLiteral("\\tmp\\") + escape)} << bound << outside;
    QTest::newRow("drive") << QList<ZipEntry>{file(QStringLiteral("C:/") + escape)} << bound << outside;
    QTest::newRow("drive relative") << QList<ZipEntry>{file(QStringLiteral("C:") + escape)} << bound << outside;
    QTest::newRow("parent step") << QList<ZipEntry>{file(QStringLiteral("../") + escape)} << bound << outside;
    QTest::newRow("parent step inside") << QList<ZipEntry>{file(QStringLiteral("a/../../") + escape)} << bound << outside;
    QTest::newRow("backslash parent step") << QList<ZipEntry>{file(QStringLiteral("..\\") + escape)} << bound << outside;
    QTest::newRow("backslash parent step inside") << QList<ZipEntry>{file(QStringLiteral("a\\..\\..\\") + escape)} << bound << outside;
    QTest::newRow("mixed separators") << QList<ZipEntry>{file(QStringLiteral("a/..\\..\\") + escape)} << bound << outside;
    QTest::newRow("after a good entry") << QList<ZipEntry>{file(QStringLiteral("good.txt")), file(QStringLiteral("../") + escape)} << bound << outside;
    QTest::newRow("symlink") << QList<ZipEntry>{{QStringLiteral("link"), "/etc", ZipEntry::Kind::Symlink},
                                                file(QStringLiteral("link/") + escape)} << bound << QStringLiteral("符号链接");
    // The central directory says one name, the local header another: readers disagree on
    // which counts, so the entry is refused whichever is harmless.
    ZipEntry mismatch = file(QStringLiteral("ok_name.txt"));
    mismatch.local_name = QByteArray("../") + escape.toUtf8();
    QTest::newRow("local name differs") << QList<ZipEntry>{file(QStringLiteral("good.txt")), mismatch} << bound
                                        << QStringLiteral("本地文件头");
    ZipEntry same_length = file(QStringLiteral("a.txt"));
    same_length.local_name = "b.txt";
    QTest::newRow("local name differs, same length") << QList<ZipEntry>{same_length} << bound << QStringLiteral("本地文件头");
    ZipEntry undecodable = file(QString());
    undecodable.raw_name = QByteArray("bad\x81");
    QTest::newRow("name neither UTF-8 nor GBK") << QList<ZipEntry>{file(QStringLiteral("good.txt")), undecodable} << bound
                                                << QStringLiteral("GBK");
    ZipEntry bad_flagged = file(QString());
    bad_flagged.raw_name = gbk(QStringLiteral("说明.txt"));
    bad_flagged.utf8_flag = true;
    QTest::newRow("UTF-8 flag on other bytes") << QList<ZipEntry>{bad_flagged} << bound << QStringLiteral("GBK");
    QTest::newRow("same name twice") << QList<ZipEntry>{file(QStringLiteral("a/x.txt")), file(QStringLiteral("a\\x.txt"))}
                                     << bound << QStringLiteral("名称重复");
    // Declared honestly: refused from the central directory, before a byte is written.
    QList<ZipEntry> bomb;
    for (int i = 0; i < 20; ++i)
        bomb.append(file(QStringLiteral("bomb/%1.bin").arg(i), QByteArray(16 * 1024, '\0')));
    QTest::newRow("honest bomb") << bomb << bound << QStringLiteral("超过上限");
    QTest::newRow("over the bound") << QList<ZipEntry>{file(QStringLiteral("a.bin"), QByteArray(40 * 1024, 'a')),
                                                       file(QStringLiteral("b.bin"), QByteArray(40 * 1024, 'b'))}
                                    << bound << QStringLiteral("超过上限");
    QTest::newRow("lying size, small") << QList<ZipEntry>{{QStringLiteral("lie.bin"), QByteArray(200 * 1024, 'z'),
                                                           ZipEntry::Kind::File, false, 10}} << bound << QStringLiteral("lie.bin");
    QTest::newRow("lying size, zero") << QList<ZipEntry>{{QStringLiteral("lie.bin"), QByteArray(200 * 1024, 'z'),
                                                          ZipEntry::Kind::File, false, 0}} << bound << QStringLiteral("lie.bin");
    QTest::newRow("lying size, large") << QList<ZipEntry>{{QStringLiteral("lie.bin"), QByteArray(1024, 'z'),
                                                           ZipEntry::Kind::File, false, 1 << 30}} << bound << QStringLiteral("大小");
    // Deflated data that unpacks to far more than the small size it declares.
    QTest::newRow("lying bomb") << QList<ZipEntry>{{QStringLiteral("lie.bin"), QByteArray(4 << 20, '\0'), ZipEntry::Kind::File, true, 1000}}
                                << bound << QStringLiteral("lie.bin");
    QTest::newRow("lying size after good entries")
        << QList<ZipEntry>{file(QStringLiteral("one.bin"), QByteArray(1000, '1')), file(QStringLiteral("two/b.bin"), QByteArray(1000, '2')),
                           {QStringLiteral("lie.bin"), QByteArray(1024, 'z'), ZipEntry::Kind::File, false, 10}}
        << bound << QStringLiteral("lie.bin");
}

void TestUpdatePackage::hostile_archive()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(qint64, bound);
    QFETCH(QString, reason);
    QTemporaryDir root;
    const QString inner = root.filePath(QStringLiteral("work/inner"));
    QVERIFY(QDir().mkpath(inner));
    const QByteArray zip = make_zip(entries);
    QVERIFY(!zip.isEmpty());

    const update::UnpackResult result = unpack_bytes(zip, inner, bound);
    QCOMPARE(result.status, Status::Damaged);
    // Which entry and why, for the user.
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    // Nothing outside the folder, and nothing left inside it.
    QCOMPARE(tree(root.path()), (QMap<QString, QByteArray>{{QStringLiteral("work"), "<dir>"},
                                                           {QStringLiteral("work/inner"), "<dir>"}}));
    const QString escape = QStringLiteral("escape-") + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".txt");
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/") + escape));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/etc/") + escape));
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("work/") + escape)));
}

void TestUpdatePackage::not_a_zip_is_damaged()
{
    QTemporaryDir dir;
    QCOMPARE(unpack_bytes("this is not an archive", dir.path()).status, Status::Damaged);
    QByteArray cut = make_zip({{QStringLiteral("a.txt"), QByteArray(4096, 'a'), ZipEntry::Kind::File, false}});
    cut.truncate(cut.size() / 2);
    QCOMPARE(unpack_bytes(cut, dir.path()).status, Status::Damaged);
    QCOMPARE(tree(dir.path()), (QMap<QString, QByteArray>{}));
}

void TestUpdatePackage::copy_lays_tree_over()
{
    QTemporaryDir work;
    QTemporaryDir dst;
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1600000000);
    ZipEntry stamped{QStringLiteral("app/new.txt"), "new"};
    stamped.modified = when;
    const update::UnpackedTree tree_ = unpacked({stamped,
                                                 {QStringLiteral("app/old.txt"), "replaced"},
                                                 {QStringLiteral("fresh/deep/file.txt"), "deep"},
                                                 {QStringLiteral("ro.txt"), "read only", ZipEntry::Kind::File, true, -1, 0100440}},
                                                work.path());
    write_file(dst.filePath(QStringLiteral("app/old.txt")), "old");
    write_file(dst.filePath(QStringLiteral("keep.txt")), "untouched");

    const std::optional<QString> error = update::copy_and_replace(tree_, dst.path());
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
    QFile::setPermissions(dst.filePath(QStringLiteral("ro.txt")), QFile::ReadOwner | QFile::WriteOwner);
}

void TestUpdatePackage::copy_gives_modeless_files_the_installed_mode()
{
    // Entries made on Windows carry no Unix mode: a replaced file keeps its mode (the main
    // program stays executable), a new one gets 0644; an entry with a mode keeps its own.
    QTemporaryDir work;
    QTemporaryDir dst;
    const update::UnpackedTree tree_ = unpacked({{QStringLiteral("vornTrader"), "new program", ZipEntry::Kind::File, true, -1, 0},
                                                 {QStringLiteral("lib/plugin.so"), "new plugin", ZipEntry::Kind::File, true, -1, 0},
                                                 {QStringLiteral("lib/new.txt"), "new", ZipEntry::Kind::File, true, -1, 0},
                                                 {QStringLiteral("tool"), "new tool", ZipEntry::Kind::File, true, -1, 0100600}},
                                                work.path());
    write_file(dst.filePath(QStringLiteral("vornTrader")), "old program");
    write_file(dst.filePath(QStringLiteral("lib/plugin.so")), "old plugin");
    write_file(dst.filePath(QStringLiteral("tool")), "old tool");
    const auto mode = [&](const QString &name) {
        return QFileInfo(dst.filePath(name)).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    const QFile::Permissions rwx_rx_rx = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    const QFile::Permissions rw_r = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    const QFile::Permissions rw_r_r = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(dst.filePath(QStringLiteral("vornTrader")), rwx_rx_rx));
    QVERIFY(QFile::setPermissions(dst.filePath(QStringLiteral("lib/plugin.so")), rw_r));
    QVERIFY(QFile::setPermissions(dst.filePath(QStringLiteral("tool")), rwx_rx_rx));

    const std::optional<QString> error = update::copy_and_replace(tree_, dst.path());
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QCOMPARE(read_file(dst.filePath(QStringLiteral("vornTrader"))), QByteArray("new program"));
    QCOMPARE(mode(QStringLiteral("vornTrader")), rwx_rx_rx);
    QCOMPARE(mode(QStringLiteral("lib/plugin.so")), rw_r);
    QCOMPARE(mode(QStringLiteral("lib/new.txt")), rw_r_r);
    QCOMPARE(mode(QStringLiteral("tool")), QFile::ReadOwner | QFile::WriteOwner);
}

void TestUpdatePackage::copy_reads_nothing_through_a_planted_link_data()
{
    QTest::addColumn<QString>("planted"); // replaced by a link to the outside after unpacking
    QTest::newRow("a file") << QStringLiteral("app/a.txt");
    QTest::newRow("a folder") << QStringLiteral("app");
    QTest::newRow("the root") << QString();
}

void TestUpdatePackage::copy_reads_nothing_through_a_planted_link()
{
    // Another process swaps a part of the unpacked tree for a link between the unpacking
    // and the copy: the copy reads nothing through it and leaves the installation whole.
    QFETCH(QString, planted);
    QTemporaryDir work;
    QTemporaryDir outside;
    QTemporaryDir dst;
    write_file(outside.filePath(QStringLiteral("app/a.txt")), "secret");
    write_file(outside.filePath(QStringLiteral("a.txt")), "secret");
    const update::UnpackedTree tree_ = unpacked({{QStringLiteral("app/a.txt"), "new a"}, {QStringLiteral("z.txt"), "new z"}},
                                                work.path());
    write_file(dst.filePath(QStringLiteral("app/a.txt")), "old a");
    const QMap<QString, QByteArray> before = tree(dst.path());
    const QString victim = planted.isEmpty() ? tree_.root : QDir(tree_.root).filePath(planted);
    QVERIFY(QFileInfo(victim).isDir() ? QDir(victim).removeRecursively() : QFile::remove(victim));
    const QString target = planted.isEmpty() ? outside.path() : outside.filePath(planted);
    QVERIFY(QFile::link(target, victim));

    const std::optional<QString> error = update::copy_and_replace(tree_, dst.path());
    QVERIFY(error.has_value());
    QCOMPARE(tree(dst.path()), before);
}

void TestUpdatePackage::copy_failure_leaves_installation_whole()
{
    QTemporaryDir work;
    QTemporaryDir dst;
    const update::UnpackedTree tree_ = unpacked({{QStringLiteral("a.txt"), "new a"},
                                                 {QStringLiteral("m/b.txt"), "new b"},
                                                 {QStringLiteral("m/c.txt"), "new c"}, // the installation has a folder here
                                                 {QStringLiteral("n/new/d.txt"), "new d"},
                                                 {QStringLiteral("z.txt"), "new z"}},
                                                work.path());
    write_file(dst.filePath(QStringLiteral("a.txt")), "old a");
    write_file(dst.filePath(QStringLiteral("m/b.txt")), "old b");
    write_file(dst.filePath(QStringLiteral("m/c.txt/inside.txt")), "in the way");
    write_file(dst.filePath(QStringLiteral("n/keep.txt")), "keep");
    const QMap<QString, QByteArray> before = tree(dst.path());

    const std::optional<QString> error = update::copy_and_replace(tree_, dst.path());
    QVERIFY(error.has_value());
    QVERIFY2(error->contains(QStringLiteral("c.txt")), qPrintable(*error));
    QCOMPARE(tree(dst.path()), before);
}

void TestUpdatePackage::copy_failure_while_moving_in_is_undone()
{
    // Every file is written beside its target; then, moving in, the last one cannot step
    // aside (its ".vorn-old" name is taken by a folder): the files already moved in go back.
    QTemporaryDir work;
    QTemporaryDir dst;
    const update::UnpackedTree tree_ = unpacked({{QStringLiteral("a.txt"), "new a"},
                                                 {QStringLiteral("m/b.txt"), "new b"},
                                                 {QStringLiteral("n/fresh.txt"), "fresh"},
                                                 {QStringLiteral("z.txt"), "new z"}},
                                                work.path());
    write_file(dst.filePath(QStringLiteral("a.txt")), "old a");
    write_file(dst.filePath(QStringLiteral("m/b.txt")), "old b");
    write_file(dst.filePath(QStringLiteral("z.txt")), "old z");
    write_file(dst.filePath(QStringLiteral("z.txt.vorn-old/taken.txt")), "in the way");
    const QMap<QString, QByteArray> before = tree(dst.path());

    const std::optional<QString> error = update::copy_and_replace(tree_, dst.path());
    QVERIFY(error.has_value());
    QVERIFY2(error->contains(QStringLiteral("z.txt")), qPrintable(*error));
    QCOMPARE(tree(dst.path()), before);
}

QTEST_GUILESS_MAIN(TestUpdatePackage)
#include "tst_update_package.moc"
