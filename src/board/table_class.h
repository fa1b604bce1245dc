#pragma once

#include <utility>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The quote board's fixed tables, keyed by market ("stock", "future", "foreign", "index",
// "etf") or, for the products, by futures exchange. Built once, never changed.

// Ordered (label or code, value) pairs: the order is the button order.
using OrderedPairs = QList<std::pair<QString, QString>>;

// Market -> (button label, exchange key) of its exchange buttons.
const QHash<QString, OrderedPairs> &TABLE_BAR();
// Market -> the board's column headings, in order (also the quote rows' keys).
const QHash<QString, QStringList> &HEAD_TABLE();
// Market -> the column widths in pixels, one per heading.
const QHash<QString, QList<int>> &HEAD_WIDTH();
// Futures exchange -> (product code, product name) of its product buttons.
const QHash<QString, OrderedPairs> &product_pairs();
