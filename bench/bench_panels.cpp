// Watchlist panel figures, with real widgets (offscreen when there is no display):
//   watchlist_reload_500_ms     reload_select for a 500-row watchlist: the frame built, the
//                               model reset and the columns fitted, as on every watchlist
//                               change; the view repaints once
//   search_show_10000_rows_ms   a search result of 10,000 instruments, from the parsed reply
//                               to the table shown with its columns fitted (table built, new
//                               model installed, columns fitted, one repaint)

#include <memory>

#include <QApplication>
#include <QTemporaryDir>

#include "backend/request_launcher.h"
#include "core/resources.h"
#include "fluent/table_view.h"
#include "figure.h"
#include "gui.h"
#include "panels/page_search.h"
#include "panels/page_select.h"
#include "panels/select_interface.h"
#include "settings/qconfig.h"
#include "settings/shared_scope.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "store/user_info.h"
#include "support/data_peer.h"

namespace {

// Everything both benchmarks work on, built once before any timing starts. A member declared later
// may use the ones above it: qx is given user and store, and symbol and selects are given store.
// Keep that order when adding a member, because members are destroyed in reverse.
struct Env
{
    QTemporaryDir dir;
    fluent::QConfig config;
    testsupport::DataPeer data;
    UserInfo user;
    std::unique_ptr<DBMain> store;
    std::unique_ptr<RequestLauncher> qx;
    std::unique_ptr<ChartSymbolManager> symbol;
    std::unique_ptr<SelectSymbolManager> selects;
    std::unique_ptr<SelectInterface> panel;
    // Input made once in the constructor, so that making it is not part of either figure.
    QList<WatchlistRow> rows_500;
    QVariant reply_10000;
    SharedScope shared; // last: taken down before the objects above

    Env()
    {
        register_resources();
        shared.install(config);
        store = std::make_unique<DBMain>(dir.path());
        store->init_db(QStringLiteral("bench"));
        user.set_username(QStringLiteral("bench"));
        BackendSettings settings;
        settings.data_url = data.base_url();
        qx = std::make_unique<RequestLauncher>(settings, RequestServices{user, *store}, dir.path());
        // The store is installed together with a function that calls stop_db; the other installs
        // here pass only the object.
        shared.install(*store, [](DBMain &d) { d.stop_db(); });
        shared.install(user);
        shared.install(*qx);
        symbol = std::make_unique<ChartSymbolManager>(*store);
        shared.install(*symbol);
        selects = std::make_unique<SelectSymbolManager>(*store);
        shared.install(*selects);
        // The panel is given no arguments, so it is made only after the shared objects have been
        // installed.
        panel = std::make_unique<SelectInterface>();
        panel->resize(420, 760);
        // Qt ignores repaint() on a hidden widget, so the panel has to be visible for the
        // benchmarks to measure any painting.
        panel->show();

        const QStringList markets{QStringLiteral("stock"), QStringLiteral("future"), QStringLiteral("foreign"),
                                  QStringLiteral("index")};
        // Row i carries i + 1, the code 600000 + i and one of the four markets in turn: i = 5
        // gives 6, "600005" and "future" (5 % 4 = 1).
        for (int i = 0; i < 500; ++i)
            rows_500.append({i + 1, QStringLiteral("bench"), QStringLiteral("%1").arg(600000 + i),
                             QStringLiteral("样本证券%1").arg(i), markets.at(i % 4), QStringLiteral("SSE")});

        DataFrame found({QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("市场"), QStringLiteral("交易所")});
        for (int i = 0; i < 10000; ++i)
            found.append_row({QStringLiteral("%1").arg(300000 + i), QStringLiteral("样本银行%1").arg(i),
                              markets.at(i % 4), QStringLiteral("SZSE")});
        // The reply is put in place before the request below asks for it.
        data.set_reply(QStringLiteral("search"),
                       testsupport::PeerReply::bytes(testsupport::DataPeer::records_json(found), 200,
                                                     QByteArrayLiteral("application/json")));
        // Fetched once, here, so the round trip stays outside the search figure and each iteration
        // builds its table from the same value.
        reply_10000 = qx->request(QStringLiteral("get_search_data"), {QStringLiteral("银行")});
    }
    ~Env()
    {
        // Member order alone would take shared down before the panel. Resetting the panel first
        // lets its widgets go while the shared objects are still installed; clear() then runs
        // while the objects themselves still exist.
        panel.reset();
        shared.clear();
    }
};

// A registered benchmark function receives only its State, so the environment reaches it through
// this pointer. It is set in main for the duration of the run and does not own the Env.
Env *g_env = nullptr;

void watchlist_reload_500(benchmark::State &state)
{
    PageSelect *page = g_env->panel->page_select();
    for (auto _ : state) {
        page->reload_select(g_env->rows_500);
        // repaint() paints before it returns. update() would only queue the painting, and no event
        // loop runs inside this loop to carry it out.
        page->tableView()->viewport()->repaint();
    }
    // Checked after the loop so that the check costs no measured time; a wrong row count marks the
    // run as failed.
    if (page->tableView()->model()->rowCount() != 500)
        state.SkipWithError("the table does not show 500 rows");
}
// The unit affects only the library's own output; main takes seconds from the reporter and
// converts them itself.
BENCHMARK(watchlist_reload_500)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void search_show_10000_rows(benchmark::State &state)
{
    // Switched to before timing, so the page change is not counted and the table's viewport is on
    // screen for repaint().
    g_env->panel->show_page_search();
    PageSearch *page = g_env->panel->page_search();
    for (auto _ : state) {
        // Both steps run in each iteration: build_table makes the table from the reply, and
        // install_model then puts the new model in the view.
        page->build_table(g_env->reply_10000);
        page->install_model();
        page->tableView()->viewport()->repaint();
    }
    if (page->tableView()->model()->rowCount() != 10000)
        state.SkipWithError("the table does not show 10,000 rows");
}
BENCHMARK(search_show_10000_rows)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform plugin when it is constructed.
    bench::offscreen_without_display();
    QApplication app(argc, argv);
    // Declared after app because it creates widgets; it is therefore also destroyed before app.
    Env env;
    g_env = &env;
    bench::FigureReporter &reporter = bench::run_all(argc, argv);
    // The reporter is asked by the name of the benchmark function, so renaming one means changing
    // the string here too. The factor turns seconds into milliseconds: 0.012 s becomes 12 ms.
    bench::figure("watchlist_reload_500_ms", reporter.seconds("watchlist_reload_500") * 1e3, "ms");
    bench::figure("search_show_10000_rows_ms", reporter.seconds("search_show_10000_rows") * 1e3, "ms");
    g_env = nullptr;
    return 0;
}
