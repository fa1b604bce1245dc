/*
 * Keeps the chart's label-to-id tables, each a static inside its own accessor. A table is built
 * when its accessor is first called, and every later call returns a reference to that same object,
 * so callers need not copy it or care about start-up order between source files. The tool bar goes
 * from label to id, while OverlayControl goes the other way and searches six of the tables by id
 * to learn what sort of drawing it has.
 */
#include "chart/chart_vocabulary.h"

const Vocabulary &CHART_TYPE()
{
    static const Vocabulary table{
        {QStringLiteral("K线图"), QStringLiteral("candle_solid")},
        {QStringLiteral("分时图"), QStringLiteral("area")},
        {QStringLiteral("折线图"), QStringLiteral("ohlc")},
    };
    return table;
}

// An id in this table makes OverlayControl::is_measurement true. "tamkDan" and "tamkYing" are also
// spelled out in overlay_control.cpp, where they choose the magnet mode and the right-click menu,
// so a changed id must be changed there too.
const Vocabulary &VORN_TYPE()
{
    static const Vocabulary table{
        {QStringLiteral("单K线"), QStringLiteral("tamkDan")},
        {QStringLiteral("影线"), QStringLiteral("tamkYing")},
        {QStringLiteral("箱体"), QStringLiteral("tamkXiang")},
    };
    return table;
}

// OverlayControl::is_known_tool looks up the label "数列" here, so that text is a key in code as
// well as a caption. The other two ids are compared literally in OverlayControl::slot.
const Vocabulary &RUXI_TYPE()
{
    static const Vocabulary table{
        {QStringLiteral("数列"), QStringLiteral("iSHI")},
        {QStringLiteral("节气"), QStringLiteral("iNong")},
        {QStringLiteral("时间之窗"), QStringLiteral("shijian")},
    };
    return table;
}

const Vocabulary &LINE_TYPE()
{
    static const Vocabulary table{
        {QStringLiteral("水平直线"), QStringLiteral("horizontalStraightLine")},
        {QStringLiteral("水平射线"), QStringLiteral("horizontalRayLine")},
        {QStringLiteral("水平线段"), QStringLiteral("horizontalSegment")},
        {QStringLiteral("垂直直线"), QStringLiteral("verticalStraightLine")},
        {QStringLiteral("垂直射线"), QStringLiteral("verticalRayLine")},
        {QStringLiteral("垂直线段"), QStringLiteral("verticalSegment")},
        {QStringLiteral("直线"), QStringLiteral("straightLine")},
        {QStringLiteral("射线"), QStringLiteral("rayLine")},
        {QStringLiteral("线段"), QStringLiteral("segment")},
        {QStringLiteral("价格线"), QStringLiteral("priceLine")},
    };
    return table;
}

const Vocabulary &CHANNEL_TYPE()
{
    static const Vocabulary table{
        {QStringLiteral("价格通道线"), QStringLiteral("priceChannelLine")},
        {QStringLiteral("平行通道线"), QStringLiteral("parallelStraightLine")},
    };
    return table;
}

// Adding an id here also changes how it is drawn, because OverlayControl::write_options picks the
// drawing mode by membership in this table.
const Vocabulary &SHAPE_TYPE()
{
    static const Vocabulary table{
        {QStringLiteral("圆形"), QStringLiteral("circle")},
        {QStringLiteral("矩形"), QStringLiteral("rect")},
        {QStringLiteral("平行四边形"), QStringLiteral("parallelogram")},
        {QStringLiteral("三角形"), QStringLiteral("triangle")},
    };
    return table;
}

const Vocabulary &FIBO_TYPE()
{
    static const Vocabulary table{
        {QStringLiteral("斐波那契回调直线"), QStringLiteral("fibonacciLine")},
        {QStringLiteral("斐波那契回调线段"), QStringLiteral("fibonacciSegment")},
        {QStringLiteral("斐波那契圆环"), QStringLiteral("fibonacciCircle")},
        {QStringLiteral("斐波那契趋势扩展"), QStringLiteral("fibonacciExtension")},
        {QStringLiteral("江恩箱"), QStringLiteral("gannBox")},
    };
    return table;
}

// Ids are compared whole, so "abcd" is never taken for "xabcd".
const Vocabulary &WAVE_TYPE()
{
    static const Vocabulary table{
        {QStringLiteral("XABCD形态"), QStringLiteral("xabcd")},
        {QStringLiteral("ABCD形态"), QStringLiteral("abcd")},
        {QStringLiteral("三浪"), QStringLiteral("threeWaves")},
        {QStringLiteral("五浪"), QStringLiteral("fiveWaves")},
        {QStringLiteral("八浪"), QStringLiteral("eightWaves")},
        {QStringLiteral("任意浪"), QStringLiteral("anyWaves")},
    };
    return table;
}

// OverlayControl::slot tests for "all" alone; "prion" reaches the per-period branch by being
// anything else.
const Vocabulary &DEL_TYPE()
{
    static const Vocabulary table{
        {QStringLiteral("删除全部"), QStringLiteral("all")},
        {QStringLiteral("删除本周期"), QStringLiteral("prion")},
    };
    return table;
}

const Vocabulary &BASE_PRION()
{
    static const Vocabulary table{
        {QStringLiteral("1分"), QStringLiteral("M1")},
        {QStringLiteral("5分"), QStringLiteral("M5")},
        {QStringLiteral("15分"), QStringLiteral("M15")},
        {QStringLiteral("30分"), QStringLiteral("M30")},
        {QStringLiteral("1时"), QStringLiteral("H1")},
        {QStringLiteral("4时"), QStringLiteral("H4")},
        {QStringLiteral("日K"), QStringLiteral("D1")},
        {QStringLiteral("周K"), QStringLiteral("W1")},
        {QStringLiteral("月K"), QStringLiteral("N1")},
    };
    return table;
}
