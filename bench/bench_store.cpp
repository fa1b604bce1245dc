// Store figures: replacing a 20,000-row code list through df_to_sql against plain
// sqlite3 doing the same replacement from the same frame (drop, create, prepared
// inserts) in one transaction, with the same file settings in the same run; the
// longest wait of a precision look-up on another thread while that list is written,
// and the look-up itself on a 20,000-row list.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include "core/data_frame.h"
#include "figure.h"
#include "store/db_main.h"

namespace {

using bench::Clock;

constexpr int kRows = 20000;
constexpr int kRuns = 9;

using bench::median;
using bench::ms_since;

const QStringList &columns()
{
    static const QStringList names{
        QStringLiteral("代码"),   QStringLiteral("品种"), QStringLiteral("精度"),   QStringLiteral("交易所"),
        QStringLiteral("产品ID"), QStringLiteral("主力"), QStringLiteral("期数"),   QStringLiteral("夜盘"),
        QStringLiteral("最小变动"), QStringLiteral("合约乘数"), QStringLiteral("上市日期"), QStringLiteral("状态"),
    };
    return names;
}

QString code_of(int i)
{
    return QStringLiteral("c%1").arg(i, 6, 10, QLatin1Char('0'));
}

// A futures-like list: texts, whole numbers and reals, as the data server sends them.
DataFrame code_list()
{
    static const QStringList exchanges{QStringLiteral("SHFE"), QStringLiteral("DCE"), QStringLiteral("CZCE"),
                                       QStringLiteral("INE"), QStringLiteral("CFFEX")};
    std::mt19937 random(7);
    DataFrame df(columns());
    const QDate listed(2020, 1, 1);
    for (int i = 0; i < kRows; ++i) {
        const int period = i % 5 == 0 ? 0 : 2400 + i % 12;
        df.append_row({code_of(i), QStringLiteral("品种%1").arg(i % 300), qlonglong(random() % 5),
                       exchanges.at(i % exchanges.size()), QStringLiteral("p%1").arg(i % 300),
                       qlonglong(i % 7 == 0), qlonglong(period), qlonglong(i % 3 == 0), 0.5 * double(1 + random() % 20),
                       qlonglong(10 * (1 + random() % 10)), listed.addDays(i % 1500).toString(Qt::ISODate),
                       QStringLiteral("上市")});
    }
    return df;
}

void exec(sqlite3 *db, const char *sql)
{
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// The same job done the plain way, from the same frame: drop the old list, create the
// table, read each cell and bind it (texts as UTF-16, without a copy), all in one
// transaction, on a file with the store's settings.
double raw_write_ms(const QString &path, const DataFrame &df)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=FULL");

    const auto start = Clock::now();
    exec(db, "BEGIN");
    exec(db, "DROP TABLE IF EXISTS future_codes");
    exec(db, "CREATE TABLE future_codes (\"代码\" TEXT, \"品种\" TEXT, \"精度\" INTEGER, \"交易所\" TEXT, "
             "\"产品ID\" TEXT, \"主力\" INTEGER, \"期数\" INTEGER, \"夜盘\" INTEGER, \"最小变动\" REAL, "
             "\"合约乘数\" INTEGER, \"上市日期\" TEXT, \"状态\" TEXT)");
    std::vector<QVariantList> columns;
    for (qsizetype c = 0; c < df.column_count(); ++c)
        columns.push_back(df.column(c));
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO future_codes VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert,
                       nullptr);
    for (qsizetype r = 0; r < df.row_count(); ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const QVariant &cell = columns[c].at(r);
            const int index = int(c + 1);
            if (cell.typeId() == QMetaType::QString) {
                const auto *text = static_cast<const QString *>(cell.constData());
                sqlite3_bind_text16(insert, index, text->constData(), int(text->size() * 2), SQLITE_STATIC);
            } else if (cell.typeId() == QMetaType::Double) {
                sqlite3_bind_double(insert, index, cell.toDouble());
            } else if (cell.typeId() == QMetaType::LongLong) {
                sqlite3_bind_int64(insert, index, cell.toLongLong());
            } else {
                sqlite3_bind_null(insert, index);
            }
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec(db, "COMMIT");
    const double ms = ms_since(start);
    sqlite3_close(db);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Failure lines would drown the figures; a failed write is reported below.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QTemporaryDir folder;
    DBMain store(folder.path());
    const DataFrame df = code_list();
    // An old list to replace, as at every login after the first.
    if (!store.df_to_sql(df, QStringLiteral("future_codes")))
        std::fprintf(stderr, "df_to_sql failed\n");

    // The two ways take turns, so a busy moment of the machine falls on both.
    const QString raw_path = folder.path() + QStringLiteral("/raw.db");
    std::vector<double> writes;
    std::vector<double> raw;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        if (!store.df_to_sql(df, QStringLiteral("future_codes")))
            std::fprintf(stderr, "df_to_sql failed\n");
        writes.push_back(ms_since(start));
        raw.push_back(raw_write_ms(raw_path, df));
    }

    // The GUI thread's wait: another thread looks a code up again and again while the
    // list is written; its longest call is the figure.
    double longest_wait_ms = 0;
    for (int run = 0; run < kRuns; ++run) {
        std::atomic<bool> writing = true;
        std::thread writer([&] {
            if (!store.df_to_sql(df, QStringLiteral("future_codes")))
                std::fprintf(stderr, "df_to_sql failed\n");
            writing = false;
        });
        std::mt19937 random(run);
        while (writing) {
            const auto start = Clock::now();
            store.query_digits(QStringLiteral("future"), code_of(int(random() % kRows)));
            longest_wait_ms = std::max(longest_wait_ms, ms_since(start));
        }
        writer.join();
    }

    // The look-up on the finished 20,000-row list, as every chart selection runs it.
    constexpr int lookups = 5000;
    std::mt19937 random(11);
    int found = 0;
    const auto start = Clock::now();
    for (int i = 0; i < lookups; ++i)
        found += store.query_digits(QStringLiteral("future"), code_of(int(random() % kRows))).has_value();
    const double lookup_us = 1000.0 * ms_since(start) / lookups;
    if (found != lookups)
        std::fprintf(stderr, "only %d of %d look-ups found their code\n", found, lookups);

    const double write_ms = median(writes);
    bench::figure("codes_write_20000_ms", write_ms, "ms");
    bench::figure("codes_write_vs_raw_sqlite", write_ms / median(raw), "ratio");
    bench::figure("store_gui_wait_max_ms", longest_wait_ms, "ms");
    bench::figure("query_digits_us", lookup_us, "us");
    return 0;
}
