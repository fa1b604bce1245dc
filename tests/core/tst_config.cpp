/*
 * Checks how Config loads, corrects, saves and announces settings, using real files. A test
 * usually seeds the JSON with write_file(), loads it through CONFIG_PATH(), then looks at the
 * values by get() and at the stored bytes by read_file() or read_json(). The shared state is
 * m_env, which init() renews and cleanup() drops, because several tests count on starting without
 * a config file. CONFIG_PATH() and m_env->config_path() have to name the same file, or load()
 * would not read the seeded text.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "core/config.h"
#include "settings/shared_scope.h"
#include "settings/theme.h"
#include "support/test_env.h"

using fluent::Theme;

namespace {

// When the open fails, QVERIFY leaves this helper but not its caller: the failure is recorded and
// the calling test runs on. The macro also needs a function that returns void.
void write_file(const QString &path, const QByteArray &text)
{
    // QFile creates a missing file but not its missing parent folders, so these have to exist
    // before the open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A file that cannot be opened gives the same empty array as an empty file, so tests that care
// about absence ask QFile::exists() instead.
QByteArray read_file(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Missing or malformed JSON ends as an empty object. Indexing it gives undefined values whose
// toString() is empty, so a comparison with an expected text simply fails.
QJsonObject read_json(const QString &path)
{
    return QJsonDocument::fromJson(read_file(path)).object();
}

} // namespace

class TestConfig : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. cleanup() has emptied the
    // pointer by then, so two environments do not exist at once.
    void init() { m_env = std::make_unique<testsupport::TestEnv>(); }
    // Runs after the test body has returned, also after a failure, so the Config objects local to
    // a test are gone before the environment is.
    void cleanup() { m_env.reset(); }

    void defaults_without_file()
    {
        Config config;
        config.load(CONFIG_PATH());
        QCOMPARE(config.get(config.downloadFolder).toString(), m_env->data_dir());
        QVERIFY(QFileInfo(m_env->data_dir()).isDir());
        QCOMPARE(config.get(config.dpiScale).toString(), QStringLiteral("Auto"));
        QCOMPARE(config.get(config.micaEnabled).toBool(), isWin11());
        QCOMPARE(config.get(config.enableAcrylicBackground).toBool(), true);
        QCOMPARE(config.get(config.minimizeToTray).toBool(), true);
        QCOMPARE(config.get(config.blurRadius).toDouble(), 15.0);
        QCOMPARE(config.get(config.themeMode).value<Theme>(), Theme::Light);
        QCOMPARE(config.get(config.themeColor).value<QColor>(), QColor(0xfe, 0x72, 0x41));
        QVERIFY(!QFile::exists(m_env->config_path())); // loading never writes
    }

    // set() saves on its own: no save() call follows, yet the file holds the changed value and the
    // defaults of the other settings. The comparison is byte for byte, so it also fixes the
    // indent, the absence of a final newline and the group order, which is not alphabetical and
    // which the sorted keys of a QJsonObject would not give.
    void first_set_writes_whole_file_in_order()
    {
        Config config;
        config.load(CONFIG_PATH());
        config.set(config.minimizeToTray, false);
        // The default radius 15.0 is written as 15, and the colour fe7241 gains its alpha in
        // front, #fffe7241.
        const QByteArray expected = QByteArray(
            "{\n"
            "    \"Material\": {\n"
            "        \"AcrylicBlurRadius\": 15\n"
            "    },\n"
            "    \"Folders\": {\n"
            "        \"Download\": \"") + m_env->data_dir().toUtf8() + "\"\n"
            "    },\n"
            "    \"MainWindow\": {\n"
            "        \"DpiScale\": \"Auto\",\n"
            "        \"EnableAcrylicBackground\": true,\n"
            "        \"MicaEnabled\": " + (isWin11() ? "true" : "false") + ",\n"
            "        \"MinimizeToTray\": false\n"
            "    },\n"
            "    \"QFluentWidgets\": {\n"
            "        \"ThemeColor\": \"#fffe7241\",\n"
            "        \"ThemeMode\": \"Light\"\n"
            "    }\n"
            "}";
        QCOMPARE(read_file(m_env->config_path()), expected);
    }

    void round_trip_keeps_values_and_non_ascii()
    {
        const QString folder = m_env->root() + QStringLiteral("/数据");
        const QByteArray text = QByteArray(
            "{\"Material\": {\"AcrylicBlurRadius\": 22},"
            " \"Folders\": {\"Download\": \"") + folder.toUtf8() + "\"},"
            " \"MainWindow\": {\"DpiScale\": 1.25, \"EnableAcrylicBackground\": false,"
            "  \"MicaEnabled\": true, \"MinimizeToTray\": false},"
            " \"QFluentWidgets\": {\"ThemeColor\": \"#ff123456\", \"ThemeMode\": \"Dark\"},"
            " \"Unknown\": {\"X\": 1}}";
        write_file(m_env->config_path(), text);
        Config config;
        config.load(CONFIG_PATH());
        QCOMPARE(config.get(config.dpiScale).toDouble(), 1.25);
        QCOMPARE(config.get(config.themeMode).value<Theme>(), Theme::Dark);
        QCOMPARE(config.theme(), Theme::Dark);
        QVERIFY(config.save());
        const QByteArray saved = read_file(m_env->config_path());
        QVERIFY(saved.contains("\"Download\": \"" + folder.toUtf8() + "\"")); // non-ASCII kept as is
        QVERIFY(saved.contains("\"DpiScale\": 1.25"));
        QVERIFY(saved.contains("\"ThemeColor\": \"#ff123456\""));
        QVERIFY(!saved.contains("Unknown")); // members that match no setting are dropped

        // A fresh Config reads what the first one wrote and saves it again. Equal bytes show that
        // number format, colour text and member order do not drift from one cycle to the next.
        Config again;
        again.load(CONFIG_PATH());
        QVERIFY(again.save());
        QCOMPARE(read_file(m_env->config_path()), saved);
    }

    // Correction differs by setting. A radius out of range goes to the nearest limit (55 to 40, -5
    // to 0), while text there gives the default 15. An unusable DpiScale gives 1, not its default
    // Auto. When the group itself cannot be read, the default Auto stays.
    void invalid_values_are_corrected_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("DpiScale 3 reads as 1") << QByteArray("{\"MainWindow\": {\"DpiScale\": 3}}")
                                               << "dpiScale" << QVariant(1);
        QTest::newRow("DpiScale text reads as 1") << QByteArray("{\"MainWindow\": {\"DpiScale\": \"1.25\"}}")
                                                  << "dpiScale" << QVariant(1);
        QTest::newRow("blur 55 reads as 40") << QByteArray("{\"Material\": {\"AcrylicBlurRadius\": 55}}")
                                             << "blurRadius" << QVariant(40);
        QTest::newRow("blur -5 reads as 0") << QByteArray("{\"Material\": {\"AcrylicBlurRadius\": -5}}")
                                            << "blurRadius" << QVariant(0);
        QTest::newRow("blur text reads as default") << QByteArray("{\"Material\": {\"AcrylicBlurRadius\": \"x\"}}")
                                                    << "blurRadius" << QVariant(15);
        // True is expected on each platform, although the default of this setting follows
        // isWin11(), so a non-boolean is not simply replaced by the default.
        QTest::newRow("mica yes reads as true") << QByteArray("{\"MainWindow\": {\"MicaEnabled\": \"yes\"}}")
                                                << "micaEnabled" << QVariant(true);
        QTest::newRow("tray 0 reads as true") << QByteArray("{\"MainWindow\": {\"MinimizeToTray\": 0}}")
                                              << "minimizeToTray" << QVariant(true);
        QTest::newRow("unknown theme reads as Light") << QByteArray("{\"QFluentWidgets\": {\"ThemeMode\": \"Blue\"}}")
                                                      << "themeMode" << QVariant::fromValue(Theme::Light);
        QTest::newRow("bad colour reads as default") << QByteArray("{\"QFluentWidgets\": {\"ThemeColor\": \"#zz\"}}")
                                                     << "themeColor" << QVariant(QColor(0xfe, 0x72, 0x41));
        // The text breaks off after the 2, so the document as a whole fails to parse and the 2 is
        // not used.
        QTest::newRow("not JSON: defaults") << QByteArray("{\"MainWindow\": {\"DpiScale\": 2")
                                            << "dpiScale" << QVariant(QStringLiteral("Auto"));
        QTest::newRow("group not an object") << QByteArray("{\"MainWindow\": [1, 2]}")
                                             << "dpiScale" << QVariant(QStringLiteral("Auto"));
    }

    void invalid_values_are_corrected()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, member);
        QFETCH(QVariant, expected);
        write_file(m_env->config_path(), text);
        Config config;
        config.load(CONFIG_PATH());
        // A data row is built before the test's Config exists, so it carries only a member name.
        // This table turns the name into the address of the item inside the local config. A name
        // used in a new row needs an entry here: value() gives null for an unknown name, and the
        // result is dereferenced below.
        const QHash<QString, fluent::ConfigItem *> items{
            {QStringLiteral("dpiScale"), &config.dpiScale},
            {QStringLiteral("blurRadius"), &config.blurRadius},
            {QStringLiteral("micaEnabled"), &config.micaEnabled},
            {QStringLiteral("minimizeToTray"), &config.minimizeToTray},
            {QStringLiteral("themeMode"), &config.themeMode},
            {QStringLiteral("themeColor"), &config.themeColor},
        };
        QVERIFY(fluent::same_value(config.get(*items.value(member)), expected));
    }

    void download_folder_is_created_and_stored_with_slashes()
    {
        // The folder does not exist yet and its path has a step back: a/b/../c becomes a/c. The
        // cleaned path is what load() creates, get() returns and save() stores.
        const QString folder = m_env->root() + QStringLiteral("/a/b/../c/new data");
        write_file(m_env->config_path(),
                   QByteArray("{\"Folders\": {\"Download\": \"") + folder.toUtf8() + "\"}}");
        Config config;
        config.load(CONFIG_PATH());
        const QString expected = m_env->root() + QStringLiteral("/a/c/new data");
        QVERIFY(QFileInfo(expected).isDir());
        QVERIFY(QFileInfo(m_env->data_dir()).isDir()); // the default folder is made too
        QCOMPARE(config.get(config.downloadFolder).toString(), expected);
        QVERIFY(config.save());
        QCOMPARE(read_json(m_env->config_path())[QStringLiteral("Folders")][QStringLiteral("Download")].toString(),
                 expected);
    }

    void set_same_value_does_nothing()
    {
        Config config;
        config.load(CONFIG_PATH());
        // The spy starts after load(), so it counts only what set() emits. The value true is
        // already in force as the default, which makes the call a no-op without signal or file.
        QSignalSpy changed(&config.minimizeToTray, &fluent::ConfigItem::valueChanged);
        config.set(config.minimizeToTray, true);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!QFile::exists(m_env->config_path()));
    }

    void restart_signal_after_file_written()
    {
        Config config;
        config.load(CONFIG_PATH());
        QByteArray seen_in_file;
        // The lambda runs inside set(), at the moment of the signal, and keeps what the file holds
        // then. A program restarted on this signal would read its settings from the file, so
        // emitting before the save would be too early.
        connect(&config, &Config::appRestartSig, this,
                [&] { seen_in_file = read_file(m_env->config_path()); });
        QSignalSpy colour(&config, &Config::themeColorChanged);
        config.set(config.dpiScale, 1.5);
        QVERIFY(seen_in_file.contains("\"DpiScale\": 1.5"));
        QCOMPARE(colour.count(), 0);

        // Created only now, so that the restart signal caused by dpiScale is not counted.
        QSignalSpy restart(&config, &Config::appRestartSig);
        config.set(config.themeColor, QColor(QStringLiteral("#123456")));
        QCOMPARE(colour.count(), 1);
        QCOMPARE(restart.count(), 0);
    }

    void applied_theme_never_overwrites_auto()
    {
        write_file(m_env->config_path(), "{\"QFluentWidgets\": {\"ThemeMode\": \"Auto\"}}");
        Config config;
        config.load(CONFIG_PATH());
        // Declared after config, so it is destroyed first, while the object it was given still
        // exists.
        SharedScope shared;
        shared.install(config);
        QCOMPARE(&cfg(), &config); // one object behind both accessors
        QCOMPARE(&fluent::qconfig(), static_cast<fluent::QConfig *>(&config));
        QCOMPARE(config.get(config.themeMode).value<Theme>(), Theme::Auto);
        QVERIFY(config.theme() != Theme::Auto);

        fluent::setTheme(Theme::Dark); // what a window does with init_theme's answer
        QCOMPARE(fluent::theme(), Theme::Dark);
        QCOMPARE(config.get(config.themeMode).value<Theme>(), Theme::Auto);

        // Saving one setting writes the whole file, so an applied Dark that had slipped into
        // themeMode would show up here.
        config.set(config.minimizeToTray, false); // a later save of any setting
        QCOMPARE(read_json(m_env->config_path())[QStringLiteral("QFluentWidgets")][QStringLiteral("ThemeMode")].toString(),
                 QStringLiteral("Auto"));

        fluent::setTheme(Theme::Dark, true); // an explicit choice is stored
        QCOMPARE(read_json(m_env->config_path())[QStringLiteral("QFluentWidgets")][QStringLiteral("ThemeMode")].toString(),
                 QStringLiteral("Dark"));
    }

    void save_replaces_file_atomically()
    {
        Config config;
        config.load(CONFIG_PATH());
        config.set(config.minimizeToTray, false);
        const QByteArray before = read_file(m_env->config_path());

        // A reader that holds the old file keeps seeing it whole: the new text goes to a
        // new file that replaces the old one, never into the old file in place.
        QFile old(m_env->config_path());
        // The handle is opened before the second save and read after it, so an in-place rewrite
        // would show the new radius in old.readAll().
        QVERIFY(old.open(QIODevice::ReadOnly));
        config.set(config.blurRadius, 30);
        QCOMPARE(old.readAll(), before);
        QVERIFY(read_file(m_env->config_path()).contains("\"AcrylicBlurRadius\": 30"));
        // Any temporary file used for the replacement must be gone once set() returns.
        const QStringList leftovers = QDir(QFileInfo(m_env->config_path()).absolutePath()).entryList(QDir::Files);
        QCOMPARE(leftovers, QStringList{QStringLiteral("system.json")});
    }

    // init_theme() hands back the stored text as it stands: Blue stays Blue here, whereas Config
    // corrects it to Light. A readable file without the group gives neither value, but a missing
    // file, broken JSON or a group that is not an object gives the system theme and the colour
    // #fe7241.
    void init_theme_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("has_file");
        QTest::addColumn<QVariant>("mode");  // invalid: no value; "system": the system theme
        QTest::addColumn<QVariant>("color");
        const QVariant none;
        const QVariant system(QStringLiteral("system"));
        QTest::newRow("stored Dark") << QByteArray("{\"QFluentWidgets\": {\"ThemeMode\": \"Dark\", \"ThemeColor\": \"#ff123456\"}}")
                                     << true << QVariant(QStringLiteral("Dark")) << QVariant(QStringLiteral("#ff123456"));
        QTest::newRow("Auto follows system") << QByteArray("{\"QFluentWidgets\": {\"ThemeMode\": \"Auto\", \"ThemeColor\": \"#ff123456\"}}")
                                             << true << system << QVariant(QStringLiteral("#ff123456"));
        QTest::newRow("other text unchanged") << QByteArray("{\"QFluentWidgets\": {\"ThemeMode\": \"Blue\"}}")
                                              << true << QVariant(QStringLiteral("Blue")) << none;
        QTest::newRow("group missing") << QByteArray("{\"MainWindow\": {}}") << true << none << none;
        QTest::newRow("no file") << QByteArray() << false << system << QVariant(QStringLiteral("#fe7241"));
        QTest::newRow("not JSON") << QByteArray("{oops") << true << system << QVariant(QStringLiteral("#fe7241"));
        QTest::newRow("group not object") << QByteArray("{\"QFluentWidgets\": 3}") << true << system
                                          << QVariant(QStringLiteral("#fe7241"));
    }

    void init_theme()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, has_file);
        QFETCH(QVariant, mode);
        QFETCH(QVariant, color);
        if (has_file)
            write_file(m_env->config_path(), text);
        // The :: is needed because the test slot has the same name and hides the free function.
        const ThemeSetting got = ::init_theme();
        // Without a GUI application the system says nothing about its theme.
        if (mode.toString() == QStringLiteral("system"))
            QVERIFY(!got.mode.has_value());
        else
            QCOMPARE(got.mode.has_value() ? QVariant(*got.mode) : QVariant(), mode);
        QCOMPARE(got.color.has_value() ? QVariant(*got.color) : QVariant(), color);
    }

    // Build 22000 is the first of Windows 11, so it marks the lower limit; 0 stands for a system
    // that is not Windows.
    void windows_11_test_data()
    {
        QTest::addColumn<int>("build");
        QTest::addColumn<bool>("win11");
        QTest::newRow("22000") << 22000 << true;
        QTest::newRow("22631") << 22631 << true;
        QTest::newRow("19045") << 19045 << false;
        QTest::newRow("not Windows") << 0 << false;
    }

    void windows_11_test()
    {
        QFETCH(int, build);
        QFETCH(bool, win11);
        QCOMPARE(is_win11_build(build), win11);
    }

    // For the three addresses only the scheme and the end are compared, so the host may change
    // without breaking the test. The two local paths must follow the base path of the environment.
    void addresses_keep_scheme_port_and_path()
    {
        QVERIFY(WEB_URL().startsWith(QStringLiteral("https://")) && WEB_URL().endsWith(QStringLiteral("/api/")));
        QVERIFY(DATA_URL().startsWith(QStringLiteral("http://")) && DATA_URL().endsWith(QStringLiteral(":9091/")));
        QVERIFY(WS_URL().startsWith(QStringLiteral("ws://")) && WS_URL().endsWith(QStringLiteral(":9091/ws")));
        QCOMPARE(CONFIG_PATH(), m_env->base_path() + QStringLiteral("/config/system.json"));
        QCOMPARE(ICON_URL(), m_env->base_path() + QStringLiteral("/assets/images/logo.png"));
    }

private:
    std::unique_ptr<testsupport::TestEnv> m_env;
};

// Runs with a QCoreApplication, so no display is needed. The init_theme() test relies on this: it
// expects no answer about the system theme.
QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
