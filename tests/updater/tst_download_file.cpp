// The update window against a loopback HTTP peer, a temporary installation and a
// stand-in main program that records its working directory and arguments.
#include <sys/syscall.h>
#include <unistd.h>
#include <linux/capability.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QStringEncoder>
#include <QTcpServer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/config.h"
#include "platform/platform.h"
#include "settings/shared_scope.h"
#include "support/data_peer.h"
#include "support/test_env.h"
#include "updater/download_file.h"
#include "zip_fixture.h"

using testsupport::DataPeer;
using testsupport::PeerReply;

namespace {

// settings() joins this route to the peer's base address and hands the window only the package
// address. The signature is served under the same route with ".sig" added, so the two constants
// have to change together.
const QString kRoute = QStringLiteral("pkg/updaterdist.zip");
// kNoPackage and kDamaged are the fixed first lines of a failed run's status. The tests expect a
// line break and then the particular cause, so a change of wording in the window has to be
// repeated here.
const QString kNoPackage = QStringLiteral("下载文件不存在，请检查是否有写入权限");
const QString kDamaged = QStringLiteral("解压文件失败，请检查是否有写入权限");
const QString kSigRoute = QStringLiteral("pkg/updaterdist.zip.sig");

// Gives a marker instead of an empty array when the file cannot be opened, so a comparison tells a
// missing file from an empty one.
QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first, so a test can name a nested path such as
// "app/blocked.txt/inside.txt" directly. The file is closed when the function returns, so the data
// is on disk for whatever reads it next.
void write_file(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// Every file and folder under `root` with its content (the stand-in program by name only).
QMap<QString, QByteArray> tree(const QString &root)
{
    // QMap keeps its keys sorted, so two trees compare equal whatever order the file system lists
    // them in.
    QMap<QString, QByteArray> entries;
    // Hidden and System entries are listed too, so that a leftover dot file or a dangling link
    // fails a comparison. Links to folders are not followed: such a link shows up as "<dir>"
    // without its content.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        // The folder test has to come first, because a folder normally has its execute bit set and
        // would otherwise be taken for a program. A plain file that wrongly gains the execute bit
        // turns into "<program>" and so fails the comparison as well.
        if (info.isDir())
            entries.insert(relative, "<dir>");
        else if (info.isExecutable())
            entries.insert(relative, "<program>");
        else
            entries.insert(relative, read_file(info.filePath()));
    }
    return entries;
}

// Root ignores file modes; for the unwritable-folder case the test process gives up the
// capability that lets it (and takes it back afterwards).
class WithoutDacOverride
{
public:
    // Does nothing for an ordinary user, who is bound by file modes already. If reading or setting
    // the capabilities fails, m_active stays false and the destructor leaves the process as it is.
    WithoutDacOverride()
    {
        if (geteuid() != 0)
            return;
        // Version 3 of the interface describes 64 capabilities in two 32-bit halves, which is why
        // the data arrays have two elements. A pid of 0 means the calling thread.
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        // Both capabilities have numbers below 32, so they sit in the first element. Only the
        // effective set is reduced; the permitted set keeps them, and that is what allows the
        // destructor to raise them again.
        dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_active = syscall(SYS_capset, &m_header, dropped) == 0;
    }
    ~WithoutDacOverride()
    {
        if (m_active)
            syscall(SYS_capset, &m_header, m_saved);
    }
    // A copy would restore the saved capabilities a second time, possibly while another object
    // still relies on their absence.
    WithoutDacOverride(const WithoutDacOverride &) = delete;
    WithoutDacOverride &operator=(const WithoutDacOverride &) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

} // namespace

// The settings, the peer and the keys are made once and shared by all tests, while init() builds a
// new installation and resets the peer before each test or data row. A typical test changes what
// the peer serves, takes installation() as a snapshot, makes a window, presses its button through
// run() and then compares the status, the progress and the folders. Tests may change the shared
// peer freely, but the settings file has to stay equal to m_settings_file, which cleanupTestCase()
// checks.
class TestDownloadFile final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void installs_signed_package_and_restarts();
    void refuses_unsigned_package_data();
    void refuses_unsigned_package();
    void refuses_hostile_archive_data();
    void refuses_hostile_archive();
    void installs_windows_made_package();
    void installs_names_in_gbk();
    void writes_nothing_through_a_link_planted_in_the_work_folder();
    void network_failure_says_why_data();
    void network_failure_says_why();
    void stalled_download_ends_run_and_installs_nothing_planted();
    void copy_failure_leaves_installation_unchanged();
    void running_main_program_installs_nothing();
    void same_name_running_elsewhere_does_not_block();
    void unwritable_installation_folder();
    void installation_without_main_program();
    void second_press_during_run_is_ignored();
    void build_demo_package_verifies_under_build_key();
    void screenshots();

private:
    UpdateSettings settings() const;
    std::unique_ptr<DownloadFile> make_window(const UpdateSettings &settings);
    bool run(DownloadFile &window, int timeout_ms = 60000);
    void serve(const QByteArray &package, const QByteArray &signature);
    QMap<QString, QByteArray> installation() const { return tree(m_install->path()); }
    QMap<QString, QByteArray> work_folder() const
    {
        // The result is empty both for an empty folder and for one that does not exist, so the
        // tests that expect an empty map accept either.
        return tree(QDir(m_env->data_dir()).filePath(QStringLiteral("download")));
    }
    // What the stand-in main program wrote; empty while it has not been started.
    QString record() const { return QFileInfo::exists(m_record) ? QString::fromUtf8(read_file(m_record)) : QString(); }

    std::unique_ptr<testsupport::TestEnv> m_env;
    SharedScope m_shared;
    // The exact bytes the settings file should hold. screenshots() changes this field and the file
    // together, so the final comparison holds even if that test stops halfway.
    QByteArray m_settings_file;
    std::unique_ptr<DataPeer> m_peer;
    // m_key signs what the window should accept, and settings() passes on its public half. m_other
    // makes a well-formed signature by the wrong key.
    update::KeyPair m_key;
    update::KeyPair m_other;
    QString m_stem;
    std::unique_ptr<QTemporaryDir> m_install;
    QString m_record;
    QString m_start_dir;
    QByteArray m_package;
};

void TestDownloadFile::initTestCase()
{
    m_start_dir = QDir::currentPath();
    m_env = std::make_unique<testsupport::TestEnv>();
    QDir().mkpath(QFileInfo(m_env->config_path()).absolutePath());
    // The "Dark" value is more than a default: screenshots() finds this quoted word and replaces
    // it to switch themes. The file has to be written before Config loads it below.
    m_settings_file = "{\n    \"Folders\": {\n        \"Download\": \"" + m_env->data_dir().toUtf8()
        + "\"\n    },\n    \"QFluentWidgets\": {\n        \"ThemeMode\": \"Dark\"\n    }\n}";
    write_file(m_env->config_path(), m_settings_file);
    m_shared.install(std::make_unique<Config>()).load(m_env->config_path());

    m_peer = std::make_unique<DataPeer>();
    QVERIFY(m_peer->is_listening());
    m_key = update::make_key_pair().value();
    m_other = update::make_key_pair().value();
    // A name no real program has, so a client running elsewhere on the machine is not
    // taken for this test's main program.
    m_stem = QStringLiteral("standin-client-%1").arg(QCoreApplication::applicationPid());
    m_record = QDir(m_env->root()).filePath(QStringLiteral("standin-record.txt"));
    qputenv("VORN_STANDIN_RECORD", m_record.toLocal8Bit());
    // The three entries cover the three ways a file can arrive: over an existing file, as a new
    // file in an existing folder, and in nested folders that have to be created.
    m_package = make_zip({{QStringLiteral("app/old.txt"), "replaced"},
                          {QStringLiteral("app/new.txt"), "new"},
                          {QStringLiteral("plugins/extra/plugin.txt"), "plugin"}});
}

void TestDownloadFile::init()
{
    m_install = std::make_unique<QTemporaryDir>();
    // QFile::copy carries the permissions over, so the copy can be started and tree() reports it
    // as "<program>".
    QVERIFY(QFile::copy(QStringLiteral(VORN_STANDIN), m_install->filePath(m_stem)));
    write_file(m_install->filePath(QStringLiteral("app/old.txt")), "old");
    write_file(m_install->filePath(QStringLiteral("keep.txt")), "untouched");
    // The window takes the current folder as the installation, so this has to happen before
    // make_window().
    QVERIFY(QDir::setCurrent(m_install->path()));
    // Without this, the record of an earlier test would pass for a start in this one.
    QFile::remove(m_record);
    // Replies, handlers and request counts set by the previous test would otherwise leak into this
    // one. The default package and signature are served again afterwards, so a test only sets what
    // it wants to differ.
    m_peer->clear_routes();
    m_peer->clear_requests();
    serve(m_package, sign_bytes(m_package, m_key.secret_key));
}

void TestDownloadFile::cleanup()
{
    // Leave the installation before it is deleted, so that the process is not left with a current
    // folder that no longer exists.
    QDir::setCurrent(m_start_dir);
    m_install.reset();
}

void TestDownloadFile::cleanupTestCase()
{
    // The updater reads the settings and never writes them.
    QCOMPARE(read_file(m_env->config_path()), m_settings_file);
    m_shared.clear();
}

UpdateSettings TestDownloadFile::settings() const
{
    UpdateSettings s;
    s.package_url = QUrl(m_peer->base_url() + kRoute);
    s.public_key = m_key.public_key;
    // 1 << 20 is 1048576, the number that appears in the expected messages about packages and
    // unpacked trees that are too large. Changing it means changing those texts and the sizes in
    // the bomb rows.
    s.max_package_bytes = 1 << 20;
    s.stall_ms = 5000;
    s.program_stem = m_stem;
    return s;
}

std::unique_ptr<DownloadFile> TestDownloadFile::make_window(const UpdateSettings &s)
{
    auto window = std::make_unique<DownloadFile>(s);
    // The unique_ptr owns the window, and tests still read its status after it has gone from the
    // screen. If it deleted itself on closing, those reads would touch freed memory and the
    // pointer would delete it twice.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    return window;
}

// Presses the confirm button and waits until the run ends; false means it did not end in time. The
// outcome itself is read from the window afterwards, since a failed run emits the signal too.
bool TestDownloadFile::run(DownloadFile &window, int timeout_ms)
{
    // The spy is connected before the click because a run may end during it. wait() only notices
    // signals that arrive while it waits, so the count is looked at first.
    QSignalSpy ended(&window, &DownloadFile::runEndedSignal);
    window.confirm_button()->click();
    return ended.count() > 0 || ended.wait(timeout_ms);
}

// Sets both routes, so a test that wants a different reply on one of them has to call set_reply()
// after this, not before.
void TestDownloadFile::serve(const QByteArray &package, const QByteArray &signature)
{
    m_peer->set_reply(kRoute, PeerReply::bytes(package));
    m_peer->set_reply(kSigRoute, PeerReply::bytes(signature));
}

void TestDownloadFile::installs_signed_package_and_restarts()
{
    auto window = make_window(settings());
    QVERIFY(window->is_ready());
    QCOMPARE(window->status_text(), QStringLiteral("准备"));
    QCOMPARE(window->current_dir(), m_install->path());
    QCOMPARE(window->update_dir(), QDir(m_env->data_dir()).filePath(QStringLiteral("download")));
    // Leftovers of an earlier run are cleared first.
    write_file(QDir(window->update_dir()).filePath(QStringLiteral("unpacked/stale.txt")), "stale");

    // Started before the run, so the time measured further down covers the run and the restart
    // delay together.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(run(*window));
    QCOMPARE(window->status_text(), QStringLiteral("更新完成，正在重新启动..."));
    QCOMPARE(window->progress(), 100);
    QVERIFY(window->quit_button()->isEnabled());
    const QMap<QString, QByteArray> expected{{QStringLiteral("app"), "<dir>"},
                                             {QStringLiteral("app/old.txt"), "replaced"},
                                             {QStringLiteral("app/new.txt"), "new"},
                                             {QStringLiteral("plugins"), "<dir>"},
                                             {QStringLiteral("plugins/extra"), "<dir>"},
                                             {QStringLiteral("plugins/extra/plugin.txt"), "plugin"},
                                             {QStringLiteral("keep.txt"), "untouched"},
                                             {m_stem, "<program>"}};
    QCOMPARE(installation(), expected);
    QVERIFY(!QFileInfo::exists(QDir(window->update_dir()).filePath(QStringLiteral("updatefile.zip"))));
    QVERIFY(!QFileInfo::exists(QDir(window->update_dir()).filePath(QStringLiteral("unpacked/stale.txt"))));
    // The work folder keeps the unpacked tree of this run, in a folder made for it, and nothing else.
    const QStringList work = QDir(window->update_dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Exactly one entry: the downloaded archive and the stale folder are gone, and only the new
    // folder with its generated suffix remains.
    QCOMPARE(work.size(), 1);
    QVERIFY2(work.first().startsWith(QStringLiteral("unpacked-")), qPrintable(work.first()));
    QCOMPARE(tree(QDir(window->update_dir()).filePath(work.first())),
             (QMap<QString, QByteArray>{{QStringLiteral("app"), "<dir>"},
                                        {QStringLiteral("app/old.txt"), "replaced"},
                                        {QStringLiteral("app/new.txt"), "new"},
                                        {QStringLiteral("plugins"), "<dir>"},
                                        {QStringLiteral("plugins/extra"), "<dir>"},
                                        {QStringLiteral("plugins/extra/plugin.txt"), "plugin"}}));

    // The main program starts about 2 s later, without arguments, in the installation folder.
    QTRY_VERIFY_WITH_TIMEOUT(!record().isEmpty(), 30000);
    // The limit is a little under 2000 ms to leave room for a timer that fires slightly early.
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(record(), QStringLiteral("cwd=%1\nargc=0\n").arg(m_install->path()));
    QCOMPARE(window->status_text(), QStringLiteral("更新完成"));
    QVERIFY(!window->isVisible());
}

void TestDownloadFile::refuses_unsigned_package_data()
{
    QTest::addColumn<int>("case_");
    QTest::addColumn<QString>("cause");
    const QString mismatch = QStringLiteral("原因：签名与更新包不符");
    QTest::newRow("a tampered byte") << 0 << mismatch;
    QTest::newRow("another key") << 1 << mismatch;
    QTest::newRow("no .sig") << 2 << QStringLiteral("原因：签名下载失败，服务器回答 HTTP 404");
    QTest::newRow("a short .sig") << 3 << mismatch;
    QTest::newRow("an empty .sig") << 4 << mismatch;
}

void TestDownloadFile::refuses_unsigned_package()
{
    QFETCH(int, case_);
    QFETCH(QString, cause);
    QByteArray package = m_package;
    // Signed before the switch alters anything, so in case 0 the signature belongs to the
    // untouched package and no longer fits the one that is served.
    QByteArray signature = sign_bytes(package, m_key.secret_key);
    switch (case_) {
    case 0: package[40] = char(package[40] ^ 0x20); break;
    case 1: signature = sign_bytes(package, m_other.secret_key); break;
    case 2: break;
    case 3: signature.chop(8); break;
    case 4: signature.clear(); break;
    }
    serve(package, signature);
    // Has to follow serve(), which has just put a normal reply on this route.
    if (case_ == 2)
        m_peer->set_reply(kSigRoute, PeerReply::bytes("not found", 404));
    const auto before = installation();
    auto window = make_window(settings());
    QVERIFY(run(*window));
    QCOMPARE(window->status_text(), QStringLiteral("更新包签名校验失败\n") + cause);
    QCOMPARE(installation(), before);
    // Deleted, and nothing unpacked.
    QCOMPARE(tree(window->update_dir()), (QMap<QString, QByteArray>{}));
    QTest::qWait(300);
    QVERIFY(record().isEmpty());
}

void TestDownloadFile::refuses_hostile_archive_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<QString>("reason"); // what the status line says under the fixed text
    const auto file = [](const QString &name, const QByteArray &data = "x") { return ZipEntry{name, data}; };
    // Read with backslashes as separators, the name goes one folder down and two up, ending above
    // the target. As in the other rows, a harmless entry comes first, so the test also shows that
    // nothing from a refused archive is installed.
    QTest::newRow("a parent step")
        << QList<ZipEntry>{file(QStringLiteral("app/old.txt"), "replaced"), file(QStringLiteral("a\\..\\..\\escape.txt"), "out")}
        << QStringLiteral("条目 a\\..\\..\\escape.txt：路径指向目标目录之外");
    ZipEntry mismatch = file(QStringLiteral("ok_name.txt"));
    // The central directory holds the harmless name and the local header the escaping one. An
    // unpacker that checks one and writes by the other would be misled.
    mismatch.local_name = "../evil.txt";
    QTest::newRow("local name differs")
        << QList<ZipEntry>{file(QStringLiteral("app/old.txt"), "replaced"), mismatch}
        << QStringLiteral("条目 ok_name.txt：本地文件头中的名称与中央目录中的不同");
    // Sizes declared honestly, far past the bound (1 MiB here): refused before a byte is written.
    QList<ZipEntry> bomb{file(QStringLiteral("app/old.txt"), "replaced")};
    // "replaced" takes 8 bytes and entries 0 to 14 take 15 * 65536 = 983040, together 983048.
    // Entry 15 brings the sum to 1048584, just over 1048576, which is why the message names
    // bomb/15.bin. Without the 8 bytes the sum would equal the bound exactly.
    for (int i = 0; i < 24; ++i)
        bomb.append(file(QStringLiteral("bomb/%1.bin").arg(i), QByteArray(64 * 1024, '\0')));
    QTest::newRow("honest bomb") << bomb << QStringLiteral("解压后的大小超过上限 1048576 字节（条目 bomb/15.bin 起）");
    // 8 MiB of zeros behind a stated size of 1000, so the sum of stated sizes looks harmless and
    // the refusal has to come from the data itself. Only the start of the message is checked, up
    // to the entry's name.
    QTest::newRow("lying bomb")
        << QList<ZipEntry>{file(QStringLiteral("app/old.txt"), "replaced"),
                           {QStringLiteral("lie.bin"), QByteArray(8 << 20, '\0'), ZipEntry::Kind::File, true, 1000}}
        << QStringLiteral("条目 lie.bin：");
    ZipEntry undecodable = file(QString());
    // 0x81 cannot start a character in UTF-8, and in GBK it is the first half of a pair whose
    // second byte is absent here, so neither decoding succeeds.
    undecodable.raw_name = QByteArray("bad\x81");
    QTest::newRow("undecodable name") << QList<ZipEntry>{file(QStringLiteral("app/old.txt"), "replaced"), undecodable}
                                      << QStringLiteral("名称既不是 UTF-8 也不是 GBK 编码");
    // The names differ as bytes but mean the same path once the backslash is read as a separator;
    // otherwise the second entry would silently overwrite the first.
    QTest::newRow("same name twice") << QList<ZipEntry>{file(QStringLiteral("app/old.txt"), "one"), file(QStringLiteral("app\\old.txt"), "two")}
                                     << QStringLiteral("条目 app\\old.txt：名称重复");
}

void TestDownloadFile::refuses_hostile_archive()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(QString, reason);
    const QByteArray package = make_zip(entries);
    // The archive carries a valid signature, so the run gets past the signature check and the
    // refusal comes from unpacking.
    serve(package, sign_bytes(package, m_key.secret_key));
    const auto before = installation();
    auto window = make_window(settings());
    QVERIFY(run(*window));
    QVERIFY2(window->status_text().startsWith(kDamaged + QLatin1Char('\n')), qPrintable(window->status_text()));
    QVERIFY2(window->status_text().contains(reason), qPrintable(window->status_text()));
    QCOMPARE(window->progress(), 60);
    QCOMPARE(installation(), before);
    // Nothing unpacked stays behind, the package included.
    QCOMPARE(work_folder(), (QMap<QString, QByteArray>{}));
    // An entry one step above the work folder would land here. One that escapes only from a folder
    // inside the work folder would stay within it and fail the comparison above.
    QVERIFY(!QFileInfo::exists(QDir(m_env->data_dir()).filePath(QStringLiteral("escape.txt"))));
    QVERIFY(!QFileInfo::exists(QDir(m_env->data_dir()).filePath(QStringLiteral("evil.txt"))));
}

void TestDownloadFile::installs_windows_made_package()
{
    // Made by a Windows zip tool: no Unix mode on any entry (archive attribute 0x20). The
    // main program it brings keeps the installed program's mode and starts again.
    QFile program(QStringLiteral(VORN_STANDIN));
    QVERIFY(program.open(QIODevice::ReadOnly));
    const QByteArray program_bytes = program.readAll();
    const QByteArray package = make_zip({{m_stem, program_bytes, ZipEntry::Kind::File, true, -1, 0},
                                         {QStringLiteral("app\\old.txt"), "replaced", ZipEntry::Kind::File, true, -1, 0},
                                         {QStringLiteral("app\\readme.txt"), "new", ZipEntry::Kind::File, true, -1, 0}});
    serve(package, sign_bytes(package, m_key.secret_key));
    const QFile::Permissions installed = QFileInfo(m_install->filePath(m_stem)).permissions();
    // Makes sure the later comparison of permissions means something: if the installed program
    // were not executable to begin with, keeping its mode would prove nothing.
    QVERIFY(installed & QFile::ExeOwner);
    auto window = make_window(settings());
    QVERIFY(run(*window));
    QCOMPARE(window->status_text(), QStringLiteral("更新完成，正在重新启动..."));
    const QMap<QString, QByteArray> expected{{QStringLiteral("app"), "<dir>"},
                                             {QStringLiteral("app/old.txt"), "replaced"},
                                             {QStringLiteral("app/readme.txt"), "new"},
                                             {QStringLiteral("keep.txt"), "untouched"},
                                             {m_stem, "<program>"}};
    QCOMPARE(installation(), expected);
    // tree() shows programs by name only, so the content of the replaced program is compared
    // separately.
    QCOMPARE(read_file(m_install->filePath(m_stem)), program_bytes);
    QCOMPARE(QFileInfo(m_install->filePath(m_stem)).permissions(), installed);
    // A new file has no installed counterpart to take its mode from, and it must not end up
    // executable.
    QVERIFY(!(QFileInfo(m_install->filePath(QStringLiteral("app/readme.txt"))).permissions() & QFile::ExeOwner));
    QTRY_VERIFY_WITH_TIMEOUT(!record().isEmpty(), 30000);
    QCOMPARE(window->status_text(), QStringLiteral("更新完成"));
}

void TestDownloadFile::installs_names_in_gbk()
{
    // Names as Chinese Windows tools write them: GBK, no UTF-8 flag; "乗" is 81 5C.
    QStringEncoder gbk("GBK");
    ZipEntry first{QString(), "one"};
    // The second byte of "乗", 5C, is the ASCII backslash. If separators were replaced in the raw
    // bytes, the character would be torn apart and a wrong folder created, so the name has to be
    // decoded first.
    first.raw_name = gbk.encode(QStringLiteral("资料\\乗车说明.txt"));
    ZipEntry second{QString(), "two"};
    second.raw_name = gbk.encode(QStringLiteral("数据\\乗.txt"));
    ZipEntry third{QString(), "three"};
    // Many UTF-8 byte sequences can also be read as GBK, so a name without the flag has to be
    // tried as UTF-8 first, or this one could come out garbled.
    third.raw_name = QStringLiteral("资料/日本語.txt").toUtf8(); // UTF-8 without the flag
    const QByteArray package = make_zip({first, second, third});
    serve(package, sign_bytes(package, m_key.secret_key));
    auto window = make_window(settings());
    QVERIFY(run(*window));
    QCOMPARE(window->status_text(), QStringLiteral("更新完成，正在重新启动..."));
    const QMap<QString, QByteArray> expected{{QStringLiteral("app"), "<dir>"},
                                             {QStringLiteral("app/old.txt"), "old"},
                                             {QStringLiteral("资料"), "<dir>"},
                                             {QStringLiteral("资料/乗车说明.txt"), "one"},
                                             {QStringLiteral("资料/日本語.txt"), "three"},
                                             {QStringLiteral("数据"), "<dir>"},
                                             {QStringLiteral("数据/乗.txt"), "two"},
                                             {QStringLiteral("keep.txt"), "untouched"},
                                             {m_stem, "<program>"}};
    QCOMPARE(installation(), expected);
}

void TestDownloadFile::writes_nothing_through_a_link_planted_in_the_work_folder()
{
    // While the package downloads, another process of the user plants links in the emptied
    // work folder, under the name the unpacked tree used to have and under the package's.
    QTemporaryDir outside;
    const QString work = QDir(m_env->data_dir()).filePath(QStringLiteral("download"));
    // The handler runs when the package request arrives, after the work folder has been emptied.
    // Links planted before the run would simply be cleared away and the test would show nothing.
    m_peer->set_handler(kRoute, [this, work, target = outside.path()](const testsupport::PeerRequest &) {
        QFile::link(target, QDir(work).filePath(QStringLiteral("unpacked")));
        // The target of this link does not exist. Writing an "app" folder or file through it would
        // create something in `outside`, which the check below expects to stay empty.
        QFile::link(QDir(target).filePath(QStringLiteral("app")), QDir(work).filePath(QStringLiteral("app")));
        return PeerReply::bytes(m_package);
    });
    auto window = make_window(settings());
    QVERIFY(run(*window));
    QCOMPARE(m_peer->request_count(kRoute), 1);
    QCOMPARE(window->status_text(), QStringLiteral("更新完成，正在重新启动..."));
    QCOMPARE(tree(outside.path()), (QMap<QString, QByteArray>{}));
    QCOMPARE(read_file(m_install->filePath(QStringLiteral("app/old.txt"))), QByteArray("replaced"));
    // The planted links are still there, untouched, and the tree was unpacked beside them.
    QVERIFY(QFileInfo(QDir(work).filePath(QStringLiteral("unpacked"))).isSymLink());
    QCOMPARE(QFileInfo(QDir(work).filePath(QStringLiteral("unpacked"))).symLinkTarget(), outside.path());
}

void TestDownloadFile::network_failure_says_why_data()
{
    QTest::addColumn<int>("case_");
    QTest::addColumn<QString>("cause");
    QTest::newRow("HTTP status") << 0 << QStringLiteral("原因：服务器回答 HTTP 404");
    QTest::newRow("connection closed") << 1 << QStringLiteral("原因：连接被服务器关闭");
    QTest::newRow("connection refused") << 2 << QStringLiteral("原因：服务器拒绝连接");
    QTest::newRow("no data") << 3 << QStringLiteral("原因：0.8 秒内没有收到数据");
    QTest::newRow("larger than the bound") << 4 << QStringLiteral("原因：更新包大于 1048576 字节");
}

void TestDownloadFile::network_failure_says_why()
{
    // The fixed text stays; the line under it says what happened, so a user is not sent to
    // check folder permissions for a network fault.
    QFETCH(int, case_);
    QFETCH(QString, cause);
    UpdateSettings s = settings();
    // Shortened so that the "no data" row ends quickly; the 0.8 seconds in its expected message
    // come from this value.
    s.stall_ms = 800;
    switch (case_) {
    case 0: m_peer->set_reply(kRoute, PeerReply::bytes("not here", 404)); break;
    case 1: m_peer->set_reply(kRoute, PeerReply::drop()); break;
    case 2: {
        // Listening first lets the system choose a free port, which then becomes part of the
        // address.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        s.package_url = QUrl(QStringLiteral("http://127.0.0.1:%1/updaterdist.zip").arg(closed.serverPort()));
        break; // closed again here: nothing listens on the port
    }
    case 3: m_peer->set_reply(kRoute, PeerReply::never_answer()); break;
    case 4: {
        // 2 MiB stored without compression, so the package itself exceeds the 1 MiB bound. Its
        // signature is valid, which leaves the size as the only reason to refuse it.
        const QByteArray big = make_zip({{QStringLiteral("big.bin"), QByteArray(2 << 20, 'b'), ZipEntry::Kind::File, false}});
        serve(big, sign_bytes(big, m_key.secret_key));
        break;
    }
    }
    const auto before = installation();
    auto window = make_window(s);
    QVERIFY(run(*window));
    QCOMPARE(window->status_text(), kNoPackage + QLatin1Char('\n') + cause);
    QCOMPARE(window->progress(), 60);
    QCOMPARE(installation(), before);
    QCOMPARE(work_folder(), (QMap<QString, QByteArray>{}));
    // A run whose package download failed must stop there and not go on to ask for the signature.
    QCOMPARE(m_peer->request_count(kSigRoute), 0);
}

void TestDownloadFile::stalled_download_ends_run_and_installs_nothing_planted()
{
    UpdateSettings s = settings();
    s.stall_ms = 800;
    m_peer->set_reply(kRoute, PeerReply::never_answer());
    const auto before = installation();
    auto window = make_window(s);
    QSignalSpy ended(window.get(), &DownloadFile::runEndedSignal);
    window->confirm_button()->click();
    // Once the request has arrived, the run is past clearing its work folder, so the file planted
    // below is not swept away.
    QVERIFY(m_peer->wait_for_requests(1, kRoute));
    // Meanwhile an older, validly signed package is put where the download is saved.
    const QByteArray older = make_zip({{QStringLiteral("app/old.txt"), "older"}});
    const QString planted = QDir(window->update_dir()).filePath(QStringLiteral("planted.zip"));
    write_file(planted, older);
    const QString saved = QDir(window->update_dir()).filePath(QStringLiteral("updatefile.zip"));
    // QFile::rename does not replace an existing file, so the path is freed first. Writing under
    // another name and then renaming makes the package appear there complete, in one step.
    QFile::remove(saved);
    QVERIFY(QFile::rename(planted, saved));
    // With a matching signature in place, the planted package would pass verification. Only the
    // failed download keeps it from being installed.
    m_peer->set_reply(kSigRoute, PeerReply::bytes(sign_bytes(older, m_key.secret_key)));

    QVERIFY(ended.wait(30000));
    QCOMPARE(window->status_text(), kNoPackage + QStringLiteral("\n原因：0.8 秒内没有收到数据"));
    QCOMPARE(installation(), before);
    QCOMPARE(m_peer->request_count(kSigRoute), 0);
}

void TestDownloadFile::copy_failure_leaves_installation_unchanged()
{
    // The package has a file where the installation has a folder.
    const QByteArray package = make_zip({{QStringLiteral("app/old.txt"), "replaced"},
                                         {QStringLiteral("app/blocked.txt"), "file"},
                                         {QStringLiteral("app/zzz.txt"), "late"},
                                         {QStringLiteral("new/dir/x.txt"), "x"}});
    serve(package, sign_bytes(package, m_key.secret_key));
    write_file(m_install->filePath(QStringLiteral("app/blocked.txt/inside.txt")), "in the way");
    const auto before = installation();
    auto window = make_window(settings());
    QVERIFY(run(*window));
    QVERIFY2(window->status_text().startsWith(QStringLiteral("复制文件失败. Reason: ")), qPrintable(window->status_text()));
    QCOMPARE(window->progress(), 90);
    QVERIFY(window->quit_button()->isEnabled());
    QCOMPARE(installation(), before);
    // Longer than the restart delay of about 2 s, so a restart scheduled by mistake would have
    // left its record by now.
    QTest::qWait(2500);
    QVERIFY(!QFileInfo::exists(m_record));
}

void TestDownloadFile::running_main_program_installs_nothing()
{
    QProcess client;
    client.setProgram(m_install->filePath(m_stem));
    client.setArguments({QStringLiteral("--stay")});
    client.start();
    QVERIFY(client.waitForStarted());
    // waitForStarted() only says that the process was launched; the updater looks at the process
    // list, so wait until the program shows up there.
    QTRY_VERIFY(platform::is_program_running(m_stem));
    const auto before = installation();
    auto window = make_window(settings());
    QVERIFY(run(*window));
    // Stopped before the checks, because a failed check returns from the test at once.
    client.kill();
    client.waitForFinished();
    QCOMPARE(window->status_text(), QStringLiteral("客户端仍在运行，请关闭后再点击确认"));
    // The run gets as far as 90, the same value as a failed copy: the package has been fetched and
    // unpacked, and only the installation is held back.
    QCOMPARE(window->progress(), 90);
    QVERIFY(window->quit_button()->isEnabled());
    QCOMPARE(installation(), before);
    QVERIFY(!QFileInfo::exists(QDir(window->update_dir()).filePath(QStringLiteral("updatefile.zip"))));
}

void TestDownloadFile::same_name_running_elsewhere_does_not_block()
{
    // A program of the same name runs from another folder (another installation, another
    // user's copy): it is not this installation's client, and the update goes on.
    QTemporaryDir elsewhere;
    QVERIFY(QFile::copy(QStringLiteral(VORN_STANDIN), elsewhere.filePath(m_stem)));
    QProcess other;
    other.setProgram(elsewhere.filePath(m_stem));
    other.setArguments({QStringLiteral("--stay")});
    other.start();
    QVERIFY(other.waitForStarted());
    // This lookup goes by name alone and finds the copy in the other folder. The update can
    // therefore only go through if the updater also considers where the program runs from.
    QTRY_VERIFY(platform::is_program_running(m_stem));
    auto window = make_window(settings());
    QVERIFY(run(*window));
    other.kill();
    other.waitForFinished();
    QCOMPARE(window->status_text(), QStringLiteral("更新完成，正在重新启动..."));
    QCOMPARE(read_file(m_install->filePath(QStringLiteral("app/old.txt"))), QByteArray("replaced"));
}

void TestDownloadFile::unwritable_installation_folder()
{
    const auto before = installation();
    auto window = make_window(settings());
    // Without write permission on the folder, entries directly in it cannot be created, renamed or
    // removed. Its sub-folders keep their own modes and stay writable.
    QVERIFY(QFile::setPermissions(m_install->path(), QFile::ReadOwner | QFile::ExeOwner));
    bool finished = false;
    {
        // The block limits the reduced rights to the run itself. The result is kept in a variable
        // and checked only after the folder is writable again, since a failed check would return
        // early and leave a folder that cannot be cleaned up.
        WithoutDacOverride as_user;
        finished = run(*window);
    }
    QFile::setPermissions(m_install->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(finished);
    // Files in writable sub-folders are staged too, but none moves in.
    QVERIFY2(window->status_text().startsWith(QStringLiteral("复制文件失败. Reason: ")), qPrintable(window->status_text()));
    QCOMPARE(installation(), before);
}

void TestDownloadFile::installation_without_main_program()
{
    // A folder without the main program is not accepted as an installation, which guards against
    // unpacking into whatever folder the updater was started from.
    QVERIFY(QFile::remove(m_install->filePath(m_stem)));
    const auto before = installation();
    auto window = make_window(settings());
    QVERIFY(run(*window));
    QCOMPARE(window->status_text(),
             QStringLiteral("复制文件失败. Reason: main program not found in ") + m_install->path());
    QCOMPARE(installation(), before);
}

void TestDownloadFile::second_press_during_run_is_ignored()
{
    // The delay keeps the first run busy while the second click arrives.
    m_peer->set_reply(kRoute, PeerReply::bytes(m_package).with_delay(400));
    auto window = make_window(settings());
    QSignalSpy ended(window.get(), &DownloadFile::runEndedSignal);
    window->confirm_button()->click();
    window->confirm_button()->click();
    QVERIFY(ended.wait(30000));
    QCOMPARE(ended.count(), 1);
    // Pressed again while the restart is pending: still one run, one restart.
    window->confirm_button()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 30000);
    QTest::qWait(300);
    QCOMPARE(m_peer->request_count(kRoute), 1);
    QCOMPARE(record(), QStringLiteral("cwd=%1\nargc=0\n").arg(m_install->path()));
}

void TestDownloadFile::build_demo_package_verifies_under_build_key()
{
    // The demo package the build signs is accepted under the key the build compiles in.
    QFile package(QStringLiteral(VORN_DEMO_PACKAGE));
    QFile signature(QStringLiteral(VORN_DEMO_PACKAGE ".sig"));
    QVERIFY(package.open(QIODevice::ReadOnly));
    QVERIFY(signature.open(QIODevice::ReadOnly));
    serve(package.readAll(), signature.readAll());
    UpdateSettings s = settings();
    // Only the key is taken from the defaults. The address still points to the local peer, so the
    // test does not depend on a real server.
    s.public_key = UpdateSettings::defaults().public_key;
    auto window = make_window(s);
    QVERIFY(run(*window));
    QCOMPARE(window->status_text(), QStringLiteral("更新完成，正在重新启动..."));
    QVERIFY(QFileInfo::exists(m_install->filePath(QStringLiteral("release-notes.txt"))));
}

void TestDownloadFile::screenshots()
{
    // Pictures under the build folder for looking at the window by eye: ready, failed and
    // done, in both themes (the theme comes from the settings file when the window is made).
    const QString dir = QStringLiteral(VORN_UPDATER_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(dir));
    const QByteArray kept = m_settings_file;
    for (const QString &theme : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
        // Always starts from the kept text, not from the result of the previous round, where
        // "Dark" may already have been replaced.
        m_settings_file = QByteArray(kept).replace("\"Dark\"", "\"" + theme.toUtf8() + "\"");
        write_file(m_env->config_path(), m_settings_file);
        const QString name = theme.toLower();
        const auto shoot = [&](DownloadFile &window, const QString &state) {
            QTest::qWait(50);
            QCOMPARE(window.width(), 400); // long texts wrap
            const QImage image = window.grab().toImage();
            QVERIFY(image.save(QStringLiteral("%1/updater_%2_%3.png").arg(dir, state, name)));
            // The window's background is the theme's.
            QCOMPARE(qGray(image.pixel(image.width() - 3, image.height() - 3)) < 100, theme == QStringLiteral("Dark"));
        };
        {
            auto window = make_window(settings());
            QCOMPARE(window->size(), QSize(400, 250));
            QCOMPARE(window->windowTitle(), QStringLiteral("升级程序"));
            shoot(*window, QStringLiteral("ready"));
        }
        {
            m_peer->set_reply(kRoute, PeerReply::bytes("server error", 500));
            auto window = make_window(settings());
            QVERIFY(run(*window));
            shoot(*window, QStringLiteral("failed"));
        }
        {
            serve(m_package, sign_bytes(m_package, m_key.secret_key));
            UpdateSettings s = settings();
            // With the default delay the window would soon restart the program and close. A minute
            // leaves time for the picture, and the window is destroyed at the end of the block.
            s.restart_delay_ms = 60000;
            auto window = make_window(s);
            QVERIFY(run(*window));
            shoot(*window, QStringLiteral("done"));
        }
        {
            // A copy that fails in an installation whose path is 120 characters long: the
            // whole reason is readable in the window, nothing cut at the top or bottom.
            QTemporaryDir base;
            QString long_path = base.path() + QStringLiteral("/安装目录");
            // Adds letters with a slash at every twelfth step, so that no single folder name gets
            // near the file system's length limit while the whole path grows to 120 characters.
            for (int i = 0; long_path.size() < 120; ++i)
                long_path += (i % 12 == 11) ? QStringLiteral("/") : QString(QChar(u'a' + i % 26));
            long_path.truncate(120);
            QCOMPARE(long_path.size(), 120);
            QVERIFY(QDir().mkpath(long_path));
            QVERIFY(QFile::copy(QStringLiteral(VORN_STANDIN), QDir(long_path).filePath(m_stem)));
            write_file(QDir(long_path).filePath(QStringLiteral("app/blocked.txt/inside.txt")), "in the way");
            QVERIFY(QDir::setCurrent(long_path));
            const QByteArray blocked = make_zip({{QStringLiteral("app/blocked.txt"), "file"}});
            serve(blocked, sign_bytes(blocked, m_key.secret_key));
            auto window = make_window(settings());
            QVERIFY(run(*window));
            // Return to the ordinary installation before `base` is deleted at the end of the
            // block, and so that the next round's windows start there.
            QVERIFY(QDir::setCurrent(m_install->path()));
            QVERIFY2(window->status_text().startsWith(QStringLiteral("复制文件失败. Reason: ") + long_path),
                     qPrintable(window->status_text()));
            QLabel *status = nullptr;
            for (QLabel *label : window->findChildren<QLabel *>()) {
                if (label->text().startsWith(QStringLiteral("复制文件失败")))
                    status = label;
            }
            QVERIFY(status != nullptr);
            QTest::qWait(50);
            // Compares the height the wrapped text needs at the label's present width with the
            // height it has; if it needed more, lines would be cut off.
            QVERIFY2(status->heightForWidth(status->width()) <= status->height(),
                     qPrintable(QStringLiteral("needs %1 px, has %2").arg(status->heightForWidth(status->width())).arg(status->height())));
            QVERIFY(status->geometry().bottom() < 250);
            shoot(*window, QStringLiteral("copy_failed_long_path"));
        }
    }
    // Both are put back together, so that cleanupTestCase() compares the file with the text it was
    // first written with.
    m_settings_file = kept;
    write_file(m_env->config_path(), m_settings_file);
}

// Runs the private slots in the order they are declared, with init() and cleanup() around each
// test and each data row. The include below is needed because the Q_OBJECT class is defined in a
// source file rather than a header.
QTEST_MAIN(TestDownloadFile)
#include "tst_download_file.moc"
