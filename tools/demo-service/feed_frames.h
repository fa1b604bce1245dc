#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "demo-service/market_model.h"

namespace demo {

// The texts the demo feed sends: compact JSON with members in a fixed order and non-ASCII
// as \uXXXX escapes, each one WebSocket text frame.
//
//   {"type": "update", "topic": "symbols_list:stock", "data": [quote rows]}
//   {"type": "update", "topic": "tick:future.rb2510", "data": {tick}}
//   {"type": "result", "req_id": "kline-…-1", "data": {"status": "ok", "bars": [...]}}
//   {"type": "error", "error": {"code": 400, "message": "…"}}
//
// Quote rows are keyed by the quote board's headings: the price layout (代码, 品种, 涨跌,
// 涨幅, 当前价, 买价, 卖价, 最高价, 最低价, 昨收, 报价时间) for stocks, futures and foreign
// markets, the index layout (代码, 品种, 涨幅, 最新, …, 市场, 时间) for indexes. Prices are
// rounded to the instrument's digits (精度 of its code list).
QByteArray quotes_frame(const QString &market, const QList<const Instrument *> &rows, qint64 now_ms);
QByteArray tick_frame(const Instrument &instrument, qint64 now_ms);
// status "ok" with the bars; any other status with none.
QByteArray bars_frame(const QString &req_id, const Instrument *instrument, const QString &timeframe,
                      const QList<Bar> &bars, const QString &status = QStringLiteral("ok"));
QByteArray error_frame(int code, const QString &message, const QString &req_id = {});

} // namespace demo
