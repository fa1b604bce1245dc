#pragma once

#include <QLayout>
#include <QList>

namespace fluent {

// Lays its items out left to right in the order they were added, each at its size hint,
// and starts a further row whenever the next item would not fit the width. The layout
// reports height-for-width, so a widget that holds it grows taller as its rows wrap.
// Items of a row share its top edge; the row is as tall as its tallest item. Hidden
// widgets take no room.
class FlowLayout final : public QLayout
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FlowLayout)
public:
    // needAni asks for items to glide to their new places. Not done: items move at once
    // whatever the flag says; the flag is kept so callers state what they want.
    explicit FlowLayout(QWidget *parent = nullptr, bool needAni = false);
    ~FlowLayout() override;

    bool need_animation() const { return m_need_ani; }

    void setHorizontalSpacing(int spacing);
    int horizontalSpacing() const { return m_h_spacing; }
    void setVerticalSpacing(int spacing);
    int verticalSpacing() const { return m_v_spacing; }

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    // Takes every item out of the layout; the widgets among them are deleted later, from
    // the event loop, so a button may remove the bar it sits in from its own click handler.
    void takeAllWidgets();
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    // All items on one row.
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the items in `rect` (only measures when `apply` is false); returns the height used.
    int do_layout(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    bool m_need_ani;
    int m_h_spacing = 4;
    int m_v_spacing = 4;
};

} // namespace fluent
