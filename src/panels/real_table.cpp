#include "panels/real_table.h"

#include <QScrollBar>

#include "board/base_pandas_model.h"
#include "core/time_helpers.h"
#include "fluent/table_view.h"
#include "panels/symbol_table.h"

RealTable::RealTable(QWidget *page_symbol)
    : TickTable(QStringLiteral("交易明细"), page_symbol)
{
    // Follow the end: a range that changes while the last row was in view (the panel shown
    // or resized, a row added) keeps it in view.
    QScrollBar *bar = tableView()->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_at_end = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_at_end)
            bar->setValue(maximum);
    });
    init_data();
}

void RealTable::init_data()
{
    reset(DataFrame({QStringLiteral("时间"), QStringLiteral("价格"), QStringLiteral("交易量")}));
    m_at_end = true;
}

void RealTable::set_real_data(const TickQuote &data)
{
    if (!show_tick(data))
        return;
    // The new row counts only once the view has laid the rows out again: scrollToBottom
    // runs that layout first, so the maximum it scrolls to is the new one.
    m_at_end = true;
    tableView()->scrollToBottom();
}

void RealTable::write_tick(const TickQuote &data)
{
    if (m_data.row_count() >= max_rows)
        m_data.remove_rows(0, m_data.row_count() - max_rows + 1);
    m_data.append_row({convert_now_to_time(), tick_value_text(data.bid), QString::number(data.volume)});
}
