// screen_harness: shows one screen of the client by name, against the demo service run in
// this process (administration service, market-data server and feed on 127.0.0.1, ports
// chosen by the system unless given), for looking at a screen by hand or taking a picture.
//
//   screen_harness --list
//   screen_harness <screen> [--dark] [--screenshot FILE] [--arg key=value]... [--seed N]
//                  [--admin-port P] [--data-port P]
//
// Before the screen is made the harness sets up what the start-up (and, for most screens,
// a login on the demo account) would have: the settings in memory, the store in a temporary
// data folder, the user record, the request service and the feed pointed at the demo
// service. With --screenshot the window is saved once the screen is ready and the program
// ends. A screen adds itself with one file under screens/ (see screen_registry.h).
//
// WebEngine refuses to run as root with its sandbox on: run it with
// QTWEBENGINE_DISABLE_SANDBOX=1 in that case; without a display, under xvfb-run.

#include <cstdio>
#include <memory>

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include "backend/request_launcher.h"
#include "core/config.h"
#include "core/resources.h"
#include "core/signal_bus.h"
#include "demo-service/admin_service.h"
#include "demo-service/case_library.h"
#include "demo-service/data_service.h"
#include "demo-service/market_model.h"
#include "feed/ws_main.h"
#include "screen_registry.h"
#include "settings/shared_scope.h"
#include "settings/theme.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "store/user_info.h"
#include "support/test_env.h"

namespace {

int fail(const QString &text)
{
    std::fprintf(stderr, "screen_harness: %s\n", qPrintable(text));
    return 2;
}

void list_screens()
{
    for (const harness::Screen &s : harness::screens())
        std::printf("%-12s %s\n", qPrintable(s.name), qPrintable(s.summary));
}

} // namespace

int main(int argc, char **argv)
{
    // The list needs no display.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--list") == 0) {
            list_screens();
            return 0;
        }
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows one screen on the in-process demo service."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("screen"), QStringLiteral("The screen's name (see --list)."));
    const QCommandLineOption list_opt(QStringLiteral("list"), QStringLiteral("List the screens."));
    const QCommandLineOption dark_opt(QStringLiteral("dark"), QStringLiteral("Dark theme."));
    const QCommandLineOption shot_opt(QStringLiteral("screenshot"), QStringLiteral("Save a picture and quit."),
                                      QStringLiteral("file"));
    const QCommandLineOption arg_opt(QStringLiteral("arg"), QStringLiteral("A key=value for the screen."),
                                     QStringLiteral("key=value"));
    const QCommandLineOption seed_opt(QStringLiteral("seed"), QStringLiteral("Seed of the demo market."),
                                      QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption admin_opt(QStringLiteral("admin-port"), QStringLiteral("Port of the demo administration service."),
                                       QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption data_opt(QStringLiteral("data-port"), QStringLiteral("Port of the demo data server and feed."),
                                      QStringLiteral("port"), QStringLiteral("0"));
    parser.addOptions({list_opt, dark_opt, shot_opt, arg_opt, seed_opt, admin_opt, data_opt});
    parser.process(app);

    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("name one screen (see --list)"));
    const harness::Screen *screen = harness::find_screen(parser.positionalArguments().first());
    if (screen == nullptr)
        return fail(QStringLiteral("no screen named %1 (see --list)").arg(parser.positionalArguments().first()));

    // A temporary home and data folder; the style sheets and images come from the build.
    testsupport::TestEnv env;
    set_base_path(QStringLiteral(VORN_BIN_DIR "/app"));
    register_resources();

    // The demo service, in this process.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    demo::MarketModel model(parser.value(seed_opt).toULongLong(), now);
    demo::AdminOptions options;
    options.port = quint16(parser.value(admin_opt).toUInt());
    options.cert_path = testsupport::TestEnv::server_cert();
    options.key_path = testsupport::TestEnv::server_key();
    options.user = {QStringLiteral("13800000000"), QStringLiteral("演示用户"), QStringLiteral("普通角色"),
                    QStringLiteral("体验中心")};
    demo::AdminService admin(options, demo::make_case_library(model, now, options.user));
    demo::DataService data(model, quint16(parser.value(data_opt).toUInt()));
    if (!admin.is_listening() || !data.is_listening())
        return fail(QStringLiteral("the demo service cannot listen (port in use?)"));

    harness::World world;
    world.admin_url = admin.base_url();
    world.data_url = data.base_url();
    world.feed_url = data.feed_url();
    world.data_dir = env.data_dir();
    world.username = options.username;
    world.password = options.password;
    for (const QString &pair : parser.values(arg_opt)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return fail(QStringLiteral("--arg takes key=value, not %1").arg(pair));
        world.args.insert(pair.left(eq), pair.mid(eq + 1));
    }
    world.first_instrument = [&model](const QString &market) -> std::pair<QString, QString> {
        const auto &list = model.instruments(market);
        if (list.empty())
            return {};
        return {list.front()->code, list.front()->name};
    };

    // The start-up's objects, then (for most screens) the login's; taken down in reverse.
    SharedScope shared;
    Config &config = shared.install(std::make_unique<Config>());
    DBMain &db = shared.install(std::make_unique<DBMain>(config.get(config.downloadFolder).toString()),
                                [](DBMain &d) { d.stop_db(); });
    UserInfo &user = shared.install(std::make_unique<UserInfo>());
    BackendSettings backend = BackendSettings::from_build();
    backend.web_url = world.admin_url;
    backend.data_url = world.data_url;
    backend.ca_path = testsupport::TestEnv::ca_cert();
    RequestLauncher &qx =
        shared.install(std::make_unique<RequestLauncher>(backend, RequestServices{user, db},
                                                         config.get(config.downloadFolder).toString()),
                       [](RequestLauncher &r) { r.stop(); });
    WSMain &ws = shared.install(std::make_unique<WSMain>(world.feed_url), [](WSMain &w) {
        w.stop();
        w.wait(2000);
    });
    if (screen->stage == harness::Stage::LoggedIn) {
        qx.request(QStringLiteral("init"), {world.username, world.password});
        const QString login = qx.request(QStringLiteral("login")).toString();
        if (user.token().isEmpty())
            return fail(QStringLiteral("login on the demo service failed: %1").arg(login));
        qx.request(QStringLiteral("user_info"));
        db.init_db(world.username);
        ws.init_ws(world.username);
        shared.install(std::make_unique<ChartSymbolManager>(db));
        shared.install(std::make_unique<TableSymbolManager>());
        shared.install(std::make_unique<SelectSymbolManager>(db));
        shared.install(std::make_unique<SignalBus>());
    }

    std::unique_ptr<QWidget> widget = screen->make(world);
    if (!widget)
        return fail(QStringLiteral("the screen %1 made no window").arg(screen->name));
    // After the screen is made: a window applies the theme from the settings file as it
    // is built.
    if (parser.isSet(dark_opt))
        fluent::setTheme(fluent::Theme::Dark);
    widget->show();

    if (parser.isSet(shot_opt)) {
        const QString file = parser.value(shot_opt);
        QWidget *w = widget.get();
        auto ready = [w, file] {
            if (!w->grab().save(file))
                std::fprintf(stderr, "screen_harness: cannot save %s\n", qPrintable(file));
            QCoreApplication::quit();
        };
        if (screen->when_ready)
            screen->when_ready(*widget, ready);
        else
            QTimer::singleShot(500, w, ready);
    }
    const int result = QApplication::exec();
    widget.reset();
    return result;
}
