// How long the client takes from process start until its login window is mapped on the X
// server, watched from outside the process: this program listens for map events on the
// root window of $DISPLAY, starts vornTrader on a warm data folder with a stored user
// (the window fills its fields from it) and takes the time of the first top-level window
// mapped. One warm-up run, then the median of the runs.

#include <algorithm>
#include <cstdio>
#include <vector>

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "figure.h"
#include "store/db_main.h"

namespace {

constexpr int kRuns = 7;
constexpr int kLimitMs = 20000;

// The first window mapped directly under the root window after `clock` started, in ms;
// -1 when none came in time.
double wait_for_map(xcb_connection_t *connection, const QElapsedTimer &clock)
{
    while (clock.elapsed() < kLimitMs) {
        xcb_generic_event_t *event = xcb_poll_for_event(connection);
        if (event == nullptr) {
            if (xcb_connection_has_error(connection))
                return -1;
            QThread::usleep(200);
            continue;
        }
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY
            && !reinterpret_cast<xcb_map_notify_event_t *>(event)->override_redirect;
        std::free(event);
        if (mapped)
            return double(clock.nsecsElapsed()) / 1e6;
    }
    return -1;
}

// The data folder as a returning user leaves it: the store with a remembered user.
bool warm_data_folder(const QString &home)
{
    const QString data = home + QStringLiteral("/Documents/vorn");
    if (!QDir().mkpath(data))
        return false;
    DBMain db(data);
    const QVariantList row{QVariant(),
                           QStringLiteral("13800000000"),
                           QStringLiteral("demo123456"),
                           QStringLiteral("演示用户"),
                           QStringLiteral("普通角色"),
                           QString(),
                           QStringLiteral("13800000000"),
                           QString(),
                           QString(),
                           QStringLiteral("0"),
                           QStringLiteral("1"),
                           QStringLiteral("体验中心"),
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
    const bool ok = db.insert_user({row});
    db.stop_db();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString program = QStringLiteral(VORN_BIN_DIR "/vornTrader");
    QTemporaryDir home;
    if (!home.isValid() || !warm_data_folder(home.path())) {
        std::fprintf(stderr, "bench_login: cannot prepare the data folder\n");
        return 1;
    }

    int screen_number = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bench_login: no X server (run under xvfb-run)\n");
        return 1;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    std::vector<double> times;
    for (int run = 0; run <= kRuns; ++run) {
        // Events of the previous run's windows are not this run's.
        while (xcb_generic_event_t *stale = xcb_poll_for_event(connection))
            std::free(stale);
        QProcess client;
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        client.start(program, {});
        const double ms = wait_for_map(connection, clock);
        client.terminate();
        if (!client.waitForFinished(5000)) {
            client.kill();
            client.waitForFinished(5000);
        }
        if (ms < 0) {
            std::fprintf(stderr, "bench_login: no window was mapped within %d ms\n", kLimitMs);
            return 1;
        }
        std::printf("run %d: %.1f ms%s\n", run, ms, run == 0 ? " (warm-up)" : "");
        if (run > 0)
            times.push_back(ms);
    }
    xcb_disconnect(connection);
    std::sort(times.begin(), times.end());
    bench::figure("start_to_login_window_ms", times[times.size() / 2], "ms");
    return 0;
}
