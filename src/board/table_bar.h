#pragma once

#include <optional>

#include <QString>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class TableWindow;

namespace fluent {
class FlowLayout;
}

// The board's market bar: one toggle button per exchange of the filter's market (after
// "主连", "主力", "夜盘" on the futures board). A click sets the board filter, which
// rebuilds the board and, as its first step, this bar; so the bar always shows the filter
// in force. Buttons that go are deleted from the event loop, since the clicked one is
// among them.
class TableBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableBar)
public:
    explicit TableBar(TableWindow *parent = nullptr);

    // Rebuilds the buttons from the filter; shows the product bar on a futures filter
    // with a product, hides it on the other markets.
    void init_button();

    const std::optional<QString> &market() const { return m_market; }
    const std::optional<QString> &exchange() const { return m_exchange; }
    QButtonGroup *buttonGroup() const { return m_button_group; }

    void onchange_exchange(const QString &exchange);
    void onchange_future(QAbstractButton *button);

private:
    void add_button();
    void add_future_button();
    QAbstractButton *make_button(const QString &label);

    TableWindow *m_parent = nullptr;
    fluent::FlowLayout *m_h_box_layout = nullptr;
    QButtonGroup *m_button_group = nullptr;
    std::optional<QString> m_market;
    std::optional<QString> m_exchange;
};

// The futures product bar: one toggle button per product of the chosen exchange.
class TableSubBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableSubBar)
public:
    explicit TableSubBar(TableWindow *parent = nullptr);

    // Rebuilds the product buttons of a futures exchange, called just before the filter
    // becomes that exchange without a product. The product of the filter in force stays
    // checked only when it is of another exchange (so it matches no button here): a click
    // on the exchange already chosen shows no product checked, like the new filter.
    void init_button(const QString &exchange);

    const std::optional<QString> &exchange() const { return m_exchange; }
    const std::optional<QString> &product() const { return m_product; }
    QButtonGroup *buttonGroup() const { return m_button_group; }

    void onchange_future(const QString &key);

private:
    void add_sub_button();

    TableWindow *m_parent = nullptr;
    fluent::FlowLayout *m_h_box_layout = nullptr;
    QButtonGroup *m_button_group = nullptr;
    std::optional<QString> m_exchange;
    std::optional<QString> m_product;
};
