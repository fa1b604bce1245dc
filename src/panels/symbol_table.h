#pragma once

#include <optional>

#include "board/base_table.h"
#include "core/data_frame.h"
#include "feed/feed_protocol.h"

class BasePandasModel;
class QAbstractItemView;

// The text a quote cell shows for one tick value: a text as it is, a whole number in
// decimal, a fractional number in its shortest form with a fraction ("812.0", "812.35"),
// never cut or padded to the instrument's digits; a value the tick lacks as "None".
QString tick_value_text(const QJsonValue &value);
// Whether two ticks hold the same values in every field (numbers by value).
bool same_tick(const TickQuote &a, const TickQuote &b);

// A titled table of the info panel's first page that shows the chart instrument's ticks
// from its own frame. A tick equal to the last one shown changes nothing; the last tick
// shown is remembered across resets.
class TickTable : public TitleTable
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TickTable)
public:
    QWidget *page_symbol() const { return m_page_symbol; }
    const DataFrame &data() const { return m_data; }
    const std::optional<TickQuote> &cache_data() const { return m_cache_data; }
    BasePandasModel *model() const { return m_model; }

protected:
    // page_symbol: the holding page, also the parent.
    TickTable(const QString &title, QWidget *page_symbol);

    // A new frame under a new model.
    void reset(DataFrame frame);
    // Writes the tick into the frame unless it equals the last one shown; then the model
    // follows. Whether the tick was shown.
    bool show_tick(const TickQuote &data);
    virtual void write_tick(const TickQuote &data) = 0;

    DataFrame m_data;

private:
    QWidget *m_page_symbol = nullptr;
    std::optional<TickQuote> m_cache_data;
    BasePandasModel *m_model = nullptr;
};

// The quote card "报价" of the info panel's first page: a fixed two-by-four table of the
// latest tick's bid and ask ("买价", "卖价"); the cells beside "涨跌" and "涨幅" stay empty.
// The panel hands it every tick of the chart's instrument and empties it on every
// announcement of the chart's instrument.
class SymbolTable final : public TickTable
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SymbolTable)
public:
    // page_symbol: the holding page, also the parent.
    explicit SymbolTable(QWidget *page_symbol = nullptr);

    // Labels only: a new frame under a new model.
    void init_data();
    void set_real_data(const TickQuote &data) { show_tick(data); }

private:
    void write_tick(const TickQuote &data) override;
};

// Installs a new read-only model over `frame` in `view` and releases the one it replaces
// (with its selection model, which the view would otherwise keep until it dies).
void install_frame_model(QAbstractItemView *view, DataFrame *frame, BasePandasModel *&model);
