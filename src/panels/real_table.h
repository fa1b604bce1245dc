#pragma once

#include <optional>

#include "board/base_table.h"
#include "core/data_frame.h"
#include "feed/feed_protocol.h"

class BasePandasModel;

// The trade list "交易明细" of the info panel's first page: one row per new tick, oldest
// first, at most 21 rows (then each new row pushes the oldest out): the local time the
// tick was handled ("HH:mm:ss"), its bid and its volume. A tick equal to the last one
// shown adds nothing; the last tick shown is remembered across resets. The list keeps
// its newest row in view: it scrolls to the end on every new row, and stays at the end
// when its size changes while it was there.
class RealTable final : public TitleTable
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

    QWidget *page_symbol() const { return m_page_symbol; }
    const DataFrame &data() const { return m_data; }
    const std::optional<TickQuote> &cache_data() const { return m_cache_data; }
    BasePandasModel *model() const { return m_model; }

private:
    QWidget *m_page_symbol = nullptr;
    DataFrame m_data;
    std::optional<TickQuote> m_cache_data;
    BasePandasModel *m_model = nullptr;
    bool m_at_end = true; // the view shows the last row
};
