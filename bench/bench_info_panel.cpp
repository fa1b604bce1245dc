// Symbol info panel figures, with the real panel shown (offscreen when there is no display):
//   info_tick_p99_us        99th percentile of one new tick through the panel's
//                           set_real_data (quote card and trade list updated, the list
//                           scrolled to its end), over 10,000 ticks; no events are
//                           processed between ticks, so painting is not counted
//   info_tick_repeat_us     mean cost of a tick equal to the last one shown
//   info_chart_switch_ms    change_chart_signal with a 500-row watchlist that does not hold
//                           the instrument: card, list and composer reset, membership walk

#include <algorithm>
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>

#include "backend/request_launcher.h"
#include "core/config.h"
#include "core/resources.h"
#include "core/signal_bus.h"
#include "feed/ws_main.h"
#include "board/base_pandas_model.h"
#include "figure.h"
#include "gui.h"
#include "fluent/table_view.h"
#include "panels/info_interface.h"
#include "panels/page_symbol.h"
#include "panels/real_table.h"
#include "panels/symbol_table.h"
#include "settings/shared_scope.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "store/user_info.h"
#include "support/admin_peer.h"
#include "support/test_env.h"

namespace {

struct Env
{
    testsupport::TestEnv env;
    testsupport::AdminPeer admin;
    Config config;
    UserInfo user;
    std::unique_ptr<DBMain> store;
    std::unique_ptr<RequestLauncher> qx;
    std::unique_ptr<ChartSymbolManager> symbol;
    std::unique_ptr<SelectSymbolManager> selects;
    std::unique_ptr<SignalBus> bus;
    std::unique_ptr<WSMain> ws;
    std::unique_ptr<QWidget> view;
    InfoInterface *panel = nullptr;
    SharedScope shared; // last: taken down before the objects above

    Env()
    {
        register_resources();
        shared.install(config);
        admin.answer_as_service();
        user.set_username(QStringLiteral("bench"));
        user.set_token(QStringLiteral("peer-token"));
        user.set_current_user(testsupport::AdminPeer::sample_user());
        store = std::make_unique<DBMain>(env.data_dir());
        store->init_db(QStringLiteral("bench"));
        shared.install(*store, [](DBMain &d) { d.stop_db(); });
        BackendSettings settings;
        settings.web_url = admin.base_url();
        settings.data_url = admin.origin() + QLatin1Char('/');
        settings.ca_path = testsupport::TestEnv::ca_cert();
        qx = std::make_unique<RequestLauncher>(settings, RequestServices{user, *store}, env.data_dir());
        shared.install(user);
        shared.install(*qx);
        symbol = std::make_unique<ChartSymbolManager>(*store);
        shared.install(*symbol);
        bus = std::make_unique<SignalBus>();
        shared.install(*bus);
        ws = std::make_unique<WSMain>(QStringLiteral("ws://127.0.0.1:1/ws")); // idle: the ticks are handed in
        shared.install(*ws);

        QList<QVariantList> rows;
        for (int i = 0; i < 500; ++i)
            rows.append({QVariant(), QStringLiteral("bench"), QStringLiteral("%1").arg(600000 + i),
                         QStringLiteral("样本证券%1").arg(i), QStringLiteral("stock"), QStringLiteral("SSE")});
        store->insert_select(rows);
        selects = std::make_unique<SelectSymbolManager>(*store);
        shared.install(*selects);

        view = std::make_unique<QWidget>();
        view->resize(400, 800);
        panel = new InfoInterface(view.get());
        panel->resize(view->size());
        view->show();
        symbol->set_chart_symbol(QStringLiteral("GOLD_"), QStringLiteral("GOLD_"), QStringLiteral("D1"),
                                 QStringLiteral("foreign"));
        QApplication::processEvents();
    }
    ~Env()
    {
        view.reset();
        shared.clear();
    }

    static TickQuote tick(int i)
    {
        return TickQuote{QJsonValue(2000.0 + i * 0.01 + 0.5), QJsonValue(2000.0 + i * 0.01), QJsonValue(2000.25),
                         QJsonValue(QStringLiteral("GOLD_")), QString::number(1700000000 + i), 0};
    }
};

Env *g_env = nullptr;

void info_tick_repeat(benchmark::State &state)
{
    const TickQuote same = Env::tick(-1);
    g_env->panel->set_real_data(same);
    for (auto _ : state)
        g_env->panel->set_real_data(same);
}
BENCHMARK(info_tick_repeat)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void info_chart_switch(benchmark::State &state)
{
    const ChartSelection selection = *SYMBOL().symbol();
    for (auto _ : state)
        g_env->panel->change_chart_signal(selection);
}
BENCHMARK(info_chart_switch)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Each tick timed alone, for the percentile.
double tick_p99_us(int count)
{
    std::vector<qint64> ns;
    ns.reserve(count);
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        const TickQuote t = Env::tick(i);
        timer.start();
        g_env->panel->set_real_data(t);
        ns.push_back(timer.nsecsElapsed());
    }
    // The ticks must have reached the card and the list.
    const QAbstractItemModel *list = g_env->panel->page_symbol()->real_widget()->tableView()->model();
    const QAbstractItemModel *card = g_env->panel->page_symbol()->symbol_widget()->tableView()->model();
    if (list->rowCount() != 21 || card->index(0, 1).data().toString() != cell_text(Env::tick(count - 1).bid.toDouble()))
        std::fprintf(stderr, "info_tick: the ticks were not shown (%d rows)\n", list->rowCount());
    std::sort(ns.begin(), ns.end());
    return double(ns.at(std::size_t(count * 99 / 100))) / 1e3;
}

} // namespace

int main(int argc, char **argv)
{
    bench::offscreen_without_display();
    QApplication app(argc, argv);
    Env env;
    g_env = &env;
    bench::FigureReporter &reporter = bench::run_all(argc, argv);
    const double p99 = tick_p99_us(10000);
    bench::figure("info_tick_p99_us", p99, "us");
    bench::figure("info_tick_repeat_us", reporter.seconds("info_tick_repeat") * 1e6, "us");
    bench::figure("info_chart_switch_ms", reporter.seconds("info_chart_switch") * 1e3, "ms");
    g_env = nullptr;
    return 0;
}
