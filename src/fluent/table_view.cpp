/*
 * Gives a table view its themed look, gliding wheel scrolling and its own cell painting. Wheel
 * events reach SmoothScrollDelegate through an event filter on the viewport; it picks a direction
 * and passes the event to that bar's SmoothScroll, whose animation moves the bar. An event that
 * SmoothScroll declines goes on to the normal scrolling. Cells are drawn by TableItemDelegate,
 * which lets the style do the layout and text but paints the selection band and check box itself.
 */
#include "fluent/table_view.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "fluent/check_box.h"
#include "fluent/font.h"
#include "fluent/style_sheet.h"
#include "settings/theme.h"

namespace fluent {

namespace {

constexpr int kGlideMs = 200;

// CONSTANT and LINEAR glide alike. NO_SMOOTH gets a curve only so that each mode has one; wheel()
// returns before it would start the animation.
QEasingCurve::Type easing_of(SmoothMode mode)
{
    switch (mode) {
    case SmoothMode::QUADRATIC:
        return QEasingCurve::OutQuad;
    case SmoothMode::COSINE:
        return QEasingCurve::InOutSine;
    case SmoothMode::NO_SMOOTH:
    case SmoothMode::CONSTANT:
    case SmoothMode::LINEAR:
        break;
    }
    return QEasingCurve::Linear;
}

// The view's own look; the border and its radius are filled in.
QString table_sheet(bool dark, bool border, int radius)
{
    const QString line = dark ? QStringLiteral("rgba(255, 255, 255, 21)") : QStringLiteral("rgba(0, 0, 0, 15)");
    const QString text = dark ? QStringLiteral("white") : QStringLiteral("black");
    // The arg calls must keep this order, because each fills the lowest-numbered places left:
    // first the border, then the radius, then text, line and handle colours together as %3 to %5.
    return QStringLiteral("QTableView { background: transparent; outline: none; border: %1; border-radius: %2px;"
                          " selection-background-color: transparent; color: %3; }"
                          "QHeaderView { background-color: transparent; }"
                          "QHeaderView::section { background-color: transparent; color: %3; padding: 0 6px;"
                          " border: none; border-bottom: 1px solid %4; border-right: 1px solid %4; }"
                          "QTableCornerButton::section { background-color: transparent; border: none; }"
                          "QScrollBar { background: transparent; border: none; margin: 0; }"
                          "QScrollBar:vertical { width: 8px; } QScrollBar:horizontal { height: 8px; }"
                          "QScrollBar::handle { background: %5; border-radius: 3px; margin: 1px; }"
                          "QScrollBar::handle:vertical { min-height: 32px; }"
                          "QScrollBar::handle:horizontal { min-width: 32px; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
        .arg(border ? QStringLiteral("1px solid ") + line : QStringLiteral("none"))
        .arg(radius)
        .arg(text, line, dark ? QStringLiteral("rgba(255, 255, 255, 110)") : QStringLiteral("rgba(0, 0, 0, 100)"));
}

} // namespace

SmoothScroll::SmoothScroll(QScrollBar *bar, QObject *parent)
    : QObject(parent)
    , m_bar(bar)
{
    m_animation.setDuration(kGlideMs);
    m_animation.setEasingCurve(easing_of(m_mode));
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_bar->setValue(value.toInt()); });
}

void SmoothScroll::setSmoothMode(SmoothMode mode)
{
    m_mode = mode;
    // Stops the bar where it is and drops the rest of the glide; the next wheel step then counts
    // from the bar's actual value.
    m_animation.stop();
    m_animation.setEasingCurve(easing_of(mode));
}

bool SmoothScroll::wheel(const QWheelEvent *event, Qt::Orientation orientation)
{
    if (m_mode == SmoothMode::NO_SMOOTH)
        return false;
    const QPoint angle = event->angleDelta();
    // A horizontal scroll falls back to the vertical delta, so a plain wheel turned with Alt held
    // still moves the bar sideways.
    const int delta = orientation == Qt::Vertical ? angle.y() : (angle.x() != 0 ? angle.x() : angle.y());
    if (delta == 0)
        return false;
    // Has to be read before the animation is stopped. Counting from the old target, not from the
    // bar's passing position, keeps quick steps from losing distance.
    const int start = m_animation.state() == QAbstractAnimation::Running ? m_target : m_bar->value();
    const int step = m_bar->singleStep() * QApplication::wheelScrollLines();
    // One notch is a delta of 120. With a step of 60, a notch of -120 at value 100 sets the target
    // to 160, and another one during the glide sets it to 220. Multiplying before dividing keeps
    // partial notches: a delta of 30 moves 15.
    m_target = std::clamp(start - delta * step / 120, m_bar->minimum(), m_bar->maximum());
    // start() does nothing on a running animation, so it is stopped first. The new glide begins at
    // the bar's present position, which avoids a jump.
    m_animation.stop();
    m_animation.setStartValue(m_bar->value());
    m_animation.setEndValue(m_target);
    m_animation.start();
    // Also true when the bar is already at its end, so the event is consumed there too.
    return true;
}

SmoothScrollDelegate::SmoothScrollDelegate(QAbstractScrollArea *area)
    : QObject(area)
    , m_area(area)
    , m_vertical(new SmoothScroll(area->verticalScrollBar(), this))
    , m_horizontal(new SmoothScroll(area->horizontalScrollBar(), this))
{
    // The filter sits on the viewport because that is the widget wheel events are delivered to.
    area->viewport()->installEventFilter(this);
}

bool SmoothScrollDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: the filter also sees the events the area's widget part sends while
    // the area is being destroyed, when it is no longer a scroll area to ask.
    if (event->type() == QEvent::Wheel && watched == m_area->viewport()) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const bool horizontal = wheel->angleDelta().y() == 0 || (wheel->modifiers() & Qt::AltModifier);
        if (horizontal ? m_horizontal->wheel(wheel, Qt::Horizontal) : m_vertical->wheel(wheel, Qt::Vertical)) {
            event->accept();
            // Stops the event here; otherwise the area would scroll a second time in its own way.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

TableView::TableView(QWidget *parent)
    : QTableView(parent)
    , m_scroll_delegate(new SmoothScrollDelegate(this))
{
    // The view does not take ownership of a delegate, so the parent argument is what gets it
    // deleted.
    setItemDelegate(new TableItemDelegate(this));
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    horizontalHeader()->setFont(getFont(13));
    update_style_sheet();
}

void TableView::setBorderVisible(bool visible)
{
    m_border_visible = visible;
    update_style_sheet();
}

void TableView::setBorderRadius(int radius)
{
    m_border_radius = radius;
    update_style_sheet();
}

void TableView::update_style_sheet()
{
    // Both themes' texts are built each time, so a later theme change needs nothing from the view;
    // a changed border or radius does need this call.
    setThemedStyleSheet(this, table_sheet(false, m_border_visible, m_border_radius),
                        table_sheet(true, m_border_visible, m_border_radius));
}

void TableView::mousePressEvent(QMouseEvent *event)
{
    // Only the left button (and the right one when asked for) moves the selection.
    if (event->button() == Qt::LeftButton || m_select_right_clicked_row) {
        QTableView::mousePressEvent(event);
        return;
    }
    event->accept();
}

TableItemDelegate::TableItemDelegate(QAbstractItemView *parent)
    : QStyledItemDelegate(parent)
{
}

void TableItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    // A virtual call, so a subclass's font and colours apply here as well.
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget != nullptr ? widget->style() : QApplication::style();
    const bool dark = isDarkTheme();
    if (opt.state & QStyle::State_Selected) {
        painter->fillRect(opt.rect, dark ? QColor(255, 255, 255, 22) : QColor(0, 0, 0, 17));
        // The band is already painted; with the flag left on, the style would add its own
        // highlight over it.
        opt.state &= ~QStyle::State_Selected;
    }
    opt.state &= ~QStyle::State_HasFocus;
    if (!(opt.features & QStyleOptionViewItem::HasCheckIndicator)) {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    // A check cell: the style lays the cell out and draws all but the box, which is
    // drawn in the Fluent look where the style would put it (and where a click toggles it).
    const QRect indicator = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    // Without the check feature the style would start the content at the cell's left edge, under
    // the box. An indicator ending at x = 20 moves the start to 25. A cell with neither text nor
    // icon keeps its full rectangle.
    if (!opt.text.isEmpty() || !opt.icon.isNull())
        opt.rect.setLeft(indicator.right() + 5);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    // At most 17 px, less in low rows: a height of 30 gives 17, a height of 18 gives 14.
    const qreal side = std::min<qreal>(17.0, option.rect.height() - 4.0);
    // QRect's centre is a whole pixel, whose middle lies half a pixel further on, hence the 0.5.
    // An indicator covering x = 4 to 20 has its centre at 12, and a 17 px box then starts at 4.
    const QRectF box(indicator.center().x() - side / 2.0 + 0.5, indicator.center().y() - side / 2.0 + 0.5, side, side);
    paint_check_indicator(*painter, box, opt.checkState, (option.state & QStyle::State_Enabled) != 0, false,
                          (option.state & QStyle::State_MouseOver) != 0);
}

void TableItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    init_cell_style(option, index, 13, isDarkTheme() ? QColor(Qt::white) : QColor(Qt::black));
}

void TableItemDelegate::init_cell_style(QStyleOptionViewItem *option, const QModelIndex &index, int pixel_size,
                                        const QColor &text) const
{
    // Comes first because the base class sets the font and text colour too and would overwrite the
    // ones chosen below.
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant font = index.data(Qt::FontRole);
    option->font = font.isValid() ? font.value<QFont>() : getFont(pixel_size);
    QColor color = text;
    const QVariant brush = index.data(Qt::ForegroundRole);
    // Only the brush's colour is used; a pattern or gradient is not carried over.
    if (brush.isValid())
        color = brush.value<QBrush>().color();
    option->palette.setColor(QPalette::Text, color);
    option->palette.setColor(QPalette::HighlightedText, color);
}

} // namespace fluent
