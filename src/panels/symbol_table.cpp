/*
 * Shows the chart instrument's bid and ask in a small table whose cells live in m_data. A tick
 * enters through show_tick, which drops it if it equals the cached one, lets the subclass's
 * write_tick change the frame and then has the model follow. reset installs that model, so it must
 * run before the first tick.
 */
#include "panels/symbol_table.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include "board/base_pandas_model.h"
#include "fluent/table_view.h"

QString tick_value_text(const QJsonValue &value)
{
    // A JSON number keeps its kind (whole or fractional), null and a missing value read
    // as no value: the same text a table cell gives them.
    return cell_text(value.isUndefined() ? QVariant() : value.toVariant());
}

bool same_tick(const TickQuote &a, const TickQuote &b)
{
    return a.ask == b.ask && a.bid == b.bid && a.last == b.last && a.symbol == b.symbol
           && a.timestamp == b.timestamp && a.volume == b.volume;
}

void install_frame_model(QAbstractItemView *view, DataFrame *frame, BasePandasModel *&model)
{
    BasePandasModel *old_model = model;
    // setModel gives the view a new selection model without deleting the old one, so the old
    // pointer is taken first. The old objects go only after the view has moved to the new model.
    QItemSelectionModel *old_selection = view->selectionModel();
    model = new BasePandasModel(frame, view);
    view->setModel(model);
    delete old_selection;
    delete old_model;
}

namespace {

DataFrame empty_card()
{
    return DataFrame({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")},
                     {{QStringLiteral("买价"), QString(""), QStringLiteral("卖价"), QString("")},
                      {QStringLiteral("涨跌"), QString(""), QStringLiteral("涨幅"), QString("")}});
}

} // namespace

TickTable::TickTable(const QString &title, QWidget *page_symbol)
    : TitleTable(title, page_symbol)
    , m_page_symbol(page_symbol)
{
}

void TickTable::reset(DataFrame frame)
{
    m_data = std::move(frame);
    install_frame_model(tableView(), &m_data, m_model);
}

bool TickTable::show_tick(const TickQuote &data)
{
    // Fields without a cell count too: a tick that differs only in volume is still shown as new.
    if (m_cache_data && same_tick(*m_cache_data, data))
        return false;
    write_tick(data);
    m_model->update_data(&m_data);
    m_cache_data = data;
    return true;
}

SymbolTable::SymbolTable(QWidget *page_symbol)
    : TickTable(QStringLiteral("报价"), page_symbol)
{
    init_data();
}

void SymbolTable::init_data()
{
    reset(empty_card());
}

void SymbolTable::write_tick(const TickQuote &data)
{
    // Each row runs label, value, label, value, so the values sit in columns 1 and 3.
    m_data.set(0, 1, tick_value_text(data.bid));
    m_data.set(0, 3, tick_value_text(data.ask));
}
