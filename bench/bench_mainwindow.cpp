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
#include <map>
#include <vector>

#include <malloc.h>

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
#include "platform/platform.h"
#include "settings/shared_scope.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "store/user_info.h"
#include "support/test_env.h"

using namespace std::chrono_literals;

namespace {

// The anonymous, file and shared parts of a process's PSS, in kB.
struct ProcessPss {
    qint64 pss = 0;
    qint64 anon = 0;
    qint64 file = 0;
    qint64 shmem = 0;
};

ProcessPss pss_of(qint64 pid)
{
    ProcessPss out;
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QString text = QString::fromLatin1(file.readAll());
    const auto field = [&text](const char *name) {
        const QRegularExpression re(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(name)),
                                    QRegularExpression::MultilineOption);
        const auto match = re.match(text);
        return match.hasMatch() ? match.captured(1).toLongLong() : 0;
    };
    out.pss = field("Pss");
    out.anon = field("Pss_Anon");
    out.file = field("Pss_File");
    out.shmem = field("Pss_Shmem");
    return out;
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

// The web engine's --type of a process (renderer, zygote, utility...), or the program's
// name when it has none.
QString type_of(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> args = file.readAll().split('\0');
    for (const QByteArray &arg : args)
        if (arg.startsWith("--type="))
            return QString::fromLatin1(arg.mid(7));
    return args.isEmpty() ? QString() : QString::fromLocal8Bit(args.first()).section(QLatin1Char('/'), -1);
}

// What a process of the tree is, with its pid: "browser" for this one, else its type. A
// renderer is forked by the zygote and keeps the zygote's command line.
QString label_of(qint64 pid, qint64 self)
{
    if (pid == self)
        return QStringLiteral("browser");
    QString type = type_of(pid);
    if (type == QLatin1String("zygote") && type_of(parent_of(pid)) == QLatin1String("zygote"))
        type = QStringLiteral("renderer");
    return QStringLiteral("%1[%2]").arg(type).arg(pid);
}

// This process and its descendants, leaving out `excluded` and its own.
QList<qint64> process_tree(qint64 excluded)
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
    return tree;
}

// One sample: the PSS of every process of the tree, by label, in kB.
using TreeSample = std::map<QString, ProcessPss>;

TreeSample sample_tree(qint64 excluded)
{
    const qint64 self = QCoreApplication::applicationPid();
    TreeSample sample;
    for (const qint64 pid : process_tree(excluded))
        sample[label_of(pid, self)] = pss_of(pid);
    return sample;
}

double total_mb(const TreeSample &sample)
{
    qint64 total = 0;
    for (const auto &entry : sample)
        total += entry.second.pss;
    return double(total) / 1024.0;
}

// The sample whose total is the median of 5 taken 10 s apart.
TreeSample median_sample(qint64 excluded)
{
    std::vector<TreeSample> samples;
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            QTest::qWait(10000);
        samples.push_back(sample_tree(excluded));
    }
    std::sort(samples.begin(), samples.end(),
              [](const TreeSample &a, const TreeSample &b) { return total_mb(a) < total_mb(b); });
    return samples.at(2);
}

double mb(qint64 kb)
{
    return double(kb) / 1024.0;
}

// glibc's heap of this process: bytes in its arenas, in use, free and in mmapped blocks.
void print_heap(const char *when)
{
    const struct mallinfo2 info = mallinfo2();
    std::fprintf(stderr, "heap %s: arenas %.1f MB, in use %.1f MB, free %.1f MB (top releasable %.1f MB), mmapped %.1f MB\n",
                 when, double(info.arena) / 1048576.0, double(info.uordblks) / 1048576.0,
                 double(info.fordblks) / 1048576.0, double(info.keepcost) / 1048576.0, double(info.hblkhd) / 1048576.0);
}

// The per-process breakdown of both samples and what each process grew by, on stderr.
void print_breakdown(const TreeSample &first, const TreeSample &last)
{
    std::fprintf(stderr, "%-28s %10s %10s %10s   (growth: anon file shmem)\n", "process", "first MB", "last MB",
                 "growth MB");
    std::map<QString, std::pair<ProcessPss, ProcessPss>> rows;
    for (const auto &entry : first)
        rows[entry.first].first = entry.second;
    for (const auto &entry : last)
        rows[entry.first].second = entry.second;
    for (const auto &[label, pair] : rows) {
        const ProcessPss &a = pair.first;
        const ProcessPss &b = pair.second;
        std::fprintf(stderr, "%-28s %10.1f %10.1f %10.1f   (%.1f %.1f %.1f)\n", qPrintable(label), mb(a.pss), mb(b.pss),
                     mb(b.pss - a.pss), mb(b.anon - a.anon), mb(b.file - a.file), mb(b.shmem - a.shmem));
    }
    // File pages are shared with every other program that maps the same libraries (another
    // web engine client, say), so their part moves with what else runs on the machine; the
    // anonymous part is this tree's own.
    ProcessPss grown;
    for (const auto &[label, pair] : rows) {
        grown.anon += pair.second.anon - pair.first.anon;
        grown.file += pair.second.file - pair.first.file;
        grown.shmem += pair.second.shmem - pair.first.shmem;
    }
    std::fprintf(stderr, "%-28s %10.1f %10.1f %10.1f   (%.1f %.1f %.1f)\n", "total", total_mb(first), total_mb(last),
                 total_mb(last) - total_mb(first), mb(grown.anon), mb(grown.file), mb(grown.shmem));
}

} // namespace

int main(int argc, char **argv)
{
    // As the program's start-up does, before any thread: the heap arena limit that this
    // process and the web engine's processes run with.
    platform::limit_heap_arenas();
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

    TreeSample first;
    TreeSample last;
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
            first = median_sample(demo.processId());
            print_heap("after login");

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
            last = median_sample(demo.processId());
            print_heap("at the end");
        }
    }
    demo.terminate();
    demo.waitForFinished(5000);
    print_breakdown(first, last);
    std::printf("figure app_pss_after_login_mb %.1f MB\n", total_mb(first));
    std::printf("figure app_pss_growth_10min_mb %.1f MB\n", total_mb(last) - total_mb(first));
    return 0;
}
