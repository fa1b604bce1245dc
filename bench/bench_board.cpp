// Quote board figures, on a real SQLite file and a real window (under Xvfb):
//   board_exchange_click_6000_ms     a click on an exchange of 6,000 rows (of 20,000) until
//                                    the board is rebuilt; against a plain prepared sqlite3
//                                    read of the same codes and names (board_rebuild_vs_raw_read)
//   board_paint_viewport_ms          one full repaint of the board's viewport at 1280x800;
//                                    against a plain QTableView with Qt's default delegate
//                                    over the same model (board_paint_vs_plain_view)
//   board_merge_200_into_6000_us     a formatted 200-row batch merged into the 6,000-row
//                                    board with its view, notifications included; against
//                                    the same DataFrame::update without model or view
//                                    (board_merge_vs_dataframe_update)
//   board_cycle_200ms_busy_ms        GUI-thread busy time per 200 ms while a loopback feed
//                                    sends a 40-row update every 50 ms through WSMain
//   board_sort_6000_ms               a click on "涨幅" (per-cent, empty and "__" cells)
// Each figure is the median of its runs.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include <sqlite3.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QTableView>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "board/base_pandas_model.h"
#include "board/table_bar.h"
#include "board/table_class.h"
#include "board/table_window.h"
#include "core/format_helpers.h"
#include "feed/ws_main.h"
#include "figure.h"
#include "gui.h"
#include "fluent/table_view.h"
#include "settings/qconfig.h"
#include "settings/shared_scope.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "support/feed_peer.h"

namespace {

using bench::Clock;
using bench::median;
using bench::ms_since;

QString code_of(int i)
{
    return QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
}

// A formatted quote row of the price layout for board row i.
QJsonObject quote(int i, std::mt19937 &random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double price = 2.0 + 300.0 * unit(random);
    const double change = (unit(random) - 0.5) * 0.2 * price;
    QJsonObject row;
    row.insert(QStringLiteral("代码"), code_of(i));
    row.insert(QStringLiteral("涨跌"), std::round(change * 100) / 100);
    row.insert(QStringLiteral("涨幅"), QStringLiteral("%1%").arg(100.0 * change / price, 0, 'f', 2));
    row.insert(QStringLiteral("当前价"), std::round(price * 100) / 100);
    row.insert(QStringLiteral("买价"), std::round(price * 99) / 100);
    row.insert(QStringLiteral("卖价"), std::round(price * 101) / 100);
    row.insert(QStringLiteral("最高价"), std::round(price * 102) / 100);
    row.insert(QStringLiteral("最低价"), std::round(price * 98) / 100);
    row.insert(QStringLiteral("昨收"), std::round((price - change) * 100) / 100);
    row.insert(QStringLiteral("报价时间"), QStringLiteral("2024-05-06 10:00:%1").arg(i % 60, 2, 10, QLatin1Char('0')));
    return row;
}

// The same rows as a formatted frame, as set_table_data builds it.
DataFrame batch_frame(const QJsonArray &rows)
{
    QStringList columns = HEAD_TABLE().value(QStringLiteral("stock"));
    columns.removeFirst(); // 自选
    columns.removeAll(QStringLiteral("品种"));
    DataFrame frame = DataFrame::from_records(rows, columns);
    format_big_num(frame);
    return frame;
}

// The feed peer on a thread of its own, sending a 40-row update of the rows in view every
// 50 ms, so only the client's work lands on the GUI thread.
class PeerThread final : public QThread
{
public:
    void run() override
    {
        testsupport::FeedPeer peer;
        m_url = peer.url().toString();
        m_ready.release();
        std::mt19937 random(5);
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QJsonArray rows;
            for (int i = 0; i < 40; ++i)
                rows.append(quote(i, random));
            peer.send_update(QStringLiteral("symbols_list:stock"), rows);
        });
        timer.start(50);
        exec();
    }

    QString url()
    {
        m_ready.acquire();
        return m_url;
    }

private:
    QString m_url;
    QSemaphore m_ready;
};

// The board's shared objects on a temporary store with a 20,000-row stock list: 6,000 on
// "SZSE", 14,000 on "SSE".
struct World
{
    explicit World(const QString &feed_url)
        : db(dir.path())
        , symbol(db)
        , selects(db)
        , ws(feed_url)
    {
        db.init_db(QStringLiteral("bench"));
        shared.install(settings);
        shared.install(db, [](DBMain &d) { d.stop_db(); });
        shared.install(symbol);
        shared.install(table_symbol);
        shared.install(selects);
        shared.install(ws, [](WSMain &w) {
            w.stop();
            w.wait(2000);
        });
        QList<QVariantList> rows;
        for (int i = 0; i < 20000; ++i)
            rows.append({code_of(i), QStringLiteral("品种%1").arg(i), i < 6000 ? QStringLiteral("SZSE") : QStringLiteral("SSE")});
        db.df_to_sql(DataFrame({QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("交易所")}, rows),
                     QStringLiteral("stock_codes"));
        host.resize(1280, 800);
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        board = new TableWindow(&host);
        layout->addWidget(board);
        host.show();
        QApplication::processEvents();
    }

    ~World()
    {
        delete board;
        shared.clear();
    }

    QTemporaryDir dir;
    fluent::QConfig settings;
    DBMain db;
    ChartSymbolManager symbol;
    TableSymbolManager table_symbol;
    SelectSymbolManager selects;
    WSMain ws; // connected only for the feed cycle
    QWidget host;
    TableWindow *board = nullptr;
    SharedScope shared;
};

QAbstractButton *bar_button(TableWindow *board, const QString &text)
{
    for (QAbstractButton *b : board->tableBar()->buttonGroup()->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

// A plain prepared read of the codes and names of one exchange; milliseconds.
double raw_read_ms(sqlite3 *db)
{
    const auto start = Clock::now();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT 代码, 品种 FROM stock_codes WHERE 交易所 = ?", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, "SZSE", -1, SQLITE_STATIC);
    std::vector<std::pair<std::string, std::string>> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        rows.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                          reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
    sqlite3_finalize(stmt);
    const double ms = ms_since(start);
    if (rows.size() != 6000)
        std::fprintf(stderr, "raw read: %zu rows\n", rows.size());
    return ms;
}

void exchange_click(World &w)
{
    w.table_symbol.set_table_symbol(QStringLiteral("stock"));
    const QString path = w.dir.path() + QStringLiteral("/config/data.db");
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Board and baseline in turn, so a busy machine weighs on both alike.
    std::vector<double> clicks;
    std::vector<double> raw;
    for (int i = 0; i < 30; ++i) {
        bar_button(w.board, QStringLiteral("沪A"))->click();
        // What an idle event loop does between two clicks: paint, lay out, delete the
        // buttons the last rebuild replaced.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        raw.push_back(raw_read_ms(db));
        QAbstractButton *szse = bar_button(w.board, QStringLiteral("深A"));
        const auto start = Clock::now();
        szse->click();
        clicks.push_back(ms_since(start));
        QApplication::processEvents();
    }
    sqlite3_close(db);
    const double click = median(clicks);
    bench::figure("board_exchange_click_6000_ms", click, "ms");
    bench::figure("board_rebuild_vs_raw_read", click / std::max(median(raw), 1e-9), "ratio");
}

// Quotes for every row of the board (the 6,000 "SZSE" rows).
void fill_quotes(TableWindow *board)
{
    std::mt19937 random(7);
    QJsonArray rows;
    for (int i = 0; i < 6000; ++i)
        rows.append(quote(i, random));
    board->set_table_data(rows);
}

double repaint_ms(QWidget *viewport)
{
    const auto start = Clock::now();
    viewport->repaint();
    return ms_since(start);
}

void paint(World &w)
{
    w.table_symbol.set_table_symbol(QStringLiteral("stock"), QStringLiteral("SZSE"));
    fill_quotes(w.board);
    QApplication::processEvents();

    QTableView plain;
    plain.setModel(w.board->model());
    plain.verticalHeader()->hide();
    plain.resize(w.board->tableView()->size());
    for (int c = 0; c < w.board->model()->columnCount(); ++c)
        plain.setColumnWidth(c, w.board->tableView()->columnWidth(c));
    plain.show();
    QApplication::processEvents();
    // In turn, so a busy machine weighs on both alike.
    std::vector<double> board_ms;
    std::vector<double> plain_ms;
    for (int i = 0; i < 60; ++i) {
        board_ms.push_back(repaint_ms(w.board->tableView()->viewport()));
        plain_ms.push_back(repaint_ms(plain.viewport()));
    }
    const double board = median(board_ms);
    bench::figure("board_paint_viewport_ms", board, "ms");
    bench::figure("board_paint_vs_plain_view", board / std::max(median(plain_ms), 1e-9), "ratio");
}

void merge(World &w)
{
    w.table_symbol.set_table_symbol(QStringLiteral("stock"), QStringLiteral("SZSE"));
    fill_quotes(w.board);
    QApplication::processEvents();
    // Two batches for the same 200 rows spread over the board, applied in turn.
    std::mt19937 random(11);
    QJsonArray a;
    QJsonArray b;
    for (int i = 0; i < 200; ++i) {
        a.append(quote(i * 30, random));
        b.append(quote(i * 30, random));
    }
    const DataFrame batches[2] = {batch_frame(a), batch_frame(b)};
    QApplication::processEvents();
    DataFrame plain = w.board->data();
    plain.update(batches[0], QStringLiteral("代码"));
    // In turn, so a busy machine weighs on both alike.
    std::vector<double> board_us;
    std::vector<double> plain_us;
    for (int i = 0; i < 400; ++i) {
        auto start = Clock::now();
        w.board->merge_frame(batches[i % 2]);
        board_us.push_back(ms_since(start) * 1000.0);
        start = Clock::now();
        const QList<DataFrame::CellChange> changes = plain.update(batches[(i + 1) % 2], QStringLiteral("代码"));
        plain_us.push_back(ms_since(start) * 1000.0);
        if (changes.isEmpty())
            std::fprintf(stderr, "plain update changed nothing\n");
        if (i % 50 == 49)
            QApplication::processEvents(); // let the view repaint now and then, as the loop would
    }
    const double merged = median(board_us);
    bench::figure("board_merge_200_into_6000_us", merged, "us");
    bench::figure("board_merge_vs_dataframe_update", merged / std::max(median(plain_us), 1e-9), "ratio");
}

void cycle(World &w)
{
    w.ws.init_ws(QStringLiteral("bench"));
    w.table_symbol.set_table_symbol(QStringLiteral("stock"), QStringLiteral("SZSE"));
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    // Busy = the GUI thread's CPU time in the cycle (the peer runs on a thread of its own).
    const auto thread_ms = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1.0e6;
    };
    std::vector<double> cycles;
    QTimer tick;
    QEventLoop loop;
    int n = 0;
    double cycle_start = thread_ms();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = thread_ms();
        cycles.push_back(now - cycle_start);
        cycle_start = now;
        if (++n > 25)
            loop.quit();
    });
    tick.start(200);
    loop.exec();
    cycles.erase(cycles.begin()); // the first cycle started mid-way
    bench::figure("board_cycle_200ms_busy_ms", median(cycles), "ms");
    if (cell_text(w.board->data().at(0, 5)).isEmpty())
        std::fprintf(stderr, "bench_board: no quote reached the board during the feed cycle\n");
    w.ws.stop();
    w.ws.wait(2000);
}

void sort(World &w)
{
    std::vector<double> times;
    std::mt19937 random(3);
    for (int i = 0; i < 15; ++i) {
        w.table_symbol.set_table_symbol(QStringLiteral("stock"), QStringLiteral("SZSE"));
        // Per-cent texts on most rows, "__" on some, the rest without a quote (empty).
        QJsonArray rows;
        for (int r = 0; r < 6000; ++r) {
            if (r % 10 == 9)
                continue;
            QJsonObject row = quote(r, random);
            if (r % 10 == 8)
                row.insert(QStringLiteral("涨幅"), QStringLiteral("__"));
            rows.append(row);
        }
        w.board->set_table_data(rows);
        QApplication::processEvents();
        const auto start = Clock::now();
        w.board->onHeaderClicked(4);
        times.push_back(ms_since(start));
        QApplication::processEvents();
    }
    bench::figure("board_sort_6000_ms", median(times), "ms");
}

} // namespace

int main(int argc, char **argv)
{
    if (const std::optional<int> status = bench::start_on_x("bench_board", argc, argv))
        return *status;
    QApplication app(argc, argv);
    PeerThread peer_thread;
    peer_thread.start();
    {
    World world(peer_thread.url());
    exchange_click(world);
    paint(world);
    merge(world);
    sort(world);
    cycle(world);
    }
    peer_thread.quit();
    peer_thread.wait();
    return 0;
}
