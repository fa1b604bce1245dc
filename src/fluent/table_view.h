#pragma once

#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariantAnimation>

class QAbstractScrollArea;
class QScrollBar;
class QWheelEvent;

namespace fluent {

// How a wheel step moves a scroll bar: at once, or gliding to its target.
enum class SmoothMode { NO_SMOOTH, CONSTANT, LINEAR, QUADRATIC, COSINE };

// Wheel scrolling of one scroll bar. In any mode but NO_SMOOTH a wheel step sets a target
// and the bar glides there; further steps while it glides move the target on.
class SmoothScroll final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmoothScroll)
public:
    SmoothScroll(QScrollBar *bar, QObject *parent = nullptr);

    void setSmoothMode(SmoothMode mode);
    SmoothMode smoothMode() const { return m_mode; }

    // Scrolls for a wheel event; false when the mode is NO_SMOOTH and the caller scrolls
    // the plain way.
    bool wheel(const QWheelEvent *event, Qt::Orientation orientation);

private:
    QScrollBar *m_bar = nullptr;
    SmoothMode m_mode = SmoothMode::LINEAR;
    QVariantAnimation m_animation;
    int m_target = 0;
};

// Gives a scroll area smooth wheel scrolling, one SmoothScroll per direction.
class SmoothScrollDelegate final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmoothScrollDelegate)
public:
    explicit SmoothScrollDelegate(QAbstractScrollArea *area);

    SmoothScroll *verticalSmoothScroll() const { return m_vertical; }
    SmoothScroll *horizontalSmoothScroll() const { return m_horizontal; }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractScrollArea *m_area = nullptr;
    SmoothScroll *m_vertical = nullptr;
    SmoothScroll *m_horizontal = nullptr;
};

// A table view in the Fluent look: transparent background, flat header, an optional
// rounded border, smooth wheel scrolling and the Fluent item delegate. A right click
// selects only when setSelectRightClickedRow is on.
class TableView : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableView)
public:
    explicit TableView(QWidget *parent = nullptr);

    void setBorderVisible(bool visible);
    bool isBorderVisible() const { return m_border_visible; }
    void setBorderRadius(int radius);
    int borderRadius() const { return m_border_radius; }
    void setSelectRightClickedRow(bool on) { m_select_right_clicked_row = on; }
    bool isSelectRightClickedRow() const { return m_select_right_clicked_row; }

    // (The name is the widget library's, misspelling included.)
    SmoothScrollDelegate *scrollDelagate() const { return m_scroll_delegate; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void update_style_sheet();

    bool m_border_visible = false;
    int m_border_radius = 0;
    bool m_select_right_clicked_row = false;
    SmoothScrollDelegate *m_scroll_delegate = nullptr;
};

// The item delegate of TableView: a theme-coloured band behind selected cells, text in
// black (light theme) or white (dark theme), also while selected, unless the model gives
// a foreground brush; 13 px text unless the model gives a font.
class TableItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableItemDelegate)
public:
    explicit TableItemDelegate(QAbstractItemView *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    // Qt's own option, then the font (the model's, or `pixel_size` px) and the text colour
    // (the model's foreground, or `text`) for normal and selected text alike. Subclasses
    // call this in place of initStyleOption with their own size and colour, so each role
    // is read once per cell.
    void init_cell_style(QStyleOptionViewItem *option, const QModelIndex &index, int pixel_size,
                         const QColor &text) const;
};

} // namespace fluent
