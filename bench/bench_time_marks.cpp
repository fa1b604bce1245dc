// Time marks under daily bars: how long a trader waits between choosing "节气" and the
// marks being ready to draw. The cold figure is the first request of the process, so the
// solar terms of every year in the bars are computed during it, as they are the first time
// the program marks a chart; the warm case shows what a repeated request costs.

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include "chart/time_marks.h"
#include "figure.h"

namespace {

// 10,000 trading days (weekdays) ending on 2026-12-11, as the page hands them over.
QJsonArray daily_bars(int count)
{
    QList<QDate> days;
    for (QDate d(2026, 12, 11); days.size() < count; d = d.addDays(-1)) {
        if (d.dayOfWeek() <= 5)
            days.prepend(d);
    }
    QJsonArray bars;
    for (const QDate &d : days) {
        bars.append(QJsonObject{{QStringLiteral("timestamp"), double(d.startOfDay(QTimeZone(QByteArrayLiteral("Asia/Shanghai"))).toMSecsSinceEpoch())},
                                {QStringLiteral("open"), 10.0},
                                {QStringLiteral("high"), 11.0},
                                {QStringLiteral("low"), 9.0},
                                {QStringLiteral("close"), 10.5},
                                {QStringLiteral("volume"), 1000.0}});
    }
    return bars;
}

const QJsonArray &bars()
{
    static const QJsonArray list = daily_bars(10000);
    return list;
}

void BM_solar_marks_warm(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(time_mark_texts(TimeMarkKind::SolarTerms, bars()));
}
BENCHMARK(BM_solar_marks_warm)->Unit(benchmark::kMillisecond);

void BM_window_marks(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(time_mark_texts(TimeMarkKind::TimeWindows, bars()));
}
BENCHMARK(BM_window_marks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bars();
    QElapsedTimer timer;
    timer.start();
    const std::optional<TimeMarks> marks = time_mark_texts(TimeMarkKind::SolarTerms, bars());
    const double cold_ms = double(timer.nsecsElapsed()) / 1e6;
    if (!marks || marks->texts.size() != 10000)
        return 1;
    bench::run_all(argc, argv);
    bench::figure("time_marks_10000_bars_ms", cold_ms, "ms");
    return 0;
}
