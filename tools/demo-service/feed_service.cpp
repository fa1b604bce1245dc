/*
 * Keeps one record of subscriptions per WebSocket and pushes simulated market data to it. A text
 * frame is parsed in on_text, which hands its params to the handler for its action; the handler
 * changes the record or asks the market model for bars, and replies through send. Two timers walk
 * the same records, first advancing the instruments being watched and then sending their state, so
 * handlers and timers share both the records and the model. The records hold plain pointers to
 * instruments owned by the model, which therefore has to outlive the service.
 */
#include "demo-service/feed_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QWebSocket>

#include "demo-service/demo_log.h"
#include "demo-service/feed_frames.h"
#include "demo-service/market_model.h"

namespace demo {

namespace {

constexpr int kQuoteIntervalMs = 1000;
constexpr int kTickIntervalMs = 250;
constexpr int kHistoryCount = 200;
constexpr qsizetype kMaxBoardRows = 3000;
constexpr qsizetype kMaxTicks = 20;
constexpr quint64 kMaxMessageBytes = 1 << 20;
// The limit is 8 MiB of unsent bytes per socket. It is tested before a frame is queued, so one
// frame may still carry the queue past it.
constexpr qint64 kMaxBacklogBytes = 8 << 20;

qint64 now_ms()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// Both timers run from construction on; with no clients their loops have nothing to do. They are
// members as well as children of this object, and being destroyed before the QObject base they
// leave its child list in time.
FeedService::FeedService(MarketModel &model, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_quote_timer(this)
    , m_tick_timer(this)
{
    connect(&m_quote_timer, &QTimer::timeout, this, &FeedService::on_quote_timer);
    connect(&m_tick_timer, &QTimer::timeout, this, &FeedService::on_tick_timer);
    m_quote_timer.start(kQuoteIntervalMs);
    m_tick_timer.start(kTickIntervalMs);
}

FeedService::~FeedService()
{
    for (auto &[socket, client] : m_clients) {
        // The signals are cut first because abort can emit disconnected, and on_closed would then
        // erase the entry this loop is standing on.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

void FeedService::accept(QWebSocket *socket)
{
    const QString peer = socket->peerAddress().toString() + QLatin1Char(':') + QString::number(socket->peerPort());
    if (socket->requestUrl().path() != QLatin1String("/ws")) {
        log_line(QStringLiteral("feed %1: refused, no feed at %2").arg(peer, socket->requestUrl().path()));
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("the feed is at /ws"));
        // A refused socket has no entry in m_clients, so the destructor would not find it; its
        // deletion has to be arranged here.
        socket->deleteLater();
        return;
    }
    log_line(QStringLiteral("feed %1: connected").arg(peer));
    socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    // The entry is made before any frame arrives, so that the destructor also finds a client that
    // has said nothing.
    client(socket);
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) { on_text(socket, text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &) {
        send(client(socket), error_frame(400, QStringLiteral("binary frames are not understood")));
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { on_closed(socket); });
}

// Finds the entry or creates it. The reference stays good while other clients come and go, since
// std::map does not move its nodes; only erasing this socket's entry ends it.
FeedService::Client &FeedService::client(QWebSocket *socket)
{
    Client &c = m_clients[socket];
    c.socket = socket;
    return c;
}

// Ends any Client reference for this socket. The socket is still emitting its own signal here, so
// it is deleted later, from the event loop, and not on the spot.
void FeedService::on_closed(QWebSocket *socket)
{
    m_clients.erase(socket);
    socket->disconnect(this);
    socket->deleteLater();
}

void FeedService::send(Client &c, const QByteArray &frame, bool droppable)
{
    if (c.socket->state() != QAbstractSocket::ConnectedState)
        return;
    // A dropped update is not kept for later: the next timer round sends the state of that moment,
    // so a slow reader misses steps but gets no stale backlog from them.
    if (droppable && c.socket->bytesToWrite() > kMaxBacklogBytes)
        return;
    c.socket->sendTextMessage(QString::fromLatin1(frame)); // the writer escapes all but ASCII
}

void FeedService::on_text(QWebSocket *socket, const QString &text)
{
    Client &c = client(socket);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        send(c, error_frame(400, QStringLiteral("a frame must be one JSON object")));
        return;
    }
    const QJsonObject frame = doc.object();
    const QString action = frame.value(QLatin1String("action")).toString();
    const QJsonValue params_value = frame.value(QLatin1String("params"));
    // Missing or null params pass and become an empty object below, leaving each handler to refuse
    // what it lacks; a string, number or array is refused here.
    if (!params_value.isUndefined() && !params_value.isNull() && !params_value.isObject()) {
        send(c, error_frame(400, QStringLiteral("params must be an object")));
        return;
    }
    const QJsonObject params = params_value.toObject();
    if (action == QLatin1String("symbols_list.subscribe"))
        subscribe_board(c, params);
    else if (action == QLatin1String("symbols_list.unsubscribe"))
        unsubscribe_board(c, params);
    else if (action == QLatin1String("tick.subscribe"))
        subscribe_tick(c, params);
    else if (action == QLatin1String("tick.unsubscribe"))
        unsubscribe_tick(c, params);
    else if (action == QLatin1String("kline.sync"))
        kline_sync(c, params, frame.value(QLatin1String("req_id")).toString());
    else
        send(c, error_frame(400, QStringLiteral("unknown action")));
}

void FeedService::subscribe_board(Client &c, const QJsonObject &params)
{
    const QString market = params.value(QLatin1String("market")).toString();
    const QJsonValue symbols = params.value(QLatin1String("symbols"));
    if (!MarketModel::markets().contains(market) || !symbols.isArray()) {
        send(c, error_frame(400, QStringLiteral("symbols_list.subscribe needs a known market and a list of symbols")));
        return;
    }
    Board board{market, {}};
    for (const QJsonValue &symbol : symbols.toArray()) {
        // Unknown symbols are skipped without an error, and a repeated one keeps its first
        // position. The row limit therefore counts accepted rows, not the symbols asked for.
        Instrument *inst = m_model.find(market, symbol.toString());
        if (inst && !board.rows.contains(inst))
            board.rows.append(inst);
        if (board.rows.size() >= kMaxBoardRows)
            break;
    }
    // A market's list replaces the one subscribed before, as the client's own book does.
    const auto it = std::find_if(c.boards.begin(), c.boards.end(), [&](const Board &b) { return b.market == market; });
    // Replacing in place keeps at most one board per market, so a timer round sends a client no
    // market twice.
    if (it != c.boards.end())
        *it = board;
    else
        c.boards.append(board);
    const qint64 now = now_ms();
    for (Instrument *inst : std::as_const(board.rows))
        m_model.advance(*inst, now);
    send_board(c, board, now);
}

void FeedService::unsubscribe_board(Client &c, const QJsonObject &params)
{
    const QString market = params.value(QLatin1String("market")).toString();
    if (!MarketModel::markets().contains(market)) {
        send(c, error_frame(400, QStringLiteral("symbols_list.unsubscribe needs a known market")));
        return;
    }
    c.boards.removeIf([&](const Board &b) { return b.market == market; });
}

void FeedService::subscribe_tick(Client &c, const QJsonObject &params)
{
    Instrument *inst = m_model.find(params.value(QLatin1String("market")).toString(),
                                    params.value(QLatin1String("symbol")).toString());
    if (!inst) {
        send(c, error_frame(404, QStringLiteral("tick.subscribe: unknown market or symbol")));
        return;
    }
    // The list is in order of subscription: with 20 instruments held, a new one pushes out the
    // oldest. Subscribing again to one already held does not move it, but still gets a tick at
    // once.
    if (!c.ticks.contains(inst)) {
        if (c.ticks.size() >= kMaxTicks)
            c.ticks.removeFirst();
        c.ticks.append(inst);
    }
    const qint64 now = now_ms();
    m_model.advance(*inst, now);
    send(c, tick_frame(*inst, now));
}

void FeedService::unsubscribe_tick(Client &c, const QJsonObject &params)
{
    Instrument *inst = m_model.find(params.value(QLatin1String("market")).toString(),
                                    params.value(QLatin1String("symbol")).toString());
    // An unknown symbol gives a null pointer here. Subscribing never stores null, so nothing is
    // removed and no error is sent.
    c.ticks.removeAll(inst);
}

void FeedService::kline_sync(Client &c, const QJsonObject &params, const QString &req_id)
{
    const QString timeframe = params.value(QLatin1String("timeframe")).toString();
    if (req_id.isEmpty()) {
        send(c, error_frame(400, QStringLiteral("kline.sync needs a req_id")));
        return;
    }
    // Every request id gets one answer: bars, or none after an error frame.
    const auto refuse = [&](int code, const QString &message, const Instrument *inst = nullptr) {
        send(c, error_frame(code, message, req_id));
        send(c, bars_frame(req_id, inst, timeframe, {}, QStringLiteral("error")));
    };
    Instrument *inst = m_model.find(params.value(QLatin1String("market")).toString(),
                                    params.value(QLatin1String("symbol")).toString());
    if (!inst) {
        refuse(404, QStringLiteral("kline.sync: unknown market or symbol"));
        return;
    }
    const PeriodSpec *period = find_period(timeframe);
    if (!period) {
        refuse(400, QStringLiteral("kline.sync: unknown timeframe"), inst);
        return;
    }
    const QJsonValue from = params.value(QLatin1String("from_time"));
    // A missing or null from_time reads as 0 and asks for the latest bars. The upper bound keeps
    // the cast to qint64 in range, and the cast cuts fractions, so 0.5 also counts as 0.
    if (!(from.isUndefined() || from.isNull() || (from.isDouble() && from.toDouble() >= 0 && from.toDouble() < 1e16))) {
        refuse(400, QStringLiteral("kline.sync: from_time must be a time in ms, or 0"), inst);
        return;
    }
    const qint64 from_time = qint64(from.toDouble());
    const qint64 now = now_ms();
    const QList<Bar> bars = from_time == 0 ? m_model.latest(*inst, *period, now, kHistoryCount)
                                           : m_model.before(*inst, *period, from_time, now, kHistoryCount);
    send(c, bars_frame(req_id, inst, period->code, bars));
}

// An empty board sends nothing. The rows are copied because a list of Instrument pointers does not
// convert to a list of const ones.
void FeedService::send_board(Client &c, const Board &board, qint64 now_ms)
{
    if (board.rows.isEmpty())
        return;
    QList<const Instrument *> rows;
    rows.reserve(board.rows.size());
    for (const Instrument *inst : board.rows)
        rows.append(inst);
    send(c, quotes_frame(board.market, rows, now_ms), true);
}

// Advancing everything before sending anything gives clients that share an instrument the same
// prices in one round.
void FeedService::on_quote_timer()
{
    const qint64 now = now_ms();
    // Each watched instrument moves once, however many clients watch it.
    for (auto &[socket, c] : m_clients) {
        for (const Board &board : std::as_const(c.boards)) {
            for (Instrument *inst : board.rows)
                m_model.advance(*inst, now);
        }
    }
    for (auto &[socket, c] : m_clients) {
        for (const Board &board : std::as_const(c.boards))
            send_board(c, board, now);
    }
}

// Works in the same two passes as on_quote_timer and on the same instruments, so moves made here
// also show in the next board update.
void FeedService::on_tick_timer()
{
    const qint64 now = now_ms();
    for (auto &[socket, c] : m_clients) {
        for (Instrument *inst : std::as_const(c.ticks))
            m_model.advance(*inst, now);
    }
    for (auto &[socket, c] : m_clients) {
        for (const Instrument *inst : std::as_const(c.ticks))
            send(c, tick_frame(*inst, now), true);
    }
}

} // namespace demo
