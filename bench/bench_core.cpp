// Core figures: formatting a quote batch the way the board does, and the keyed update of
// the board's table against rebuilding it from records.

#include <chrono>
#include <limits>
#include <random>

#include <QList>
#include <QStringList>
#include <QVariant>

#include "core/data_frame.h"
#include "core/format_helpers.h"
#include "figure.h"

namespace {

using bench::Clock;

const QString key = QStringLiteral("代码");

const QStringList &board_columns()
{
    static const QStringList columns{
        QStringLiteral("代码"),   QStringLiteral("品种"),   QStringLiteral("最新价"),   QStringLiteral("涨跌"),
        QStringLiteral("涨幅"),   QStringLiteral("成交量"), QStringLiteral("成交额"),   QStringLiteral("总市值"),
        QStringLiteral("流通市值"), QStringLiteral("持仓"), QStringLiteral("最高"),     QStringLiteral("最低"),
    };
    return columns;
}

QString code_of(int i)
{
    return QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
}

// A quote row as the feed delivers it: mostly numbers, some numbers sent as text, and a
// few gaps (null, missing number, empty text). Change columns carry no text that is no
// number, since each would print a line.
QVariantList quote_row(int i, std::mt19937 &random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto pick = [&] { return unit(random); };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double price = 2.0 + 300.0 * pick();
    const double change = (pick() - 0.5) * 0.2 * price;

    const auto gap_or = [&](const QVariant &value) -> QVariant {
        const double r = pick();
        if (r < 0.03)
            return QVariant();
        if (r < 0.06)
            return QVariant(nan);
        return value;
    };
    const auto maybe_text = [&](const QVariant &value) -> QVariant {
        return pick() < 0.2 ? QVariant(value.toString()) : value;
    };
    const auto big = [&](double scale) -> QVariant {
        const double r = pick();
        if (r < 0.04)
            return QVariant(0);
        if (r < 0.08)
            return QVariant(QString());
        return gap_or(maybe_text(QVariant(qlonglong(scale * pick()))));
    };

    return {
        QVariant(code_of(i)),
        QVariant(QStringLiteral("品种%1").arg(i)),
        gap_or(QVariant(price)),
        gap_or(maybe_text(QVariant(change))),
        gap_or(QVariant(100.0 * change / price)),
        big(5.0e8),
        big(5.0e11),
        big(5.0e13),
        big(3.0e13),
        pick() < 0.5 ? QVariant(QStringLiteral("__")) : big(2.0e6),
        gap_or(QVariant(price * 1.02)),
        gap_or(QVariant(price * 0.98)),
    };
}

QList<QVariantList> quote_rows(int count, unsigned seed)
{
    std::mt19937 random(seed);
    QList<QVariantList> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append(quote_row(i, random));
    return rows;
}

// 200 fresh quotes for rows spread over the table.
DataFrame quote_batch(int table_rows, unsigned seed)
{
    std::mt19937 random(seed);
    QList<QVariantList> rows;
    const int step = table_rows / 200;
    for (int i = 0; i < 200; ++i)
        rows.append(quote_row(i * step + int(random() % unsigned(step)), random));
    return DataFrame(board_columns(), rows);
}

void format_big_num_5000x12(benchmark::State &state)
{
    const QList<QVariantList> rows = quote_rows(5000, 1);
    // The board keeps the texts of one batch until the next batch replaces them, so the
    // previous formatted frame lives on while the next one is formatted.
    DataFrame previous;
    for (auto _ : state) {
        DataFrame frame(board_columns(), rows); // a fresh batch, outside the timing
        const auto start = Clock::now();
        const bool ok = format_big_num(frame);
        const auto end = Clock::now();
        benchmark::DoNotOptimize(ok);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        previous = std::move(frame);
    }
}
BENCHMARK(format_big_num_5000x12)->UseManualTime()->Unit(benchmark::kMillisecond);

// Two batches for the same 200 keys, applied in turn, so every update changes cells.
void dataframe_update_200_into_6000(benchmark::State &state)
{
    DataFrame table(board_columns(), quote_rows(6000, 2));
    const DataFrame first = quote_batch(6000, 3);
    DataFrame second = first;
    std::mt19937 random(4);
    for (qsizetype r = 0; r < second.row_count(); ++r) {
        const QVariantList fresh = quote_row(0, random);
        for (qsizetype c = 2; c < second.column_count(); ++c) // code and name stay
            second.set(r, c, fresh.at(c));
    }
    const DataFrame *inputs[2] = {&first, &second};
    table.update(second, key); // builds the key index, as the board's first batch does
    int turn = 0;
    for (auto _ : state) {
        QList<DataFrame::CellChange> changes = table.update(*inputs[turn], key);
        benchmark::DoNotOptimize(changes.data());
        turn ^= 1;
    }
}
BENCHMARK(dataframe_update_200_into_6000)->Unit(benchmark::kMicrosecond);

// The alternative: rebuild the whole table from records with the changes applied.
void dataframe_rebuild_6000(benchmark::State &state)
{
    DataFrame table(board_columns(), quote_rows(6000, 2));
    table.update(quote_batch(6000, 3), key);
    QList<QVariantHash> records;
    records.reserve(table.row_count());
    for (qsizetype r = 0; r < table.row_count(); ++r) {
        QVariantHash record;
        for (qsizetype c = 0; c < table.column_count(); ++c)
            record.insert(table.columns().at(c), table.at(r, c));
        records.append(record);
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        DataFrame rebuilt = DataFrame::from_records(records, board_columns());
        const auto end = Clock::now();
        benchmark::DoNotOptimize(rebuilt.row_count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(dataframe_rebuild_6000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const bench::FigureReporter &reporter = bench::run_all(argc, argv);
    const double format_s = reporter.seconds("format_big_num_5000x12");
    const double update_s = reporter.seconds("dataframe_update_200_into_6000");
    const double rebuild_s = reporter.seconds("dataframe_rebuild_6000");
    bench::figure("format_big_num_5000x12", format_s * 1e3, "ms");
    bench::figure("dataframe_update_200_into_6000_us", update_s * 1e6, "us");
    bench::figure("dataframe_update_vs_rebuild", update_s > 0 ? rebuild_s / update_s : 0.0, "ratio");
    benchmark::Shutdown();
    return 0;
}
