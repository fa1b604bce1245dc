#pragma once

#include "panels/symbol_table.h"

// The trade list "交易明细" of the info panel's first page: one row per new tick, oldest
// first, at most 21 rows (then each new row pushes the oldest out): the local time the
// tick was handled ("HH:mm:ss"), its bid and its volume. A tick equal to the last one
// shown adds nothing; the last tick shown is remembered across resets. The list keeps
// its newest row in view: it scrolls to the end on every new row, and stays at the end
// when its size changes while it was there.
class RealTable final : public TickTable
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RealTable)
public:
    static constexpr int max_rows = 21;

    // page_symbol: the holding page, also the parent.
    explicit RealTable(QWidget *page_symbol = nullptr);

    // No rows: a new frame under a new model.
    void init_data();
    void set_real_data(const TickQuote &data);

private:
    void write_tick(const TickQuote &data) override;

    bool m_at_end = true; // the view shows the last row
};
