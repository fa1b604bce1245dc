// The demo's instruments: stocks of the two exchanges, the futures products of the six
// exchanges with their continuous and monthly contracts, currency pairs, commodities,
// crypto pairs and stock CFDs, and a set of index series. Names and codes look like the
// real thing but are made up from small stocks of parts; prices are at plausible levels.

#include <algorithm>
#include <cmath>

#include <QDate>
#include <QDateTime>
#include <QSet>

#include "demo-service/market_model.h"

namespace demo {

namespace {

// Added to a UTC time in ms, this makes whole-day division and remainder follow the calendar day
// of China, which is eight hours ahead.
constexpr qint64 kChinaOffsetMs = 8LL * 3600 * 1000;
// 252 days of 240 minutes make 60,480 minutes. start_day uses the same 240 for a day's spread, so
// the two have to change together.
constexpr double kTradingMinutesPerYear = 252.0 * 240.0;

// Per-minute volatility from a yearly one.
double per_minute(double yearly)
{
    // Volatility grows with the square root of time. The root of 60,480 is about 246, so a yearly
    // 0.32 becomes about 0.0013 per minute.
    return yearly / std::sqrt(kTradingMinutesPerYear);
}

// Price digits that give a currency-like quote four to six significant figures.
int quote_digits(double price)
{
    // The price must be above zero, since the logarithm has no usable value otherwise. The result
    // is the power of ten of the leading digit: 0 for 1.085, 2 for 164.39 and -3 for 0.0066.
    const int lg = int(std::floor(std::log10(price)));
    if (lg <= -2)
        return 6;
    if (lg <= 0)
        return 5;
    // Larger prices lose one decimal for each further digit before the point: 164.39 gets 3
    // decimals, 17,500 gets 1, and from 100,000 on there are none.
    return std::max(0, 5 - lg);
}

// Decimals for a coin price, which spans far more orders of magnitude than a currency rate. The
// price must be above zero here too.
int crypto_digits(double price)
{
    if (price >= 1000)
        return 2;
    if (price >= 1)
        return 3;
    // Below 1 the decimals are chosen to show five significant figures: 0.52 gets 5 and 0.000025
    // gets 9. The cap of 10 takes over for tiny cross rates such as 3.8e-10, which would ask for
    // 14.
    const int lg = int(std::floor(std::log10(price)));
    return std::min(10, 4 - lg);
}

// Fills in what identifies an instrument, with its digits and base price. The caller adds
// volatility, volume and the fields particular to its market, and start_day derives the day's
// prices from these. Each instrument is allocated on its own, so pointers to it stay good when the
// vector grows.
std::unique_ptr<Instrument> make(const QString &market, const QString &code, const QString &name,
                                 const QString &exchange, int digits, double base)
{
    auto inst = std::make_unique<Instrument>();
    inst->market = market;
    inst->code = code;
    inst->name = name;
    inst->exchange = exchange;
    inst->digits = digits;
    inst->base = base;
    return inst;
}

// ---- stocks ------------------------------------------------------------------------------

const char16_t *const kStockFirst[] = {
    u"华", u"中", u"东", u"新", u"金", u"海", u"长", u"天", u"鼎", u"恒", u"宏", u"国", u"瑞", u"永",
    u"嘉", u"联", u"汇", u"信", u"泰", u"安", u"盛", u"宇", u"航", u"光", u"明", u"正", u"和", u"兴",
    u"远", u"通", u"博", u"万", u"大", u"南", u"北", u"西", u"荣", u"益", u"云", u"星"};
// The three tables of name parts have 40, 40 and 30 entries, which gives 48,000 names. Their
// lengths bound the random draws, so adding or removing a part changes the names a seed produces.
const char16_t *const kStockSecond[] = {
    u"润", u"达", u"源", u"科", u"丰", u"峰", u"德", u"诚", u"川", u"阳", u"立", u"晟", u"凯", u"鑫",
    u"辰", u"禾", u"力", u"创", u"昌", u"林", u"铭", u"茂", u"宁", u"琪", u"锐", u"森", u"腾", u"威",
    u"祥", u"逸", u"元", u"智", u"卓", u"澜", u"枫", u"岭", u"灏", u"骏", u"坤", u"策"};
const char16_t *const kStockTail[] = {
    u"科技", u"股份", u"电子", u"医药", u"能源", u"银行", u"材料", u"控股", u"智能", u"生物",
    u"新材", u"环境", u"传媒", u"物流", u"机械", u"电气", u"精工", u"化学", u"食品", u"农业",
    u"建设", u"证券", u"汽车", u"电力", u"重工", u"光电", u"药业", u"实业", u"信息", u"通信"};

// One block of stock codes, with the price level and volatility its stocks scatter around.
struct StockBoard
{
    int first_code;
    int count;
    const char *exchange;
    double median_price;
    double yearly_sigma;
};

// Draws everything from one generator seeded for this market. A draw added or removed shifts the
// ones after it, so the same seed would then give different stocks.
void add_stocks(std::vector<std::unique_ptr<Instrument>> &out, quint64 seed)
{
    // Shanghai main board and STAR market, Shenzhen main board and ChiNext.
    const StockBoard boards[] = {{600000, 1500, "SSE", 11.0, 0.32}, {605000, 180, "SSE", 18.0, 0.38},
                                 {688001, 420, "SSE", 32.0, 0.50},  {1, 1250, "SZSE", 10.0, 0.34},
                                 {300001, 650, "SZSE", 22.0, 0.45}};
    // The text in the hash keeps this sequence apart from those of the other markets under the
    // same seed.
    Rng rng(stable_hash(seed, QStringLiteral("catalog|stock")));
    // Shared by the boards, so a name is unique across the whole stock market and not just within
    // one block.
    QSet<QString> names;
    for (const StockBoard &board : boards) {
        int code = board.first_code;
        for (int i = 0; i < board.count; ++i) {
            QString name;
            // Draws again until the name is new. With 4,000 stocks and 48,000 possible names this
            // ends quickly; counts close to the number of names would make it slow, and counts
            // above it endless.
            do {
                name = QString::fromUtf16(kStockFirst[rng.below(std::size(kStockFirst))])
                    + QString::fromUtf16(kStockSecond[rng.below(std::size(kStockSecond))])
                    + QString::fromUtf16(kStockTail[rng.below(std::size(kStockTail))]);
            } while (names.contains(name));
            names.insert(name);
            // The clamp cuts off the far ends of the random spread, so no base price falls below
            // 1.8 or rises above 480.
            const double base = std::clamp(board.median_price * rng.lognormal(0.75), 1.8, 480.0);
            // Codes are padded to six digits, so number 1 becomes 000001.
            auto inst = make(QStringLiteral("stock"), QStringLiteral("%1").arg(code, 6, 10, QLatin1Char('0')), name,
                             QString::fromLatin1(board.exchange), 2, base);
            inst->sigma_min = per_minute(board.yearly_sigma * rng.range(0.7, 1.3));
            inst->volume_min = 600.0 * rng.lognormal(0.9); // lots
            // One step of a price with two decimals.
            inst->half_spread = 0.01;
            out.push_back(std::move(inst));
            // Leaves gaps of up to two codes, as in a real list. The first block's 1,500 stocks
            // reach 604497 at most and so stay below 605000, where the next begins; a larger count
            // has to respect that distance.
            code += 1 + rng.below(3);
        }
    }
}

// ---- futures -----------------------------------------------------------------------------

struct Product
{
    // Starts each contract code and is case-sensitive: upper-case and lower-case ids belong to
    // different products.
    const char *id;
    const char16_t *name;
    const char *exchange;
    // The level before the random shift that add_futures applies once per product.
    double price;
    // Sets the half spread as well as the rounding: 0 digits give 1, 1 digit gives 0.1 and 3
    // digits give 0.001.
    int digits;
    bool night;
    double yearly_sigma;
};

// The products of the quote board's futures buttons, with price levels and whether they
// trade at night.
const Product kProducts[] = {
    {"IC", u"500股指", "CFFEX", 5600, 1, false, 0.22},   {"IF", u"沪深", "CFFEX", 3900, 1, false, 0.18},
    {"IH", u"50股指", "CFFEX", 2700, 1, false, 0.17},    {"IM", u"1000股指", "CFFEX", 6000, 1, false, 0.25},
    {"T", u"十年债", "CFFEX", 108.5, 3, false, 0.03},    {"TF", u"五年债", "CFFEX", 106.0, 3, false, 0.02},
    {"TL", u"三十年债", "CFFEX", 118.0, 2, false, 0.06}, {"TS", u"二年债", "CFFEX", 102.5, 3, false, 0.01},
    {"ag", u"沪银", "SHFE", 7800, 0, true, 0.28},        {"al", u"沪铝", "SHFE", 20500, 0, true, 0.16},
    {"ao", u"氧化铝", "SHFE", 3500, 0, true, 0.30},      {"au", u"沪金", "SHFE", 560, 2, true, 0.15},
    {"br", u"BR橡胶", "SHFE", 12500, 0, true, 0.28},     {"bu", u"沥青", "SHFE", 3500, 0, true, 0.22},
    {"cu", u"沪铜", "SHFE", 78000, 0, true, 0.18},       {"fu", u"燃料油", "SHFE", 3200, 0, true, 0.30},
    {"hc", u"热卷", "SHFE", 3300, 0, true, 0.22},        {"ni", u"沪镍", "SHFE", 125000, 0, true, 0.30},
    {"pb", u"沪铅", "SHFE", 17000, 0, true, 0.15},       {"rb", u"螺纹钢", "SHFE", 3200, 0, true, 0.22},
    {"ru", u"橡胶", "SHFE", 15000, 0, true, 0.25},       {"sn", u"沪锡", "SHFE", 260000, 0, true, 0.28},
    {"sp", u"纸浆", "SHFE", 5500, 0, true, 0.22},        {"ss", u"不锈钢", "SHFE", 13000, 0, true, 0.18},
    {"wr", u"线材", "SHFE", 3700, 0, false, 0.15},       {"zn", u"沪锌", "SHFE", 22500, 0, true, 0.20},
    {"a", u"豆一", "DCE", 4100, 0, true, 0.15},          {"b", u"豆二", "DCE", 3600, 0, true, 0.18},
    {"bb", u"胶合板", "DCE", 170, 2, false, 0.20},       {"c", u"玉米", "DCE", 2300, 0, true, 0.12},
    {"cs", u"淀粉", "DCE", 2700, 0, true, 0.14},         {"eb", u"苯乙烯", "DCE", 7800, 0, true, 0.25},
    {"eg", u"乙二醇", "DCE", 4500, 0, true, 0.22},       {"fb", u"纤维板", "DCE", 1500, 1, false, 0.20},
    {"i", u"铁矿石", "DCE", 780, 1, true, 0.30},         {"j", u"焦炭", "DCE", 1800, 1, true, 0.30},
    {"jd", u"鸡蛋", "DCE", 3500, 0, false, 0.25},        {"jm", u"焦煤", "DCE", 1200, 1, true, 0.32},
    {"l", u"塑料", "DCE", 7600, 0, true, 0.16},          {"lh", u"生猪", "DCE", 14500, 0, false, 0.30},
    {"m", u"豆粕", "DCE", 3000, 0, true, 0.20},          {"p", u"棕榈油", "DCE", 8400, 0, true, 0.25},
    {"pg", u"液化气", "DCE", 4500, 0, true, 0.28},       {"pp", u"聚丙烯", "DCE", 7300, 0, true, 0.15},
    {"rr", u"粳米", "DCE", 3500, 0, true, 0.10},         {"v", u"PVC", "DCE", 5100, 0, true, 0.20},
    {"y", u"豆油", "DCE", 7900, 0, true, 0.20},          {"AP", u"苹果", "CZCE", 7500, 0, false, 0.28},
    {"CF", u"棉花", "CZCE", 13800, 0, true, 0.16},       {"CJ", u"红枣", "CZCE", 10500, 0, false, 0.25},
    {"CY", u"棉纱", "CZCE", 19000, 0, true, 0.14},       {"FG", u"玻璃", "CZCE", 1200, 0, true, 0.30},
    {"JR", u"粳稻", "CZCE", 3000, 0, false, 0.08},       {"LR", u"晚籼稻", "CZCE", 3000, 0, false, 0.08},
    {"MA", u"甲醇", "CZCE", 2500, 0, true, 0.22},        {"OI", u"菜籽油", "CZCE", 9000, 0, true, 0.20},
    {"PF", u"短纤", "CZCE", 7000, 0, true, 0.18},        {"PK", u"花生", "CZCE", 8500, 0, false, 0.15},
    {"PM", u"普麦", "CZCE", 3000, 0, false, 0.06},       {"PX", u"对二甲苯", "CZCE", 7000, 0, true, 0.22},
    {"RI", u"早籼稻", "CZCE", 3000, 0, false, 0.08},     {"RM", u"菜籽粕", "CZCE", 2500, 0, true, 0.24},
    {"RS", u"油菜籽", "CZCE", 5500, 0, false, 0.15},     {"SA", u"纯碱", "CZCE", 1400, 0, true, 0.35},
    {"SF", u"硅铁", "CZCE", 6200, 0, false, 0.22},       {"SH", u"烧碱", "CZCE", 2400, 0, true, 0.30},
    {"SM", u"锰硅", "CZCE", 6200, 0, false, 0.22},       {"SR", u"白糖", "CZCE", 5800, 0, true, 0.14},
    {"TA", u"PTA", "CZCE", 4800, 0, true, 0.20},         {"UR", u"尿素", "CZCE", 1800, 0, false, 0.25},
    {"WH", u"强麦", "CZCE", 3000, 0, false, 0.08},       {"ZC", u"动力煤", "CZCE", 800, 1, false, 0.20},
    {"bc", u"国际铜", "INE", 70000, 0, true, 0.18},      {"ec", u"集运欧线", "INE", 1800, 1, false, 0.60},
    {"lu", u"LU燃料油", "INE", 3600, 0, true, 0.30},     {"nr", u"20号胶", "INE", 12500, 0, true, 0.24},
    {"sc", u"原油", "INE", 520, 1, true, 0.32},          {"lc", u"碳酸锂", "GFEX", 75000, 0, false, 0.45},
    {"si", u"工业硅", "GFEX", 9500, 0, false, 0.28},
};

// Makes one continuous contract and a run of monthly ones for each product. The months count from
// the current date, so the codes depend on now_ms as well as on the seed.
void add_futures(std::vector<std::unique_ptr<Instrument>> &out, quint64 seed, qint64 now_ms)
{
    Rng rng(stable_hash(seed, QStringLiteral("catalog|future")));
    // The shifted time is read as if it were UTC, which yields the date in China: at 20:00 UTC it
    // is already 04:00 of the next day there.
    const QDate today = QDateTime::fromMSecsSinceEpoch(now_ms + kChinaOffsetMs, Qt::UTC).date();
    for (const Product &p : kProducts) {
        const QString id = QString::fromLatin1(p.id);
        const QString name = QString::fromUtf16(p.name);
        const QString exchange = QString::fromLatin1(p.exchange);
        const bool cffex = exchange == QLatin1String("CFFEX");
        // Both tests are needed, because TA also begins with T but trades on another exchange.
        const bool bond = cffex && id.startsWith(QLatin1Char('T'));
        // Bond futures get 3 contracts, the other CFFEX products 4, and the remaining exchanges
        // 24.
        const int months = bond ? 3 : cffex ? 4 : 24;
        // Position of the main contract in the run: the nearest month on CFFEX, elsewhere the
        // third to fifth. It has to stay below the number of months, or no contract would be
        // marked as the main one.
        const int main_index = cffex ? 0 : 2 + rng.below(3);
        // Drawn once per product, like the volume below, so that its contracts move around a
        // common level.
        const double level = p.price * rng.lognormal(0.06);
        const double volume = (cffex ? 300.0 : 900.0) * rng.lognormal(0.8);

        // Adds one contract of the current product. The series is its year and month, or 0 for the
        // continuous contract; master is 1 only for the main monthly contract, not for the
        // continuous one.
        const auto add = [&](const QString &code, const QString &contract_name, double base, int series, int master,
                             double volume_factor) {
            auto inst = make(QStringLiteral("future"), code, contract_name, exchange, p.digits, base);
            inst->product = id;
            inst->series = series;
            inst->master = master;
            inst->night = p.night ? 1 : 0;
            inst->sigma_min = per_minute(p.yearly_sigma);
            inst->volume_min = volume * volume_factor;
            inst->half_spread = std::pow(10.0, -p.digits);
            out.push_back(std::move(inst));
        };

        // The continuous contract follows the main one: same level and volume.
        add(id + QStringLiteral("888"), name + QStringLiteral("主连"), level, 0, 0, 1.0);
        // For bonds, subtracting the remainder of the month by 3 lands on a quarter's last month
        // after the current one: in May the first step is 3 - 2 = 1 month, to June, and in June it
        // is 3 - 0 = 3, to September.
        for (int k = 0; k < months; ++k) {
            // Bonds list quarterly months, the rest every month from next month on.
            const QDate month = bond ? today.addMonths(3 * (k + 1) - today.month() % 3) : today.addMonths(k + 1);
            // October 2025 gives 25 * 100 + 10 = 2510. On CZCE the code then ends in 510, while
            // the name and the series keep the full 2510.
            const int yymm = (month.year() % 100) * 100 + month.month();
            // Zhengzhou writes the year with one digit.
            const QString digits = exchange == QLatin1String("CZCE")
                ? QStringLiteral("%1%2").arg(month.year() % 10).arg(month.month(), 2, 10, QLatin1Char('0'))
                : QStringLiteral("%1").arg(yymm, 4, 10, QLatin1Char('0'));
            // Each month beyond the main contract adds 0.4 percent and each month before it takes
            // that much off, with a small random part on top. Three months before the main one the
            // factor is about 0.988, five months after it about 1.02.
            const double carry = 1.0 + 0.004 * (k - main_index) + 0.002 * rng.normal();
            // Trading gathers in the main contract: its direct neighbours get a quarter of its
            // volume and the rest around 3 percent. Only those others use a random draw here.
            const double factor = k == main_index ? 1.0 : std::abs(k - main_index) <= 1 ? 0.25 : 0.03 * rng.lognormal(0.5);
            add(id + digits, name + QStringLiteral("%1").arg(yymm, 4, 10, QLatin1Char('0')), level * carry, yymm,
                k == main_index ? 1 : 0, factor);
        }
    }
}

// ---- foreign markets ------------------------------------------------------------------

struct Currency
{
    const char *code;
    const char16_t *name;
    double usd; // value in US dollars
    double yearly_sigma;
};

// In quoting order: a pair is written with the earlier currency first.
const Currency kCurrencies[] = {
    {"EUR", u"欧元", 1.085, 0.07},        {"GBP", u"英镑", 1.27, 0.08},        {"AUD", u"澳元", 0.66, 0.10},
    {"NZD", u"纽元", 0.60, 0.10},         {"USD", u"美元", 1.0, 0.0},          {"CAD", u"加元", 0.73, 0.06},
    {"CHF", u"瑞郎", 1.12, 0.07},         {"JPY", u"日元", 0.0066, 0.09},      {"CNH", u"离岸人民币", 0.138, 0.04},
    {"HKD", u"港元", 0.128, 0.01},        {"SGD", u"新加坡元", 0.74, 0.05},    {"SEK", u"瑞典克朗", 0.095, 0.10},
    {"NOK", u"挪威克朗", 0.094, 0.11},    {"DKK", u"丹麦克朗", 0.145, 0.07},   {"PLN", u"波兰兹罗提", 0.25, 0.11},
    {"HUF", u"匈牙利福林", 0.0027, 0.12}, {"CZK", u"捷克克朗", 0.043, 0.10},   {"TRY", u"土耳其里拉", 0.03, 0.18},
    {"ZAR", u"南非兰特", 0.054, 0.16},    {"MXN", u"墨西哥比索", 0.055, 0.13}, {"THB", u"泰铢", 0.028, 0.07},
    {"KRW", u"韩元", 0.00072, 0.09},      {"INR", u"印度卢比", 0.012, 0.05},   {"RUB", u"俄罗斯卢布", 0.011, 0.20},
    {"BRL", u"巴西雷亚尔", 0.19, 0.15},   {"ILS", u"以色列谢克尔", 0.27, 0.09}, {"TWD", u"新台币", 0.031, 0.05},
    {"PHP", u"菲律宾比索", 0.017, 0.06},  {"IDR", u"印尼盾", 0.000062, 0.07}, {"MYR", u"马来西亚林吉特", 0.21, 0.06},
};

// Used by two tables in different ways: a derivative row is an instrument of its own, while a coin
// row is one side of several pairs and its price is in US dollars.
struct Contract
{
    const char *code;
    const char16_t *name;
    double price;
    int digits;
    double yearly_sigma;
};

// These codes are used whole as instrument codes, unlike the currency and coin codes, which are
// joined into pairs.
const Contract kDerivatives[] = {
    {"XAUUSD", u"现货黄金", 2350, 2, 0.15},     {"XAGUSD", u"现货白银", 28.5, 3, 0.28},
    {"XPTUSD", u"现货铂金", 960, 2, 0.24},      {"XPDUSD", u"现货钯金", 1000, 2, 0.35},
    {"USOIL", u"美国原油", 78, 2, 0.32},        {"UKOIL", u"布伦特原油", 82, 2, 0.30},
    {"NGAS", u"天然气", 2.6, 3, 0.55},          {"COPPER", u"美铜", 4.5, 4, 0.22},
    {"US30", u"道琼斯指数", 39000, 1, 0.15},    {"SPX500", u"标普500指数", 5200, 1, 0.16},
    {"NAS100", u"纳斯达克100指数", 18200, 1, 0.22}, {"GER40", u"德国DAX40指数", 18300, 1, 0.17},
    {"UK100", u"英国富时100指数", 8200, 1, 0.14}, {"FRA40", u"法国CAC40指数", 8000, 1, 0.17},
    {"JPN225", u"日经225指数", 38500, 0, 0.22}, {"HK50", u"香港50指数", 18500, 0, 0.24},
    {"AUS200", u"澳洲200指数", 7800, 1, 0.14},  {"EU50", u"欧洲50指数", 5000, 1, 0.17},
    {"CHINA50", u"富时中国A50指数", 12500, 0, 0.22}, {"USDX", u"美元指数", 105, 3, 0.07},
    {"SOYBEAN", u"美国大豆", 1180, 2, 0.20},    {"CORN", u"美国玉米", 450, 2, 0.22},
    {"WHEAT", u"美国小麦", 600, 2, 0.28},       {"COFFEE", u"咖啡", 220, 2, 0.32},
    {"SUGAR", u"原糖", 19, 2, 0.28},            {"COCOA", u"可可", 7000, 0, 0.45},
    {"COTTON", u"美棉", 80, 2, 0.22},
    // The entry a new user's watchlist starts with (and the first chart after login opens).
    {"GOLD_", u"GOLD_", 2350, 2, 0.15},
};

// Bitcoin has to stay first, because add_foreign takes the dollar value of the BTC quote currency
// from entry 0.
const Contract kCoins[] = {
    {"BTC", u"比特币", 65000, 2, 0.60},  {"ETH", u"以太坊", 3300, 2, 0.70}, {"BNB", u"币安币", 580, 3, 0.65},
    {"SOL", u"索拉纳", 150, 3, 0.90},    {"XRP", u"瑞波币", 0.52, 5, 0.80}, {"ADA", u"艾达币", 0.45, 5, 0.85},
    {"DOGE", u"狗狗币", 0.15, 5, 1.00},  {"TRX", u"波场币", 0.12, 5, 0.70}, {"DOT", u"波卡币", 7.0, 3, 0.85},
    {"LTC", u"莱特币", 80, 3, 0.75},     {"LINK", u"链环币", 15, 3, 0.90}, {"BCH", u"比特币现金", 450, 3, 0.80},
    {"XLM", u"恒星币", 0.11, 5, 0.80},   {"ETC", u"以太经典", 27, 3, 0.85}, {"AVAX", u"雪崩币", 35, 3, 0.95},
    {"UNI", u"优尼币", 9.0, 3, 0.95},    {"ATOM", u"阿童木币", 8.0, 3, 0.85}, {"FIL", u"文件币", 6.0, 3, 0.95},
    {"XMR", u"门罗币", 130, 3, 0.70},    {"EOS", u"柚子币", 0.8, 5, 0.90}, {"DASH", u"达世币", 30, 3, 0.85},
    {"ZEC", u"大零币", 25, 3, 0.90},     {"NEO", u"小蚁币", 15, 3, 0.90},  {"SHIB", u"柴犬币", 0.000025, 9, 1.10},
};

// These tables have 30, 20 and 20 parts, which allows 12,000 names for the 1,450 stock CFDs drawn
// from them.
const char16_t *const kForeignFirst[] = {u"艾", u"博", u"康", u"维", u"泰", u"拉", u"诺", u"斯", u"阿", u"贝",
                                         u"卡", u"德", u"费", u"格", u"霍", u"杰", u"凯", u"莱", u"摩", u"奥",
                                         u"普", u"昆", u"罗", u"索", u"特", u"沃", u"亚", u"泽", u"迈", u"赛"};
const char16_t *const kForeignSecond[] = {u"克", u"瑞", u"德", u"斯", u"通", u"华", u"伦", u"森", u"特", u"尔",
                                          u"恩", u"兰", u"曼", u"纳", u"维", u"菲", u"林", u"顿", u"利", u"蒙"};
const char16_t *const kForeignTail[] = {u"科技", u"能源", u"医疗", u"银行", u"零售", u"通讯", u"半导体", u"软件",
                                        u"航空", u"汽车", u"保险", u"地产", u"娱乐", u"食品", u"制药", u"工业",
                                        u"材料", u"电力", u"传媒", u"物流"};

// Builds the four groups in turn from one generator: currency pairs, derivatives, coin pairs and
// stock CFDs. A change in the number of draws in one group therefore alters the groups after it.
void add_foreign(std::vector<std::unique_ptr<Instrument>> &out, quint64 seed)
{
    Rng rng(stable_hash(seed, QStringLiteral("catalog|foreign")));
    const QString market = QStringLiteral("foreign");

    const int currencies = int(std::size(kCurrencies));
    for (int a = 0; a < currencies; ++a) {
        // Starting behind the first currency gives each pair once and none of a currency with
        // itself: 30 currencies make 435 pairs.
        for (int b = a + 1; b < currencies; ++b) {
            const Currency &x = kCurrencies[a];
            const Currency &y = kCurrencies[b];
            // Both values are in US dollars, so their ratio is the cross rate: EUR over JPY is
            // 1.085 / 0.0066, about 164.39.
            const double price = x.usd / y.usd;
            auto inst = make(market, QString::fromLatin1(x.code) + QString::fromLatin1(y.code),
                             QString::fromUtf16(x.name) + QString::fromUtf16(y.name), QStringLiteral("Forex"),
                             quote_digits(price), price);
            // Combines the two volatilities as if the currencies moved independently: 0.07 and
            // 0.08 give about 0.106. The floor of 0.03 keeps a tightly held rate such as USDHKD,
            // at 0.01, from standing almost still.
            inst->sigma_min = per_minute(std::max(0.03, std::hypot(x.yearly_sigma, y.yearly_sigma)));
            // Goes by position in kCurrencies: the first eight entries, EUR to JPY, count as
            // major. Reordering that table changes which pairs get the higher volume and the
            // narrower spread.
            const bool major = a < 8 && b < 8;
            inst->volume_min = (major ? 120.0 : 25.0) * rng.lognormal(0.5); // ticks
            inst->half_spread = price * (major ? 0.00004 : 0.00015);
            out.push_back(std::move(inst));
        }
    }
    for (const Contract &c : kDerivatives) {
        auto inst = make(market, QString::fromLatin1(c.code), QString::fromUtf16(c.name), QStringLiteral("Derivatives"),
                         c.digits, c.price * rng.lognormal(0.03));
        inst->sigma_min = per_minute(c.yearly_sigma);
        inst->volume_min = 60.0 * rng.lognormal(0.6);
        // Based on the table's price and not on the shifted one: 2350 gives 0.235.
        inst->half_spread = c.price * 0.0001;
        out.push_back(std::move(inst));
    }
    struct Quote
    {
        const char *code;
        const char16_t *name;
        double usd;
    };
    // The euro's value repeats the one in kCurrencies; the two should change together, or coin
    // pairs and currency pairs would imply different euro rates.
    const Quote quotes[] = {{"USD", u"美元", 1.0}, {"USDT", u"泰达币", 1.0}, {"EUR", u"欧元", 1.085},
                            {"BTC", u"比特币", kCoins[0].price}};
    for (const Contract &c : kCoins) {
        for (const Quote &q : quotes) {
            // Leaves out a coin quoted in itself, which here is only BTC in BTC. The 24 coins and
            // 4 quote currencies thus make 95 pairs.
            if (qstrcmp(c.code, q.code) == 0)
                continue;
            // The decimals are chosen from this price before the random shift: ETH in BTC is 3300
            // / 65000, about 0.0508, and gets 6.
            const double price = c.price / q.usd;
            auto inst = make(market, QString::fromLatin1(c.code) + QString::fromLatin1(q.code),
                             QString::fromUtf16(c.name) + QString::fromUtf16(q.name), QStringLiteral("Cryptocurrencies"),
                             crypto_digits(price), price * rng.lognormal(0.03));
            inst->sigma_min = per_minute(c.yearly_sigma);
            inst->volume_min = 15.0 * rng.lognormal(0.8);
            inst->half_spread = price * 0.0002;
            out.push_back(std::move(inst));
        }
    }
    // Stock CFDs with made-up tickers.
    QSet<QString> tickers;
    QSet<QString> names;
    // Counts accepted tickers, so a rejected draw costs a turn but does not shorten the list.
    while (tickers.size() < 1450) {
        QString ticker;
        // Two to four letters, which allows about 475,000 tickers.
        const int letters = 2 + rng.below(3);
        for (int i = 0; i < letters; ++i)
            ticker += QLatin1Char(char('A' + rng.below(26)));
        const QString name = QString::fromUtf16(kForeignFirst[rng.below(std::size(kForeignFirst))])
            + QString::fromUtf16(kForeignSecond[rng.below(std::size(kForeignSecond))])
            + QString::fromUtf16(kForeignTail[rng.below(std::size(kForeignTail))]);
        // A clash in either the ticker or the name discards both, and the next turn draws a new
        // pair.
        if (tickers.contains(ticker) || names.contains(name))
            continue;
        tickers.insert(ticker);
        names.insert(name);
        auto inst = make(market, ticker, name, QStringLiteral("Turbo Stocks"), 2,
                         std::clamp(60.0 * rng.lognormal(0.9), 2.0, 2500.0));
        inst->sigma_min = per_minute(0.4 * rng.range(0.7, 1.4));
        inst->volume_min = 40.0 * rng.lognormal(0.8);
        // The spread is 0.03 percent of the price but at least one cent: a base of 100 gives 0.03,
        // while below about 33 the cent applies.
        inst->half_spread = std::max(0.01, inst->base * 0.0003);
        out.push_back(std::move(inst));
    }
}

// ---- indexes -----------------------------------------------------------------------------

struct Index
{
    const char *code;
    const char16_t *name;
    const char16_t *region;
    double level;
};

// These have fixed levels and names; only their volume, valuation and shares are random.
const Index kMajorIndexes[] = {
    {"000001", u"上证指数", u"沪深", 3100},     {"399001", u"深证成指", u"沪深", 9800},
    {"399006", u"创业板指", u"沪深", 1900},     {"000300", u"沪深300", u"沪深", 3600},
    {"000905", u"中证500", u"沪深", 5500},      {"000852", u"中证1000", u"沪深", 5800},
    {"000016", u"上证50", u"沪深", 2500},       {"000688", u"科创50", u"沪深", 800},
    {"899050", u"北证50", u"北京", 900},        {"HSI", u"恒生指数", u"香港", 18000},
    {"HSCEI", u"国企指数", u"香港", 6400},      {"HSTECH", u"恒生科技", u"香港", 3800},
    {"DJI", u"道琼斯", u"美国", 39000},         {"SPX", u"标普500", u"美国", 5200},
    {"IXIC", u"纳斯达克", u"美国", 16500},      {"SOX", u"费城半导体", u"美国", 4800},
    {"RUT", u"罗素2000", u"美国", 2050},        {"N225", u"日经225", u"日本", 38500},
    {"TOPIX", u"东证指数", u"日本", 2700},      {"KS11", u"韩国综合", u"韩国", 2700},
    {"TWII", u"台湾加权", u"台湾", 20000},      {"STI", u"新加坡海峡", u"新加坡", 3300},
    {"GDAXI", u"德国DAX", u"德国", 18300},      {"FTSE", u"英国富时100", u"英国", 8200},
    {"FCHI", u"法国CAC40", u"法国", 8000},      {"SX5E", u"欧洲斯托克50", u"欧洲", 5000},
    {"AS51", u"澳洲标普200", u"澳洲", 7800},    {"SENSEX", u"印度孟买SENSEX", u"印度", 74000},
    {"BVSP", u"巴西IBOVESPA", u"巴西", 125000}, {"GSPTSE", u"加拿大S&P/TSX", u"加拿大", 22000},
};

// Describes a run of generated indexes: the code is the prefix followed by a running number padded
// to code_width.
struct IndexFamily
{
    const char16_t *prefix;
    const char *code_prefix;
    int code_width; // digits after the prefix
    int first_number;
    const char16_t *region;
};

// The starting numbers keep generated codes clear of the major indexes: 399100 lies above 399001
// and 399006, and 005000 above the 000 codes. Each family uses 240 numbers, so those of width 3
// end at 339 and 340 and still fit.
const IndexFamily kFamilies[] = {
    {u"中证", "93", 4, 1, u"沪深"},   {u"国证", "98", 4, 1, u"沪深"},   {u"上证", "00", 4, 5000, u"沪深"},
    {u"深证", "399", 3, 100, u"沪深"}, {u"沪深", "H1", 4, 1, u"沪深"},  {u"恒生", "HSI", 3, 101, u"香港"},
    {u"标普", "SP", 4, 1, u"美国"},    {u"富时", "FT", 4, 1, u"英国"},
};
// 30 sectors times 8 variants give the 240 indexes of a family; more entries need more room in the
// code ranges above.
const char16_t *const kSectors[] = {u"医药", u"消费", u"银行", u"证券", u"半导体", u"新能源", u"军工", u"传媒",
                                    u"地产", u"煤炭", u"有色", u"钢铁", u"化工", u"电力", u"汽车", u"家电",
                                    u"食品", u"白酒", u"农业", u"环保", u"通信", u"芯片", u"光伏", u"储能",
                                    u"游戏", u"保险", u"基建", u"交运", u"旅游", u"软件"};
const char16_t *const kVariants[] = {u"指数", u"全指", u"龙头", u"50", u"100", u"红利", u"等权", u"成长"};

void add_indexes(std::vector<std::unique_ptr<Instrument>> &out, quint64 seed)
{
    Rng rng(stable_hash(seed, QStringLiteral("catalog|index")));
    // Adds one index. The shares are divided by the level, so the market value does not depend on
    // how high the index stands: with a random factor of 1 it is 2.0e12 at any level.
    const auto add = [&](const QString &code, const QString &name, const QString &region, double level, double sigma) {
        auto inst = make(QStringLiteral("index"), code, name, QStringLiteral("全球指数"), 2, level);
        inst->region = region;
        inst->sigma_min = per_minute(sigma);
        inst->volume_min = 2.0e5 * rng.lognormal(1.0); // lots
        // Price-earnings ratios scatter around 16 and are held between 6 and 90.
        inst->pe = std::clamp(16.0 * rng.lognormal(0.45), 6.0, 90.0);
        // Shares so that the market value lands between a few hundred billion and tens of trillions.
        inst->shares = 2.0e12 * rng.lognormal(1.2) / level;
        out.push_back(std::move(inst));
    };
    for (const Index &i : kMajorIndexes)
        add(QString::fromLatin1(i.code), QString::fromUtf16(i.name), QString::fromUtf16(i.region), i.level, 0.18);
    for (const IndexFamily &f : kFamilies) {
        // Runs on through the sectors and variants and restarts only with the next family, so
        // codes within a family do not repeat.
        int number = f.first_number;
        for (const char16_t *sector : kSectors) {
            for (const char16_t *variant : kVariants) {
                // Padding makes codes such as 930001 from the prefix 93 and the number 1. It does
                // not shorten a number that is too wide; such a number would make the code longer.
                const QString code = QString::fromLatin1(f.code_prefix)
                    + QStringLiteral("%1").arg(number++, f.code_width, 10, QLatin1Char('0'));
                add(code, QString::fromUtf16(f.prefix) + QString::fromUtf16(sector) + QString::fromUtf16(variant),
                    QString::fromUtf16(f.region), std::clamp(2500.0 * rng.lognormal(0.6), 600.0, 20000.0),
                    0.2 * rng.range(0.8, 1.5));
            }
        }
    }
}

// Where the instrument stood at start-up: yesterday's close, today's open and range, and
// the volume so far, all from its own generator.
void start_day(Instrument &inst, quint64 seed, qint64 now_ms)
{
    // The market is part of the key because codes repeat between markets: 000001 is both a stock
    // and an index, and the two must not move alike.
    Rng rng(stable_hash(seed, QStringLiteral("start|") + inst.market + QLatin1Char('|') + inst.code));
    // Live moves get a generator of their own, so adding a draw to the start-up values below
    // leaves the later price path's random sequence as it was.
    inst.rng = Rng(stable_hash(seed, QStringLiteral("live|") + inst.market + QLatin1Char('|') + inst.code));
    // The spread of one day of 240 minutes: 0.0013 per minute times about 15.5 gives about 0.02.
    const double day_sigma = inst.sigma_min * std::sqrt(240.0);
    // Each step multiplies by an exponential, which keeps prices above zero and makes rises and
    // falls proportional. Close, open and price are chained, so each starts from the one before
    // it.
    inst.prev_close = inst.base * std::exp(2.0 * day_sigma * rng.normal());
    inst.open = inst.prev_close * std::exp(0.3 * day_sigma * rng.normal());
    inst.price = inst.open * std::exp(0.8 * day_sigma * rng.normal());
    // The absolute value only lets the high move up from the larger of open and price, and the low
    // below only down from the smaller, so the day's range encloses both.
    inst.high = std::max(inst.open, inst.price) * std::exp(0.3 * day_sigma * std::abs(rng.normal()));
    inst.low = std::min(inst.open, inst.price) * std::exp(-0.3 * day_sigma * std::abs(rng.normal()));
    const qint64 day_ms = 24LL * 3600 * 1000;
    // Minutes since midnight in China, by the clock and not by trading hours: at 10:30 this is
    // 630.
    const double elapsed_min = double((now_ms + kChinaOffsetMs) % day_ms) / 60000.0;
    // At least one minute is counted, so a start just after midnight does not scale the volume
    // down to nothing.
    inst.volume = std::round(inst.volume_min * std::max(1.0, elapsed_min) * rng.lognormal(0.3));
    // Values the day's volume at the mean of open and price: 1,000 at 10.0 and 10.2 gives 10,100.
    inst.turnover = inst.volume * (inst.open + inst.price) / 2.0;
    inst.updated_ms = now_ms;
    // A running number of the day in China, which goes up by one at midnight there and not at
    // midnight UTC.
    inst.day = (now_ms + kChinaOffsetMs) / day_ms;
}

} // namespace

// Builds one market on its own: the generators are seeded per market, so the order of calls does
// not matter. An unknown market gives an empty list and no error.
std::vector<std::unique_ptr<Instrument>> make_instruments(const QString &market, quint64 seed, qint64 now_ms)
{
    std::vector<std::unique_ptr<Instrument>> out;
    if (market == QLatin1String("stock"))
        add_stocks(out, seed);
    else if (market == QLatin1String("future"))
        add_futures(out, seed, now_ms);
    else if (market == QLatin1String("foreign"))
        add_foreign(out, seed);
    else if (market == QLatin1String("index"))
        add_indexes(out, seed);
    // Runs after the whole list is built, because it needs the base price, volatility and volume
    // that the functions above set after make.
    for (auto &inst : out)
        start_day(*inst, seed, now_ms);
    return out;
}

} // namespace demo
