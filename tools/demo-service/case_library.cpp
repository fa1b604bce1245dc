/*
 * Builds the starting cases from a fixed table. For each row it looks up the instrument and
 * period, takes the latest bars, picks a window that ends near the case's date, measures two
 * points in it, draws the window as a PNG and writes a JSON record. Record and picture are tied by
 * one path, which is the key in the file map and the record's imageUrl. Measuring and drawing
 * share indexes into the same bar list, so both must be given the same list. A row whose
 * instrument or period is not found is left out.
 */
#include "demo-service/case_library.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "demo-service/market_model.h"

namespace demo {

namespace {

// 64-bit on purpose: multiplied by days_ago as an int it would overflow from 25 days on.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// One row of the table. The char16_t columns are read as UTF-16 and the narrow ones as Latin-1, so
// Chinese text belongs only in the former.
struct CaseSpec
{
    // Chooses the target list, the id sequence and the role and department texts.
    bool teacher;
    const char *market;
    const char *code;
    const char *period;
    // Compared by exact text in measure(); a name that is neither the box nor the wick method is
    // measured as the widest bar.
    const char16_t *method;
    const char16_t *author; // empty: the demo user
    // Read only when author is set, so it may be null in the demo user's rows.
    const char *phone;
    const char *score;
    // The case is dated this many days and one further hour before now.
    int days_ago;
    const char16_t *content;
};

// Texts take the two measured values as %1 (point A) and %2 (point B).
const CaseSpec kCases[] = {
    {true, "future", "rb888", "D1", u"单K线测量法", u"林老师", "13700000001", "", 6,
     u"日线长K线定起点，%1 与 %2 两端为测量基准，后市先看上沿压力，回落不破下沿可轻仓试多。"},
    {true, "stock", "600000", "D1", u"影线测量法", u"周老师", "13700000002", "", 9,
     u"上影线 %1 至实体 %2 为一个测量单位，向上两倍空间对应前高，量能不足时谨慎追高。"},
    {true, "foreign", "XAUUSD", "H4", u"箱体测量法", u"林老师", "13700000001", "", 3,
     u"四小时箱体上沿 %1、下沿 %2，箱体内高抛低吸，放量突破上沿后按一倍箱高看目标。"},
    {true, "index", "000300", "D1", u"单K线测量法", u"陈老师", "13700000003", "", 12,
     u"指数大阳线 %1 / %2 界定测量区间，回踩中位线企稳是加仓信号，跌破下沿则观望。"},
    {true, "future", "au888", "H1", u"影线测量法", u"周老师", "13700000002", "", 1,
     u"小时线下探回升，影线端点 %1 与 %2 给出节奏，按等距推算下一压力区。"},
    {true, "foreign", "EURUSD", "D1", u"箱体测量法", u"陈老师", "13700000003", "", 20,
     u"日线区间 %1 - %2 震荡已久，关注方向选择，突破后第一目标一倍箱体。"},
    {true, "future", "m888", "M30", u"单K线测量法", u"林老师", "13700000001", "", 2,
     u"三十分钟大阴线 %1 至 %2，反抽到一半位置受压，短线偏空对待。"},
    {false, "future", "rb888", "H1", u"箱体测量法", nullptr, nullptr, "85", 2,
     u"小时线横盘箱体 %1 / %2，尝试用箱体测量法推算突破目标。"},
    {false, "stock", "600000", "W1", u"单K线测量法", nullptr, nullptr, "", 5,
     u"周线长阳 %1 与 %2 作为测量单位，练习标出各级压力位。"},
    {false, "future", "i888", "D1", u"影线测量法", u"学员小王", "13900000001", "90", 4,
     u"铁矿日线长下影 %1 / %2，按影线测量法看反弹空间。"},
    {false, "future", "IF888", "H4", u"单K线测量法", u"学员小李", "13900000002", "78", 7,
     u"股指四小时大阳 %1 至 %2，回踩确认后再看上方一倍空间。"},
};

// Local time of the machine, to the second; the window's start and end use range_time, which stops
// at the minute.
QString point_time(qint64 t_ms)
{
    return QDateTime::fromMSecsSinceEpoch(t_ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString range_time(qint64 t_ms)
{
    return QDateTime::fromMSecsSinceEpoch(t_ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QByteArray png_bytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One measured point. The index counts from the start of the whole bar list, not of the window, so
// draw_case subtracts first from it.
struct Point
{
    qint64 t_ms = 0;
    double value = 0;
    int index = 0;
};

// The measured points in bars[first..last] by the method's rule: the widest bar (单K线),
// the bar with the longest upper wick (影线), or the window's high and low (箱体).
std::pair<Point, Point> measure(const QList<Bar> &bars, int first, int last, const QString &method)
{
    if (method == QStringLiteral("箱体测量法")) {
        int hi = first;
        int lo = first;
        for (int i = first; i <= last; ++i) {
            // Strict comparisons here and for the low keep the earliest bar when several share the
            // extreme.
            if (bars[i].h > bars[hi].h)
                hi = i;
            if (bars[i].l < bars[lo].l)
                lo = i;
        }
        const Point high{bars[hi].t_ms, bars[hi].h, hi};
        const Point low{bars[lo].t_ms, bars[lo].l, lo};
        // A is the earlier of the two points. With the high at index 150 and the low at 140, A is
        // the low and B the high, which makes the unit in draw_case negative. If one bar holds
        // both, the high is A.
        return hi <= lo ? std::pair{high, low} : std::pair{low, high};
    }
    const bool wick = method == QStringLiteral("影线测量法");
    int best = first;
    // For a bar with open 10, close 12, high 15 and low 9 the wick score is 15 - 12 = 3 and the
    // range score is 15 - 9 = 6.
    const auto score = [&](const Bar &b) { return wick ? b.h - std::max(b.o, b.c) : b.h - b.l; };
    for (int i = first; i <= last; ++i) {
        if (score(bars[i]) > score(bars[best]))
            best = i;
    }
    // Both points lie on the same bar: A is its high, B the top of its body for the wick method or
    // its low otherwise. The bar above gives 15 and 12, or 15 and 9.
    const Bar &b = bars[best];
    return {Point{b.t_ms, b.h, best}, Point{b.t_ms, wick ? std::max(b.o, b.c) : b.l, best}};
}

// A screenshot-like picture of the window's candles with the measurement's levels.
QImage draw_case(const QList<Bar> &bars, int first, int last, const Point &a, const Point &b)
{
    const int width = 960;
    const int height = 540;
    // The plot ends at x = 876, which leaves a strip on the right where the level lines run on
    // past the last candle.
    const QRectF plot(16, 16, width - 100, height - 48);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(255, 255, 255));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    double top = bars[first].h;
    double bottom = bars[first].l;
    for (int i = first; i <= last; ++i) {
        top = std::max(top, bars[i].h);
        bottom = std::min(bottom, bars[i].l);
    }
    // Signed, so the levels extend in the direction from B to A; the scale below uses its absolute
    // value. With A = 110 and B = 100 the scale covers at least 95 to 115, even if the candles do
    // not reach that far.
    const double unit = a.value - b.value;
    top = std::max(top, a.value + 0.5 * std::abs(unit));
    bottom = std::min(bottom, b.value - 0.5 * std::abs(unit));
    // The tiny constant keeps the divisor in y() above zero when all prices in the window are
    // equal.
    const double pad = (top - bottom) * 0.05 + 1e-9;
    top += pad;
    bottom -= pad;
    // Screen y grows downwards, so the highest price maps to the top edge of the plot.
    const auto y = [&](double v) { return plot.top() + (top - v) / (top - bottom) * plot.height(); };
    const int count = last - first + 1;
    const double step = plot.width() / count;
    // The half step centres a candle in its slot: 80 bars get 10.75 pixels each.
    const auto x = [&](int i) { return plot.left() + (i - first + 0.5) * step; };

    p.setPen(QPen(QColor(236, 238, 242), 1));
    for (int k = 0; k <= 6; ++k) {
        const double gy = plot.top() + plot.height() * k / 6.0;
        p.drawLine(QPointF(plot.left(), gy), QPointF(width, gy));
    }
    for (int k = 0; k <= 8; ++k) {
        const double gx = plot.left() + plot.width() * k / 8.0;
        p.drawLine(QPointF(gx, plot.top()), QPointF(gx, plot.bottom()));
    }

    const QColor up(239, 83, 80);
    const QColor down(38, 166, 154);
    for (int i = first; i <= last; ++i) {
        const Bar &bar = bars[i];
        // A close equal to the open counts as up, and up is red, as is usual on Chinese charts.
        const QColor colour = bar.c >= bar.o ? up : down;
        p.setPen(QPen(colour, 1));
        p.drawLine(QPointF(x(i), y(bar.h)), QPointF(x(i), y(bar.l)));
        const double body_top = y(std::max(bar.o, bar.c));
        // At least one pixel, so a bar that closes where it opened still shows a body.
        const double body_height = std::max(1.0, y(std::min(bar.o, bar.c)) - body_top);
        p.fillRect(QRectF(x(i) - step * 0.35, body_top, step * 0.7, body_height), colour);
    }

    // Eleven levels from B in steps of half the measured unit, A and B themselves stronger.
    for (int k = -4; k <= 6; ++k) {
        // k = 0 gives B and k = 2 gives A. With A = 110 and B = 100 the levels run from 80 at k =
        // -4 to 130 at k = 6 in steps of 5.
        const double level = b.value + unit * k / 2.0;
        const bool anchor = k == 0 || k == 2;
        QPen pen(anchor ? QColor(240, 185, 11) : QColor(41, 98, 255, 150), anchor ? 2 : 1);
        pen.setStyle(anchor ? Qt::SolidLine : Qt::DashLine);
        p.setPen(pen);
        const double ly = y(level);
        // Levels outside the scale are skipped, not clamped to the edge; the others start at the
        // earlier of the two points.
        if (ly >= plot.top() && ly <= plot.bottom())
            p.drawLine(QPointF(x(std::min(a.index, b.index)), ly), QPointF(width - 8, ly));
    }
    // The point markers come last so that candles and level lines do not cover them.
    p.setPen(QPen(QColor(240, 185, 11), 2));
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QPointF(x(a.index), y(a.value)), 4, 4);
    p.drawEllipse(QPointF(x(b.index), y(b.value)), 4, 4);
    return image;
}

QByteArray avatar_png()
{
    // The alpha channel keeps the corners around the disc transparent.
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient gradient(QPointF(48, 40), 110);
    gradient.setColorAt(0, QColor(255, 160, 110));
    gradient.setColorAt(1, QColor(230, 90, 50));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(QRectF(0, 0, 128, 128));
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawEllipse(QRectF(44, 26, 40, 40));
    QPainterPath body;
    // This ellipse reaches down to y = 138, below the image and the disc, so it is cut to the disc
    // before it is drawn.
    body.addEllipse(QRectF(24, 74, 80, 64));
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, 128, 128));
    p.drawPath(body.intersected(circle));
    return png_bytes(image);
}

} // namespace

CaseLibrary make_case_library(MarketModel &model, qint64 now_ms, const DemoUser &user)
{
    CaseLibrary library;
    library.avatar_path = QStringLiteral("/profile/avatar/demo.png");
    library.files.insert(library.avatar_path, avatar_png());

    // The id is part of the picture's file name, so the two sequences must not meet: that holds
    // for up to 100 teacher cases. Ids are taken after the lookup, so a skipped row leaves no gap.
    qint64 teacher_id = 101;
    qint64 student_id = 201;
    for (const CaseSpec &entry : kCases) {
        Instrument *inst = model.find(QString::fromLatin1(entry.market), QString::fromLatin1(entry.code));
        const PeriodSpec *period = find_period(QString::fromLatin1(entry.period));
        if (!inst || !period)
            continue;
        const QList<Bar> bars = model.latest(*inst, *period, now_ms, 200);
        // The case was made days ago: its window ends at the last bar before then.
        const qint64 made_ms = now_ms - entry.days_ago * kDayMs - 3600 * 1000;
        // Walks back to the newest bar that is not later than the case's date. If the 31 newest of
        // 200 bars are later, last goes from 199 to 168.
        int last = int(bars.size()) - 1;
        while (last > 0 && bars[last].t_ms > made_ms)
            --last;
        // With too few bars before that date the window would be thin, so it ends at the newest
        // bar instead.
        if (last < 70)
            last = int(bars.size()) - 1;
        // At most 80 bars are drawn: last = 168 gives first = 89.
        const int first = std::max(0, last - 79);
        const QString method = QString::fromUtf16(entry.method);
        // The last four bars are not measured, so some candles follow the points; for last = 168
        // the search covers 108 to 164. The max calls keep both bounds inside the window when it
        // is short.
        const auto [a, b] = measure(bars, std::max(first, last - 60), std::max(first, last - 4), method);

        const qint64 id = entry.teacher ? teacher_id++ : student_id++;
        const QString made_day = QDateTime::fromMSecsSinceEpoch(made_ms).toString(QStringLiteral("yyyy/MM/dd"));
        // The slashes in the date become directories of the server path.
        const QString image_path = QStringLiteral("/profile/upload/%1/case_%2.png").arg(made_day).arg(id);
        library.files.insert(image_path, png_bytes(draw_case(bars, first, last, a, b)));

        const bool own = !entry.author;
        // The text and the numeric fields share these rounded values; the picture was drawn from
        // the unrounded ones.
        const double a_value = inst->rounded(a.value);
        const double b_value = inst->rounded(b.value);
        // Both values go into the content in a single arg call, so the first one is not scanned
        // again for place markers. For role and department the teacher flag is tested before
        // ownership.
        const QJsonObject record{
            {QStringLiteral("id"), id},
            {QStringLiteral("symbol"), inst->code},
            {QStringLiteral("prion"), period->code},
            {QStringLiteral("name"), inst->name},
            {QStringLiteral("market"), inst->market},
            {QStringLiteral("method"), method},
            {QStringLiteral("imageUrl"), image_path},
            {QStringLiteral("content"), QString::fromUtf16(entry.content)
                                            .arg(QString::number(a_value, 'f', inst->digits),
                                                 QString::number(b_value, 'f', inst->digits))},
            {QStringLiteral("pointATime"), point_time(a.t_ms)},
            {QStringLiteral("pointAValue"), a_value},
            {QStringLiteral("pointBTime"), point_time(b.t_ms)},
            {QStringLiteral("pointBValue"), b_value},
            {QStringLiteral("startTime"), range_time(bars[first].t_ms)},
            {QStringLiteral("endTime"), range_time(bars[last].t_ms)},
            {QStringLiteral("score"), QString::fromLatin1(entry.score)},
            {QStringLiteral("username"), own ? user.nickname : QString::fromUtf16(entry.author)},
            {QStringLiteral("phone"), own ? user.phone : QString::fromLatin1(entry.phone)},
            {QStringLiteral("userRole"), entry.teacher ? QStringLiteral("讲师") : own ? user.role : QStringLiteral("普通角色")},
            {QStringLiteral("deptName"), entry.teacher ? QStringLiteral("教研中心") : own ? user.dept : QStringLiteral("学员中心")},
            {QStringLiteral("updateTime"), point_time(made_ms)},
            {QStringLiteral("createTime"), point_time(made_ms)},
        };
        (entry.teacher ? library.teacher : library.student).append(record);
    }
    return library;
}

} // namespace demo
