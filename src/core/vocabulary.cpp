/*
 * Holds the fixed word tables as function-local statics: the first call builds a table, even when
 * threads race for it, and later calls return a reference to the same object. Lookups by key walk
 * the entries in the order written here and compare exactly, case included.
 */
#include "core/vocabulary.h"

// M counts minutes, not months: "M1" gives "1分钟线", while the month is "N1" and gives "月线". Entries
// run from the shortest period to the longest, and iteration yields them in that order.
const Vocabulary &PRION_NAME()
{
    static const Vocabulary table{
        {QStringLiteral("M1"), QStringLiteral("1分钟线")},
        {QStringLiteral("M5"), QStringLiteral("5分钟线")},
        {QStringLiteral("M15"), QStringLiteral("15分钟线")},
        {QStringLiteral("M30"), QStringLiteral("30分钟线")},
        {QStringLiteral("H1"), QStringLiteral("小时线")},
        {QStringLiteral("H4"), QStringLiteral("4小时线")},
        {QStringLiteral("D1"), QStringLiteral("日K线")},
        {QStringLiteral("W1"), QStringLiteral("周线")},
        {QStringLiteral("N1"), QStringLiteral("月线")},
        {QStringLiteral("J1"), QStringLiteral("季线")},
        {QStringLiteral("Y1"), QStringLiteral("年线")},
    };
    return table;
}

// Kinds of instrument and exchanges share this one key space, with mixed case: "future" finds
// "期货", "Future" finds no value.
const Vocabulary &NAME_MAP()
{
    // "index" stands before "indexes": a reverse lookup of "指数" must give "index".
    static const Vocabulary table{
        {QStringLiteral("stock"), QStringLiteral("股票")},
        {QStringLiteral("etf"), QStringLiteral("ETF")},
        {QStringLiteral("future"), QStringLiteral("期货")},
        {QStringLiteral("index"), QStringLiteral("指数")},
        {QStringLiteral("foreign"), QStringLiteral("外盘")},
        {QStringLiteral("SHFE"), QStringLiteral("上期所")},
        {QStringLiteral("CFFEX"), QStringLiteral("中金所")},
        {QStringLiteral("CZCE"), QStringLiteral("郑商所")},
        {QStringLiteral("DCE"), QStringLiteral("大商所")},
        {QStringLiteral("INE"), QStringLiteral("能源中心")},
        {QStringLiteral("GFEX"), QStringLiteral("广期所")},
        {QStringLiteral("Forex"), QStringLiteral("外汇")},
        {QStringLiteral("SZSE"), QStringLiteral("深交所")},
        {QStringLiteral("SSE"), QStringLiteral("上交所")},
        {QStringLiteral("Derivatives"), QStringLiteral("大宗商品")},
        {QStringLiteral("Cryptocurrencies"), QStringLiteral("虚拟币")},
        {QStringLiteral("Turbo Stocks"), QStringLiteral("股指")},
        {QStringLiteral("metals"), QStringLiteral("贵金属")},
        {QStringLiteral("indexes"), QStringLiteral("指数")},
    };
    return table;
}

// No name occurs twice here, so a reverse lookup has one answer: "箱体测量法" leads back to
// "tamkXiang".
const Vocabulary &METHOD_NAME()
{
    static const Vocabulary table{
        {QStringLiteral("tamkDan"), QStringLiteral("单K线测量法")},
        {QStringLiteral("tamkYing"), QStringLiteral("影线测量法")},
        {QStringLiteral("tamkXiang"), QStringLiteral("箱体测量法")},
    };
    return table;
}
