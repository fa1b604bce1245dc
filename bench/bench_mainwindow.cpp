// Memory of the whole client after a login on the demo service: the main window with the
// chart drawn and the stock board shown for 60 s, then again after 10 more minutes of demo
// ticks with the chart and the board shown in turn. The demo service runs as a separate
// process on ports the system chooses; PSS is summed over this process and its children
// (the web engine's), the demo service left out; each sum is the median of 5 samples 10 s
// apart. VORN_BENCH_MINUTES shortens the 10 minutes for a quick look.
//
//   figure app_pss_after_login_mb <MB> MB
//   figure app_pss_growth_10min_mb <MB> MB

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "backend/request_launcher.h"
#include "core/config.h"
#include "core/resources.h"
#include "core/signal_bus.h"
#include "feed/ws_main.h"
#include "fluent/splash_screen.h"
#include "mainwindow/main_window.h"
#include "settings/shared_scope.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "store/user_info.h"
#include "support/test_env.h"

using namespace std::chrono_literals;

namespace {

qint64 pss_kb(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpression pss(QStringLiteral("^Pss:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    const auto match = pss.match(QString::fromLatin1(file.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

qint64 parent_of(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    const int close = stat.lastIndexOf(')');
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
}

// PSS of this process and its descendants, in MB, leaving out `excluded` and its own.
double tree_pss_mb(qint64 excluded)
{
    const qint64 self = QCoreApplication::applicationPid();
    QList<qint64> tree{self};
    bool grew = true;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    while (grew) {
        grew = false;
        for (const QString &entry : entries) {
            bool ok = false;
            const qint64 pid = entry.toLongLong(&ok);
            if (!ok || pid == excluded || tree.contains(pid))
                continue;
            if (tree.contains(parent_of(pid))) {
                tree.append(pid);
                grew = true;
            }
        }
    }
    qint64 total = 0;
    for (const qint64 pid : tree)
        total += pss_kb(pid);
    return double(total) / 1024.0;
}

double median_of_samples(qint64 excluded)
{
    QList<double> samples;
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            QTest::qWait(10000);
        samples.append(tree_pss_mb(excluded));
    }
    std::sort(samples.begin(), samples.end());
    return samples.at(2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    register_resources();
    testsupport::TestEnv env;

    QProcess demo;
    demo.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../../bin/demo-service"),
               {QStringLiteral("--admin-port"), QStringLiteral("0"), QStringLiteral("--data-port"), QStringLiteral("0")});
    QString admin_url;
    QString data_url;
    QString feed_url;
    QDeadlineTimer deadline(20000);
    while ((admin_url.isEmpty() || feed_url.isEmpty()) && !deadline.hasExpired()) {
        demo.waitForReadyRead(200);
        while (demo.canReadLine()) {
            const QString line = QString::fromUtf8(demo.readLine()).trimmed();
            if (line.startsWith(QLatin1String("admin ")))
                admin_url = line.mid(6);
            else if (line.startsWith(QLatin1String("data ")))
                data_url = line.mid(5);
            else if (line.startsWith(QLatin1String("feed ")))
                feed_url = line.mid(5);
        }
    }
    if (admin_url.isEmpty() || data_url.isEmpty() || feed_url.isEmpty()) {
        std::fprintf(stderr, "the demo service did not start\n");
        return 1;
    }

    double first = 0;
    double growth = 0;
    {
        SharedScope shared;
        auto &config = shared.install(std::make_unique<Config>());
        config.load(CONFIG_PATH());
        auto &db = shared.install(std::make_unique<DBMain>(env.data_dir()), [](DBMain &d) { d.stop_db(); });
        auto &user = shared.install(std::make_unique<UserInfo>());
        BackendSettings settings;
        settings.web_url = admin_url;
        settings.data_url = data_url;
        settings.ca_path = testsupport::TestEnv::ca_cert();
        auto &qx = shared.install(std::make_unique<RequestLauncher>(settings, RequestServices{user, db}, env.data_dir()),
                                  [](RequestLauncher &r) { r.stop(); });
        auto &ws = shared.install(std::make_unique<WSMain>(feed_url), [](WSMain &w) {
            w.stop();
            w.wait(2000);
        });
        // The login worker's requests, in its order.
        const QString name = QStringLiteral("13800000000");
        db.init_db(name);
        qx.request(QStringLiteral("init"), {name, QStringLiteral("demo123456")});
        qx.request(QStringLiteral("login"));
        qx.request(QStringLiteral("fetch_all_codes"));
        qx.request(QStringLiteral("user_info"));
        ws.init_ws(name);
        shared.install(std::make_unique<ChartSymbolManager>(db));
        shared.install(std::make_unique<TableSymbolManager>());
        shared.install(std::make_unique<SelectSymbolManager>(db));
        shared.install(std::make_unique<SignalBus>());

        {
            MainWindow window(name);
            if (!QTest::qWaitFor([&] { return !window.splashScreen->isVisible(); }, 60000))
                std::fprintf(stderr, "the splash did not close within 60 s\n");
            window.show_chart();
            QTest::qWait(5000);
            window.show_table(QStringLiteral("股票"));
            QTest::qWait(60000);
            first = median_of_samples(demo.processId());

            bool ok = false;
            const int minutes = qEnvironmentVariableIntValue("VORN_BENCH_MINUTES", &ok);
            QElapsedTimer clock;
            clock.start();
            bool chart = true;
            while (clock.elapsed() < qint64(ok ? minutes : 10) * 60000) {
                if (chart)
                    window.show_chart();
                else
                    window.show_table(QStringLiteral("股票"));
                chart = !chart;
                QTest::qWait(30000);
            }
            window.show_table(QStringLiteral("股票"));
            QTest::qWait(5000);
            growth = median_of_samples(demo.processId()) - first;
        }
    }
    demo.terminate();
    demo.waitForFinished(5000);
    std::printf("figure app_pss_after_login_mb %.1f MB\n", first);
    std::printf("figure app_pss_growth_10min_mb %.1f MB\n", growth);
    return 0;
}
