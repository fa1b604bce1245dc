#include <QApplication>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include "app/startup.h"
#include "login/login_window.h"
#include "core/config.h"
#include "feed/ws_main.h"
#include "store/db_main.h"
#include "store/user_info.h"
#include "support/test_env.h"

using Step = Startup::Step;

// What start-up left behind before the application object existed.
struct BeforeApplication
{
    bool prepared = false;
    QString error;
    QByteArray scaling_env;
    QByteArray factor_env;
    Qt::HighDpiScaleFactorRoundingPolicy policy{};
    QString data_dir;
};

class TestStartup : public QObject
{
    Q_OBJECT
public:
    TestStartup(Startup &startup, const BeforeApplication &before, const testsupport::TestEnv &env)
        : m_startup(startup)
        , m_before(before)
        , m_env(env)
    {
    }

private slots:
    void shared_objects_come_first_in_fixed_order()
    {
        QVERIFY2(m_before.prepared, qPrintable(m_before.error));
        const QList<Step> expected{Step::Config, Step::Logging, Step::Store, Step::UserRecord,
                                   Step::RequestService, Step::Feed, Step::Resources, Step::WebEngine,
                                   Step::Scale, Step::HighDpiPixmaps, Step::Application,
                                   Step::NativeSiblings, Step::LoginWindow};
        QCOMPARE(m_startup.trace(), expected);
    }

    void shared_objects_exist_and_feed_is_idle()
    {
        QVERIFY(!WS().is_running());
        QVERIFY(USER_INFO().token().isEmpty());
        // The store opened in the background; an early read waits for it, so the database
        // file and its tables are there once this returns.
        QVERIFY(!DB().query_save_user().has_value());
        QVERIFY(QFile::exists(m_env.data_dir() + QStringLiteral("/config/data.db")));
    }

    void data_folder_and_day_log_exist()
    {
        QCOMPARE(m_before.data_dir, m_env.data_dir());
        const QString log = m_env.data_dir() + QStringLiteral("/logs/info_")
            + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
        QVERIFY(QFile::exists(log));
        QVERIFY(!QFile::exists(m_env.config_path())); // start-up never writes the settings file
    }

    void auto_scale_touches_no_environment()
    {
        QVERIFY(m_before.scaling_env.isNull());
        QVERIFY(m_before.factor_env.isNull());
        QCOMPARE(m_before.policy, Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_DontCreateNativeWidgetSiblings));
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    }

    void resources_and_first_window()
    {
        QVERIFY(QFile::exists(QStringLiteral(":/tamk/icons/Study_black.svg")));
        // The login window is the one window shown (a drop-down's hidden popup is a
        // top-level widget too).
        QWidgetList windows = QApplication::topLevelWidgets();
        windows.removeIf([](const QWidget *w) { return !w->isVisible(); });
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows.first()->windowTitle(), QStringLiteral("岚枢律动行情系统"));
        QVERIFY(qobject_cast<LoginWindow *>(windows.first()) != nullptr);
    }

    void scale_setting_environment_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<QByteArray>("factor");
        QTest::newRow("1.25") << QVariant(1.25) << QByteArray("1.25");
        QTest::newRow("2 has no decimal point") << QVariant(2) << QByteArray("2");
        QTest::newRow("1 read back as a double") << QVariant(1.0) << QByteArray("1");
        QTest::newRow("1.75") << QVariant(1.75) << QByteArray("1.75");
    }

    void scale_setting_environment()
    {
        QFETCH(QVariant, setting);
        QFETCH(QByteArray, factor);
        apply_scale_setting(setting);
        QCOMPARE(qgetenv("QT_ENABLE_HIGHDPI_SCALING"), QByteArray("0"));
        QCOMPARE(qgetenv("QT_SCALE_FACTOR"), factor);
        qunsetenv("QT_ENABLE_HIGHDPI_SCALING");
        qunsetenv("QT_SCALE_FACTOR");
    }

    void failed_log_set_up_ends_with_status_1()
    {
        // The real program, with a file where its "logs" folder belongs.
        QTemporaryDir home;
        QDir().mkpath(home.path() + QStringLiteral("/Documents/vorn"));
        QFile blocker(home.path() + QStringLiteral("/Documents/vorn/logs"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VORN_BIN_DIR "/vornTrader"), {});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(program.readAllStandardError().contains("log"));
    }

private:
    Startup &m_startup;
    const BeforeApplication &m_before;
    const testsupport::TestEnv &m_env;
};

int main(int argc, char *argv[])
{
    testsupport::TestEnv env;
    qunsetenv("QT_ENABLE_HIGHDPI_SCALING");
    qunsetenv("QT_SCALE_FACTOR");

    Startup startup;
    BeforeApplication before;
    before.prepared = startup.prepare(&before.error);
    before.scaling_env = qgetenv("QT_ENABLE_HIGHDPI_SCALING");
    before.factor_env = qgetenv("QT_SCALE_FACTOR");
    before.policy = QGuiApplication::highDpiScaleFactorRoundingPolicy();
    if (before.prepared)
        before.data_dir = cfg().get(cfg().downloadFolder).toString();

    startup.create_application(argc, argv);
    startup.show_first_window();
    TestStartup test(startup, before, env);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
