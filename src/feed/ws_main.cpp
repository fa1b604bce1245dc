/*
 * Turns JSON commands from the application into feed frames, and frames from the feed into
 * signals. Subscriptions live in a mutex-guarded book that the feed thread copies when it
 * connects; history requests are kept by id in m_pending until answered, superseded or past their
 * deadline. A command changes the book or m_pending first and posts its frame to the client
 * afterwards, so a reconnect can bring back what a dead connection lost. Received frames are
 * queued onto this object's thread, where m_pending, m_late and the deadline timer are used
 * without a lock. Commands have no effect before init_ws, which may run again and carries book and
 * pending requests to the new feed.
 */
#include "feed/ws_main.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutex>
#include <QMutexLocker>

#include "feed/ws_client_thread.h"
#include "settings/shared_scope.h"

// The subscriptions every connect restores. The GUI thread changes them; the feed
// thread reads a copy when it has connected.
struct SubscriptionBook
{
    // Mutable so that the const snapshot() can lock it.
    mutable QMutex mutex;
    feed::Subscriptions subs;

    feed::Subscriptions snapshot() const
    {
        // The returned copy is made before the lock is released, so the feed thread builds its
        // restore frames from it without holding up the GUI thread.
        const QMutexLocker lock(&mutex);
        return subs;
    }
};

namespace {

void log_error(const QString &text)
{
    qCCritical(lcFeed).noquote() << text;
}

// A text field of a command: nothing (missing, null, empty, 0, false) is the empty
// text, anything else its text form, trimmed.
QString command_text(const QJsonObject &data, QLatin1String key)
{
    // A value of nothing but spaces also ends up empty after trimming, so callers need only test
    // isEmpty().
    const QJsonValue v = data.value(key);
    return feed::is_blank(v) ? QString() : feed::value_text(v).trimmed();
}

// Seconds given as a positive number, in whole milliseconds (fraction dropped).
std::optional<qint64> positive_ms(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    // 1.5 gives 1500; 0.0004 gives 0.4, which truncates to 0 and so counts as no value.
    const double ms = std::trunc(v.toDouble() * 1000.0);
    // Written as a negated comparison so that NaN is refused too. The upper bound stays below the
    // largest qint64 (about 9.22e18), beyond which the cast would be undefined.
    if (!(ms > 0.0) || ms >= 9.0e18)
        return std::nullopt;
    return static_cast<qint64>(ms);
}

} // namespace

WSMain::WSMain(QString base_url, QObject *parent)
    : QObject(parent)
    , m_base_url(std::move(base_url))
    , m_book(std::make_shared<SubscriptionBook>())
    , m_deadline_timer(this)
{
    qRegisterMetaType<QuoteRows>();
    qRegisterMetaType<TickQuote>();
    qRegisterMetaType<KlineAnswer>();
    qRegisterMetaType<KlineBars>();
    m_clock.start();
    // One shot at a time: arm_deadline() sets it anew for the nearest deadline whenever m_pending
    // changes.
    m_deadline_timer.setSingleShot(true);
    connect(&m_deadline_timer, &QTimer::timeout, this, &WSMain::expire_requests);
}

WSMain::~WSMain()
{
    // Ends the feed explicitly, before any member is destroyed, whatever order the members are
    // declared in.
    m_client_thread.reset();
}

void WSMain::init_ws(const QString &username)
{
    // Never two feeds: the running one is stopped and its thread waited for.
    m_client_thread.reset();

    m_username = username;
    // Percent-encoding keeps the name inside its one parameter: "a&b" becomes "a%26b", where a
    // bare "&" would begin another. The encoded form is ASCII, so fromLatin1 loses nothing.
    m_url = QUrl(m_base_url + QStringLiteral("?api_key=") + QString::fromLatin1(QUrl::toPercentEncoding(username)),
                 QUrl::StrictMode);
    // The hook holds its own reference to the book and does not capture this: a feed thread that
    // misses its join limit is left running and may still call the hook after this object is gone.
    const std::shared_ptr<SubscriptionBook> book = m_book;
    m_client_thread = std::make_unique<WSClientThread>(
        m_url, [book] { return feed::restore_frames(book->snapshot()); }, m_reconnect_interval_ms);
    // Connected before the thread starts, so no frame is missed; queued, so display_message() runs
    // on this object's thread and not on the feed thread.
    connect(m_client_thread->client(), &WebSocketClient::message_received, this, &WSMain::display_message,
            Qt::QueuedConnection);
    connect(m_client_thread->client(), &WebSocketClient::connected, this, &WSMain::connectedSignal,
            Qt::QueuedConnection);

    // Requests a previous feed left unanswered go out on this one, oldest first.
    QList<std::pair<QString, Pending>> waiting;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        waiting.append({it.key(), it.value()});
    // Sorted by seq, the order of issue, rather than relying on the order in which m_pending
    // iterates.
    std::sort(waiting.begin(), waiting.end(), [](const auto &a, const auto &b) { return a.second.seq < b.second.seq; });
    // The thread is not running yet, so these calls wait in its event queue ahead of the start.
    // The client has stored them by the time it connects and sends them after the restore frames.
    // They keep their original deadlines.
    for (const auto &[id, pending] : waiting)
        m_client_thread->client()->send_request(id, pending.frame);

    m_client_thread->start();
    // Must follow start(): arm_deadline() sets no timer while is_running() is false.
    arm_deadline();
}

bool WSMain::is_running() const
{
    return m_client_thread && m_client_thread->is_running();
}

bool WSMain::wait(int timeout_ms)
{
    return !m_client_thread || m_client_thread->wait(timeout_ms);
}

// Leaves m_pending as it is: unanswered requests go out again with the next init_ws(), and until
// then no deadline runs.
void WSMain::stop()
{
    if (m_client_thread)
        m_client_thread->stop();
    m_deadline_timer.stop();
}

void WSMain::set_reconnect_interval(int ms)
{
    // Kept for the next feed as well as passed to the current one.
    m_reconnect_interval_ms = ms;
    if (m_client_thread)
        m_client_thread->client()->set_reconnect_interval(ms);
}

void WSMain::set_request_timeout(int ms)
{
    // Applies to later requests; one already pending keeps the deadline computed when it was made.
    m_request_timeout_ms = ms;
}

void WSMain::send_raw(const QString &text)
{
    m_client_thread->client()->send_message(text);
}

void WSMain::send_action(const QByteArray &frame)
{
    // Action frames are ASCII: the writer escapes everything else.
    m_client_thread->client()->send_message(QString::fromLatin1(frame));
}

void WSMain::send_message(const QString &text)
{
    // Also guarantees that m_client_thread is set, which send_raw(), send_action() and
    // on_history() rely on. Without a running feed the command is dropped whole: neither the book
    // nor m_pending remembers it.
    if (!is_running())
        return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Text that is not JSON goes out unchanged, as does an object with an unknown type further
    // down; JSON that is not an object is logged and dropped.
    if (error.error != QJsonParseError::NoError) {
        send_raw(text);
        return;
    }
    if (!doc.isObject()) {
        log_error(QStringLiteral("无效的行情指令: not a JSON object"));
        return;
    }
    const QJsonObject envelope = doc.object();
    const std::optional<feed::Command> command = feed::command_of(envelope.value(QLatin1String("type")));
    if (!command) {
        send_raw(text);
        return;
    }
    const QJsonValue data_value = envelope.value(QLatin1String("data"));
    if (!feed::is_blank(data_value) && !data_value.isObject()) {
        log_error(QStringLiteral("无效的行情指令: data is not an object"));
        return;
    }
    // Blank data gives an empty object here, so the two unsubscribe commands work without any
    // data.
    const QJsonObject data = data_value.toObject();
    switch (*command) {
    case feed::Command::BoardSubscribe:
        on_board_subscribe(data);
        break;
    case feed::Command::BoardUnsubscribe:
        on_board_unsubscribe();
        break;
    case feed::Command::TickFollow:
        on_tick_follow(data);
        break;
    case feed::Command::TickUnfollow:
        on_tick_unfollow();
        break;
    case feed::Command::History:
        on_history(data, feed::HistoryKind::Kline);
        break;
    case feed::Command::MoreHistory:
        on_history(data, feed::HistoryKind::More);
        break;
    }
}

void WSMain::on_board_subscribe(const QJsonObject &data)
{
    const QString market = command_text(data, QLatin1String("market"));
    QStringList codes;
    for (const QString &piece : command_text(data, QLatin1String("symbol")).split(QLatin1Char(','))) {
        const QString code = piece.trimmed();
        if (!code.isEmpty())
            codes.append(code);
    }
    if (market.isEmpty() || codes.isEmpty())
        return;
    // The frame keeps the codes as given, the book a sorted set: "700, 5,,700" sends 700, 5, 700
    // and remembers 5, 700.
    QStringList remembered = codes;
    remembered.sort();
    remembered.removeDuplicates();
    {
        const QMutexLocker lock(&m_book->mutex);
        // Each market has one entry; subscribing again replaces its codes instead of adding to
        // them, and leaves other markets alone.
        auto &markets = m_book->subs.markets;
        const auto it = std::find_if(markets.begin(), markets.end(), [&](const auto &m) { return m.first == market; });
        if (it != markets.end())
            it->second = remembered;
        else
            markets.append({market, remembered});
    }
    send_action(feed::symbols_subscribe_frame(market, codes));
}

void WSMain::on_board_unsubscribe()
{
    QList<std::pair<QString, QStringList>> markets;
    {
        const QMutexLocker lock(&m_book->mutex);
        // Takes the list and empties the book in one step, so a reconnect from here on restores no
        // board; the frames are then sent without holding the lock.
        markets.swap(m_book->subs.markets);
    }
    for (const auto &market : std::as_const(markets))
        send_action(feed::symbols_unsubscribe_frame(market.first));
}

void WSMain::on_tick_follow(const QJsonObject &data)
{
    const feed::TickSub wanted{command_text(data, QLatin1String("market")), command_text(data, QLatin1String("symbol"))};
    const bool usable = !wanted.market.isEmpty() && !wanted.symbol.isEmpty();
    std::optional<feed::TickSub> held;
    {
        const QMutexLocker lock(&m_book->mutex);
        held = m_book->subs.tick;
        // An unusable follow clears the held one too, so no reconnect brings it back.
        m_book->subs.tick = usable ? std::optional<feed::TickSub>(wanted) : std::nullopt;
    }
    // At most one tick subscription is held. Going from symbol 700 to 5 unsubscribes 700, then
    // subscribes 5; following 700 again just repeats the subscribe; an unusable follow only
    // unsubscribes.
    if (held && !(*held == wanted))
        send_action(feed::tick_unsubscribe_frame(held->market, held->symbol));
    if (usable)
        send_action(feed::tick_subscribe_frame(wanted.market, wanted.symbol));
}

void WSMain::on_tick_unfollow()
{
    std::optional<feed::TickSub> held;
    {
        const QMutexLocker lock(&m_book->mutex);
        held.swap(m_book->subs.tick);
    }
    if (held)
        send_action(feed::tick_unsubscribe_frame(held->market, held->symbol));
}

void WSMain::on_history(const QJsonObject &data, feed::HistoryKind kind)
{
    const QString market = command_text(data, QLatin1String("market"));
    const QString symbol = command_text(data, QLatin1String("symbol"));
    const QString timeframe = command_text(data, QLatin1String("period")).toUpper();
    if (market.isEmpty() || symbol.isEmpty() || timeframe.isEmpty())
        return;

    // Stays 0 for a latest-history request, and for an older page with no usable time. When both
    // times are usable, utc_to wins.
    qint64 from_time = 0;
    if (kind == feed::HistoryKind::More) {
        if (const auto to = positive_ms(data.value(QLatin1String("utc_to"))))
            from_time = *to;
        else if (const auto from = positive_ms(data.value(QLatin1String("utc_from"))))
            from_time = *from;
    }
    // The separator keeps different triples apart: without it, "A" with "BC" and "AB" with "C"
    // would give the same key.
    const QString series = market + QLatin1Char('\n') + symbol + QLatin1Char('\n') + timeframe;
    if (kind == feed::HistoryKind::Kline) {
        // The answers to every older history request would be drawn under the wrong
        // instrument or period, so they no longer matter; an older latest-history request
        // of this same series is not sent again, but its bars are still welcome.
        QList<std::pair<qint64, QString>> same_series;
        for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
            m_client_thread->client()->drop_request(it.key());
            if (it->kind == feed::HistoryKind::Kline && it->series == series)
                same_series.append({it->seq, it.key()});
        }
        m_pending.clear();
        m_late.removeIf([&series](const Late &late) { return late.series != series; });
        // Oldest first, so that when listen_late() runs over its limit it is the oldest ids that
        // go.
        std::sort(same_series.begin(), same_series.end());
        for (const auto &[seq, old_id] : std::as_const(same_series))
            listen_late(old_id, series);
    }

    ++m_req_seq;
    const QString id = feed::make_req_id(kind, QDateTime::currentMSecsSinceEpoch(), m_req_seq);
    const QString frame = QString::fromLatin1(feed::kline_sync_frame(market, symbol, timeframe, from_time, id));
    // The deadline counts from m_clock, not the time of day, so setting the system clock does not
    // shift it. The frame is stored whole so that init_ws() can send it again under the same id.
    m_pending.insert(id, Pending{kind, m_clock.elapsed() + m_request_timeout_ms, m_req_seq, frame, series});
    m_client_thread->client()->send_request(id, frame);
    arm_deadline();
}

// The two kinds report failure differently: a latest-history retry carries no bars at all, while
// an older page passes its bars and the flag on together.
void WSMain::answer(feed::HistoryKind kind, const KlineBars &bars, bool retry)
{
    if (kind == feed::HistoryKind::Kline)
        emit newDataSignal(retry ? KlineAnswer::make_retry() : KlineAnswer{bars, false});
    else
        emit moreDataSignal(KlineAnswer{bars, retry}); // retry: a failed page, not the start of history
}

void WSMain::display_message(const QString &text)
{
    using Kind = feed::ServerFrame::Kind;
    const feed::ServerFrame frame = feed::parse_frame(text);
    switch (frame.kind) {
    case Kind::Ignored:
        return;
    case Kind::NotJson:
        log_error(QStringLiteral("接收到的消息格式无效"));
        return;
    case Kind::Failed:
        log_error(QStringLiteral("接收数据异常：") + frame.problem);
        return;
    case Kind::Quotes:
        // Dropped rows are only logged; the rows that could be read still go out.
        if (frame.dropped_rows > 0)
            log_error(QStringLiteral("接收数据异常：") + frame.problem
                      + QStringLiteral("（共 %1 行，已丢弃）").arg(frame.dropped_rows));
        emit quotesSignal(frame.quotes);
        return;
    case Kind::Tick:
        emit realDataSignal(frame.tick);
        return;
    case Kind::Error:
        log_error(QStringLiteral("ws error: ") + frame.error_text);
        return;
    case Kind::Result:
        break;
    }

    // An id never issued, answered before, or superseded by a newer request: dropped.
    const auto it = m_pending.constFind(frame.req_id);
    // A late id is found by position, since removeAt() needs an index; a position equal to the
    // size means not found. The entry is removed whatever the answer holds, so one late id is
    // served at most once.
    if (it == m_pending.cend()) {
        // Bars for a latest-history request past its limit are passed on; its "retry"
        // was given already.
        const qsizetype late = std::find_if(m_late.cbegin(), m_late.cend(),
                                            [&frame](const Late &l) { return l.id == frame.req_id; })
            - m_late.cbegin();
        if (late == m_late.size())
            return;
        m_late.removeAt(late);
        if (!frame.problem.isEmpty() || frame.retry)
            return;
        if (frame.dropped_bars > 0)
            log_error(QStringLiteral("接收数据异常：%1 根K线的时间无法识别，已丢弃").arg(frame.dropped_bars));
        answer(feed::HistoryKind::Kline, frame.bars, false);
        return;
    }
    // Copied before the erase, which invalidates the iterator. The entry must be gone before
    // answer() emits, because a directly connected receiver may call on_history() and change
    // m_pending.
    const feed::HistoryKind kind = it->kind;
    m_pending.erase(it);
    // Otherwise the client would send the answered request again after its next connect.
    if (m_client_thread)
        m_client_thread->client()->drop_request(frame.req_id);
    arm_deadline();

    if (!frame.problem.isEmpty()) {
        log_error(QStringLiteral("接收数据异常：") + frame.problem);
        // An unreadable answer gives a latest-history request an empty result without retry, but
        // an older page a retry, so that the failure is not taken for the start of history.
        answer(kind, {}, kind == feed::HistoryKind::More);
        return;
    }
    if (frame.dropped_bars > 0)
        log_error(QStringLiteral("接收数据异常：%1 根K线的时间无法识别，已丢弃").arg(frame.dropped_bars));
    answer(kind, frame.bars, frame.retry);
}

// Requests the server left unanswered past the time limit: both kinds are answered "retry"
// (the latest history is asked for again, an older page may be asked for again later). One at a time, since a receiver
// may make a new request (and so supersede the rest) while it handles its answer.
void WSMain::expire_requests()
{
    for (;;) {
        // Clock and search start afresh on each pass, since no iterator into m_pending can be
        // trusted to survive the signal emitted below.
        const qint64 now = m_clock.elapsed();
        const auto it = std::find_if(m_pending.cbegin(), m_pending.cend(),
                                     [now](const Pending &p) { return p.deadline_ms <= now; });
        if (it == m_pending.cend())
            break;
        const QString id = it.key();
        const feed::HistoryKind kind = it->kind;
        const QString series = it->series;
        m_pending.erase(it);
        if (m_client_thread)
            m_client_thread->client()->drop_request(id);
        log_error(QStringLiteral("K线请求超时未应答: ") + id);
        // Must come before answer(): if the receiver at once asks for another series, on_history()
        // can then remove this entry from m_late. Added afterwards, it would let bars of the old
        // series through.
        if (kind == feed::HistoryKind::Kline)
            listen_late(id, series);
        answer(kind, {}, true);
    }
    arm_deadline();
}

void WSMain::arm_deadline()
{
    // A frame still queued when the feed was stopped can lead here, so the running state is
    // checked again.
    if (m_pending.isEmpty() || !is_running()) {
        m_deadline_timer.stop();
        return;
    }
    qint64 next = m_pending.cbegin()->deadline_ms;
    for (const Pending &p : std::as_const(m_pending))
        next = std::min(next, p.deadline_ms);
    // With deadlines at 12000 and 15000 and the clock at 11500, the timer is set to 500 ms. An
    // overdue deadline gives 0 and fires on the next pass of the event loop. The one-day cap keeps
    // the value within int; firing early is harmless, as expire_requests() finds nothing due and
    // arms the timer again.
    m_deadline_timer.start(int(std::clamp<qint64>(next - m_clock.elapsed(), 0, 24 * 3600 * 1000)));
}

void WSMain::listen_late(const QString &id, const QString &series)
{
    m_late.append(Late{id, series});
    // Bounds the list, since an id the server never answers would otherwise stay until a request
    // for another series clears it.
    if (m_late.size() > kLateRequests)
        m_late.removeFirst();
}

WSMain &WS()
{
    return shared::get<WSMain>("WS");
}
