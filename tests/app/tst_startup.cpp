#include <algorithm>
#include <functional>

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include "app/startup.h"
#include "backend/request_launcher.h"
#include "login/login_window.h"
#include "core/config.h"
#include "core/logger.h"
#include "feed/ws_main.h"
#include "store/db_main.h"
#include "store/user_info.h"
#include "support/test_env.h"

using Step = Startup::Step;

namespace {

// What each step leaves behind, in the order of the steps. Step 10 leaves nothing (Qt 6
// always uses high-DPI pixmaps), and the resource bundle of step 7 is registered already
// when the program loads (its initialiser is linked in with register_resources): neither
// has an entry.
struct Effect
{
    Step step;
    const char *what;
    std::function<bool()> done;
};

const QList<Effect> &effects()
{
    static const QList<Effect> list{
        {Step::Config, "settings installed", [] { return shared::installed<fluent::QConfig>(); }},
        {Step::Logging, "day's log open", [] { return !logger::file_path().isEmpty(); }},
        {Step::Store, "store installed", [] { return shared::installed<DBMain>(); }},
        {Step::UserRecord, "user record installed", [] { return shared::installed<UserInfo>(); }},
        {Step::RequestService, "request service installed", [] { return shared::installed<RequestLauncher>(); }},
        {Step::Feed, "feed installed", [] { return shared::installed<WSMain>(); }},
        {Step::WebEngine, "OpenGL contexts shared", [] { return QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts); }},
        // "Auto": no environment, and fractional factors kept (main() set another policy first).
        {Step::Scale, "scale policy applied",
         [] {
             return QGuiApplication::highDpiScaleFactorRoundingPolicy() == Qt::HighDpiScaleFactorRoundingPolicy::PassThrough;
         }},
        {Step::Application, "application object", [] { return QCoreApplication::instance() != nullptr; }},
        {Step::NativeSiblings, "no native siblings",
         [] { return QCoreApplication::testAttribute(Qt::AA_DontCreateNativeWidgetSiblings); }},
        {Step::LoginWindow, "first window shown",
         [] {
             if (QCoreApplication::instance() == nullptr)
                 return false;
             // A drop-down's hidden popup is a top-level widget too.
             QWidgetList windows = QApplication::topLevelWidgets();
             windows.removeIf([](const QWidget *w) { return !w->isVisible(); });
             return windows.size() == 1;
         }},
    };
    return list;
}

// Which effects are there, in the order of effects().
QList<bool> effects_now()
{
    QList<bool> now;
    for (const Effect &effect : effects())
        now.append(effect.done());
    return now;
}

} // namespace

// What start-up left behind before the application object existed.
struct BeforeApplication
{
    bool prepared = false;
    // What was there at the end of each step.
    QList<std::pair<Step, QList<bool>>> after_step;
    QString error;
    QByteArray scaling_env;
    QByteArray factor_env;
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
    // At the end of each step its own work and that of every earlier step is there, and
    // nothing of a later step's.
    void steps_leave_their_work_in_order()
    {
        QVERIFY2(m_before.prepared, qPrintable(m_before.error));
        QList<Step> seen;
        for (const auto &[step, present] : m_before.after_step) {
            const auto at = std::find_if(effects().cbegin(), effects().cend(),
                                         [step = step](const Effect &e) { return e.step == step; });
            if (at == effects().cend())
                continue; // a step with nothing to show
            seen.append(step);
            const qsizetype k = at - effects().cbegin();
            for (qsizetype j = 0; j < effects().size(); ++j) {
                QVERIFY2(present.at(j) == (j <= k), qPrintable(QStringLiteral("after \"%1\": \"%2\" is %3")
                                                                    .arg(QLatin1String(at->what),
                                                                         QLatin1String(effects().at(j).what),
                                                                         present.at(j) ? u"there" : u"missing")));
            }
        }
        QCOMPARE(seen.size(), effects().size());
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
    // Not Qt's default, so the scale step's policy shows.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    startup.set_step_observer([&before](Step step) { before.after_step.append({step, effects_now()}); });
    before.prepared = startup.prepare(&before.error);
    before.scaling_env = qgetenv("QT_ENABLE_HIGHDPI_SCALING");
    before.factor_env = qgetenv("QT_SCALE_FACTOR");
    if (before.prepared)
        before.data_dir = cfg().get(cfg().downloadFolder).toString();

    startup.create_application(argc, argv);
    startup.show_first_window();
    TestStartup test(startup, before, env);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
