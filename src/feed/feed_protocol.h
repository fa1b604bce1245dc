#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QLoggingCategory>
#include <QMetaType>
#include <QString>
#include <QStringList>

class QJsonObject;

namespace fluent {
class JsonWriter;
}

// The feed's lines reach the shared log at error level; the category lets
// QT_LOGGING_RULES filter them by area ("vorn.feed").
Q_DECLARE_LOGGING_CATEGORY(lcFeed)

// One K-line bar as the chart draws it: the bar's local time "yyyy-MM-dd HH:mm:ss" and
// the prices and volume exactly as the server wrote them, all as text (empty where the
// server sent nothing).
struct KlineBar
{
    QString datetime;
    QString open;
    QString high;
    QString low;
    QString close;
    QString volume;

    friend bool operator==(const KlineBar &, const KlineBar &) = default;
};
using KlineBars = QList<KlineBar>;

// The answer to a latest-history request: the bars (possibly none), or the server's
// (or the feed's) request to ask again, which carries no bars.
struct KlineAnswer
{
    KlineBars bars;
    bool retry = false;

    static KlineAnswer make_retry() { return KlineAnswer{{}, true}; }
};

// One tick of the followed instrument. ask, bid, last and symbol are the server's values
// unchanged (undefined when absent); timestamp is whole seconds as text; volume is 0.
struct TickQuote
{
    QJsonValue ask;
    QJsonValue bid;
    QJsonValue last;
    QJsonValue symbol;
    QString timestamp;
    int volume = 0;
};

// Quote rows of one board batch exactly as received: JSON objects keyed by the board's
// Chinese column headings (DataFrame::from_records reads them); the board merges them by
// "代码" (the index board by "品种").
using QuoteRows = QJsonArray;

Q_DECLARE_METATYPE(KlineBar)
Q_DECLARE_METATYPE(KlineAnswer)
Q_DECLARE_METATYPE(TickQuote)

// The wire protocol of the market feed: the action frames we send and the reading of the
// server's "update", "result" and "error" frames into records. Pure functions: no state,
// no logging; the feed service decides what to log and emit.
namespace feed {

// The commands screens hand to the feed (WS().send_message) as {"type": N, "data": {...}}.
enum class Command : int {
    BoardSubscribe = 1,     // the board's visible rows of a market
    BoardUnsubscribe = 101, // every board subscription
    TickFollow = 2,         // one instrument's ticks
    TickUnfollow = 102,
    History = 3,     // latest K-line history, answered on newDataSignal
    MoreHistory = 4, // older history, answered on moreDataSignal
};

// The command a "type" value names; none for anything else (a text, 5, 1.5).
std::optional<Command> command_of(const QJsonValue &type);

enum class HistoryKind { Kline, More };

// The text form of a JSON value: a text unchanged, a number in decimal that reads back
// as the same number (an integer without a decimal point), true/false, arrays and
// objects as compact JSON, null and undefined as the empty text.
QString value_text(const QJsonValue &v);

// False for what counts as "nothing" in a command or frame field: undefined, null, 0,
// false, an empty text, an empty array or object.
bool is_blank(const QJsonValue &v);

// "yyyy-MM-dd HH:mm:ss" local time of a bar's "t_local_ms" (a number, cut toward zero,
// or a text holding a decimal whole number); no value when it cannot be read or lies
// outside the years 1 to 9999.
std::optional<QString> bar_datetime(const QJsonValue &t_local_ms);

// The same for a time already read as a whole number of milliseconds, and for many such
// times at once (bars close together are quicker that way).
std::optional<QString> bar_datetime_of_ms(qint64 ms);
QList<std::optional<QString>> bar_datetimes_of_ms(const QList<qint64> &times);

// A text holding a decimal whole number: optional blanks around, an optional sign, then
// at most 18 digits.
std::optional<qint64> whole_number_text(QStringView text);

// A bar object as a KlineBar; no value when its time cannot be read.
std::optional<KlineBar> read_bar(const QJsonObject &bar);

// A tick object as a TickQuote; no value, with the reason in *problem, when
// "ts_local_ms" is not a number or out of range.
std::optional<TickQuote> read_tick(const QJsonObject &tick, QString *problem);

// One server frame, read.
struct ServerFrame
{
    enum class Kind {
        Ignored, // a type we do not handle, or an update we do not read
        NotJson, // the text is no JSON document
        Failed,  // JSON, but unusable (problem says why)
        Quotes,
        Tick,
        Result,  // req_id is set; problem is set when the payload is unusable
        Error,
    };

    Kind kind = Kind::Ignored;
    QString problem;
    QuoteRows quotes;
    TickQuote tick;
    QString req_id;
    bool retry = false;
    KlineBars bars;
    int dropped_bars = 0; // bars left out because their time could not be read
    int dropped_rows = 0; // quote rows left out because they are not objects
    QString error_text;
};

// A history answer is read straight from its text where it can be (read_result_frame),
// everything else through the JSON tree (parse_frame_tree); both give the same records.
ServerFrame parse_frame(const QString &text);
ServerFrame parse_frame_tree(const QString &text);

// Action frames, written compact with the members in order and non-ASCII as \uXXXX.
using Params = QList<std::pair<QString, QJsonValue>>;
QByteArray action_frame(const QString &action, const Params &params = {}, const QString &req_id = {});
QByteArray symbols_subscribe_frame(const QString &market, const QStringList &symbols);
QByteArray symbols_unsubscribe_frame(const QString &market);
QByteArray tick_subscribe_frame(const QString &market, const QString &symbol);
QByteArray tick_unsubscribe_frame(const QString &market, const QString &symbol);
QByteArray kline_sync_frame(const QString &market, const QString &symbol, const QString &timeframe,
                            qint64 from_time, const QString &req_id);

// A command for WSMain::send_message: {"type": N, "data": {...}} written
// compact, keys in order; `data` writes the members of "data", and without it the command
// has no "data" at all ({"type": 101}).
QString feed_command(Command type, const std::function<void(fluent::JsonWriter &)> &data = {});

// "kline-<ms>-<seq>" or "more-<ms>-<seq>".
QString make_req_id(HistoryKind kind, qint64 now_ms, qint64 seq);

// The subscriptions that every connect restores.
struct TickSub
{
    QString market;
    QString symbol;

    friend bool operator==(const TickSub &, const TickSub &) = default;
};

struct Subscriptions
{
    // market -> its codes, sorted and each once; markets in the order first subscribed
    QList<std::pair<QString, QStringList>> markets;
    std::optional<TickSub> tick;
};

// The board subscriptions in market order, then the tick subscription.
QList<QByteArray> restore_frames(const Subscriptions &subs);

} // namespace feed
