/*
 * Supplies the quote board's fixed tables as function-local statics: each accessor builds its
 * table on the first call and returns a const reference to that one object from then on.
 * TableWindow looks up headings and widths under the same market key and pairs them by position,
 * so the two lists of a market must stay equally long. The exchange keys in the "future" entry of
 * the button table are also the keys of the product table, and a key changed in one must change in
 * the other.
 */
#include "board/table_class.h"

namespace {

// The first three places are fixed: TableWindow writes the tick to column 0 and reads the code and
// name from columns 1 and 2. The later headings are matched by text against the keys of incoming
// quotes, so a reworded heading would no longer receive live values.
QStringList price_headings()
{
    return {QStringLiteral("自选"),   QStringLiteral("代码"), QStringLiteral("品种"),   QStringLiteral("涨跌"),
            QStringLiteral("涨幅"),   QStringLiteral("当前价"), QStringLiteral("买价"), QStringLiteral("卖价"),
            QStringLiteral("最高价"), QStringLiteral("最低价"), QStringLiteral("昨收"), QStringLiteral("报价时间")};
}

// Matches price_headings() place by place, 12 widths for 12 headings. Only the code and name
// columns differ between markets: price_widths(100, 180) gives 50, 100, 180, then eight times 120,
// then 210.
QList<int> price_widths(int code, int name)
{
    return {50, code, name, 120, 120, 120, 120, 120, 120, 120, 120, 210};
}

// Shared by "stock" and "etf", so an edit here changes the buttons of both markets.
OrderedPairs stock_buttons()
{
    return {{QStringLiteral("沪A"), QStringLiteral("SSE")}, {QStringLiteral("深A"), QStringLiteral("SZSE")}};
}

} // namespace

const QHash<QString, OrderedPairs> &TABLE_BAR()
{
    // QHash keeps no order among the markets; only the inner lists have one, which is why the
    // buttons sit in OrderedPairs.
    static const QHash<QString, OrderedPairs> table{
        {QStringLiteral("stock"), stock_buttons()},
        {QStringLiteral("future"),
         {{QStringLiteral("上期所"), QStringLiteral("SHFE")},
          {QStringLiteral("中金所"), QStringLiteral("CFFEX")},
          {QStringLiteral("大商所"), QStringLiteral("DCE")},
          {QStringLiteral("郑商所"), QStringLiteral("CZCE")},
          {QStringLiteral("能源交易所"), QStringLiteral("INE")},
          {QStringLiteral("广期所"), QStringLiteral("GFEX")}}},
        {QStringLiteral("foreign"),
         {{QStringLiteral("外汇"), QStringLiteral("Forex")},
          {QStringLiteral("大宗商品"), QStringLiteral("Derivatives")},
          {QStringLiteral("虚拟币"), QStringLiteral("Cryptocurrencies")},
          {QStringLiteral("股票"), QStringLiteral("Turbo Stocks")}}},
        {QStringLiteral("index"), {{QStringLiteral("全球指数"), QStringLiteral("全球指数")}}},
        {QStringLiteral("etf"), stock_buttons()},
    };
    return table;
}

const QHash<QString, QStringList> &HEAD_TABLE()
{
    // The index board has its own 18 headings, without "涨跌", but still starts with tick, code and
    // name as the row actions expect.
    static const QHash<QString, QStringList> table{
        {QStringLiteral("stock"), price_headings()},
        {QStringLiteral("foreign"), price_headings()},
        {QStringLiteral("future"), price_headings()},
        {QStringLiteral("etf"), price_headings()},
        {QStringLiteral("index"),
         {QStringLiteral("自选"), QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("涨幅"),
          QStringLiteral("最新"), QStringLiteral("最高"), QStringLiteral("最低"), QStringLiteral("今开"),
          QStringLiteral("换手率"), QStringLiteral("量比"), QStringLiteral("市盈率"), QStringLiteral("成交量"),
          QStringLiteral("成交额"), QStringLiteral("昨收"), QStringLiteral("总市值"), QStringLiteral("流通市值"),
          QStringLiteral("市场"), QStringLiteral("时间")}},
    };
    return table;
}

const QHash<QString, QList<int>> &HEAD_WIDTH()
{
    // The "index" list is written out by hand and needs one width for each of its 18 headings: a
    // column added there needs its width inserted here at the same place, or the later widths
    // shift.
    static const QHash<QString, QList<int>> table{
        {QStringLiteral("stock"), price_widths(100, 180)},
        {QStringLiteral("foreign"), price_widths(160, 200)},
        {QStringLiteral("future"), price_widths(120, 160)},
        {QStringLiteral("etf"), price_widths(100, 220)},
        {QStringLiteral("index"), {50, 120, 180, 100, 140, 140, 140, 140, 120, 120, 120, 140, 140, 140, 140, 140, 80, 210}},
    };
    return table;
}

const QHash<QString, OrderedPairs> &product_pairs()
{
    // The lambda is called on the spot, so the flat lists are converted once, during the static's
    // initialisation, and the finished hash is const afterwards. The plain literals become QString
    // by way of UTF-8, so the source has to stay UTF-8 encoded.
    static const QHash<QString, OrderedPairs> table = [] {
        // code, name, code, name, ... per exchange, in button order
        const QList<std::pair<const char *, QStringList>> lists{
            {"CFFEX", {"IC", "500股指", "IF", "沪深", "IH", "50股指", "IM", "1000股指", "T", "十年债", "TF", "五年债",
                       "TL", "三十年债", "TS", "二年债"}},
            {"SHFE", {"ag", "沪银", "al", "沪铝", "ao", "氧化铝", "au", "沪金", "br", "BR橡胶", "bu", "沥青", "cu",
                      "沪铜", "fu", "燃料油", "hc", "热卷", "ni", "沪镍", "pb", "沪铅", "rb", "螺纹钢", "ru", "橡胶",
                      "sn", "沪锡", "sp", "纸浆", "ss", "不锈钢", "wr", "线材", "zn", "沪锌"}},
            {"DCE", {"a",  "豆一",   "b",  "豆二",   "bb", "胶合板", "c",  "玉米",   "cs", "淀粉",   "eb",
                     "苯乙烯", "eg", "乙二醇", "fb", "纤维板", "i",  "铁矿石", "j",  "焦炭",   "jd", "鸡蛋",
                     "jm", "焦煤",   "l",  "塑料",   "lh", "生猪",   "m",  "豆粕",   "p",  "棕榈油", "pg",
                     "液化气", "pp", "聚丙烯", "rr", "粳米",   "v",  "PVC",    "y",  "豆油"}},
            {"CZCE", {"AP", "苹果",   "CF", "棉花", "CJ", "红枣",   "CY", "棉纱",   "FG", "玻璃",   "JR",
                      "粳稻", "LR", "晚籼稻", "MA", "甲醇", "OI", "菜籽油", "PF", "短纤",   "PK", "花生",
                      "PM", "普麦",   "PX", "对二甲苯", "RI", "早籼稻", "RM", "菜籽粕", "RS", "油菜籽", "SA",
                      "纯碱", "SF", "硅铁",   "SH", "烧碱", "SM", "锰硅",   "SR", "白糖",   "TA", "PTA",
                      "UR", "尿素",   "WH", "强麦", "ZC", "动力煤"}},
            {"INE", {"bc", "国际铜", "ec", "集运欧线", "lu", "LU燃料油", "nr", "20号胶", "sc", "原油"}},
            {"GFEX", {"lc", "碳酸锂", "si", "工业硅"}},
        };
        QHash<QString, OrderedPairs> out;
        for (const auto &[exchange, flat] : lists) {
            OrderedPairs pairs;
            // Takes two strings per step. GFEX has four: i = 0 gives ("lc", "碳酸锂"), i = 2 gives
            // ("si", "工业硅"), and i = 4 ends the loop. The i + 1 bound keeps at(i + 1) in range, so
            // a code left without a name at the end would be dropped.
            for (qsizetype i = 0; i + 1 < flat.size(); i += 2)
                pairs.append({flat.at(i), flat.at(i + 1)});
            out.insert(QString::fromLatin1(exchange), pairs);
        }
        return out;
    }();
    return table;
}
