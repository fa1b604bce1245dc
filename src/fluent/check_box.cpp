/*
 * Draws a check box by hand on top of QCheckBox, which still does the toggling.
 * paint_check_indicator gets the box state through its arguments and reads only the theme itself,
 * so it needs no widget; CheckBox::paintEvent passes its state in and then adds the text. sizeHint
 * and paintEvent both build on kBox and kGap, so a change to either constant moves the text and
 * the reserved width together.
 */
#include "fluent/check_box.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "fluent/font.h"
#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

namespace {

constexpr int kBox = 18;
constexpr int kGap = 8;
constexpr qreal kRadius = 4.5;

} // namespace

void paint_check_indicator(QPainter &painter, const QRectF &box, Qt::CheckState state, bool enabled, bool down,
                           bool hover)
{
    const bool dark = isDarkTheme();
    // A partly checked box counts as ticked: it gets the filled face, and only the mark differs.
    const bool ticked = state != Qt::Unchecked;
    // Paired with restore() at the end, so the caller's pen, brush and render hints survive the
    // call.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    if (ticked) {
        QColor fill = enabled ? themeColor() : (dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 56));
        if (enabled && down)
            fill = dark ? fill.darker(115) : fill.lighter(115);
        else if (enabled && hover)
            fill = dark ? fill.darker(108) : fill.lighter(108);
        // Outlining in the fill colour keeps a ticked box the same outer size as an unticked one,
        // which has a visible border.
        painter.setPen(QPen(fill, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, kRadius, kRadius);

        const QColor mark = dark ? QColor(Qt::black) : QColor(Qt::white);
        QPen pen(mark, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QPainterPath path;
        if (state == Qt::PartiallyChecked) {
            path.moveTo(box.left() + 4.5, box.center().y());
            path.lineTo(box.right() - 4.5, box.center().y());
        } else {
            // The offsets are fixed pixels meant for a box about 17 wide. With left 1.5, right
            // 18.5 and centre height 11, the tick runs (5.5, 11), (9, 14.5), (15, 7.5).
            path.moveTo(box.left() + 4, box.center().y());
            path.lineTo(box.left() + 7.5, box.center().y() + 3.5);
            path.lineTo(box.right() - 3.5, box.center().y() - 3.5);
        }
        painter.drawPath(path);
    } else {
        QColor face = dark ? QColor(0, 0, 0, 26) : QColor(0, 0, 0, 6);
        if (enabled && down)
            face = dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15);
        else if (enabled && hover)
            face = dark ? QColor(255, 255, 255, 11) : QColor(0, 0, 0, 13);
        const QColor border = dark ? QColor(255, 255, 255, enabled ? 139 : 40)
                                   : QColor(0, 0, 0, enabled ? 122 : 56);
        painter.setPen(QPen(border, 1));
        painter.setBrush(face);
        painter.drawRoundedRect(box, kRadius, kRadius);
    }
    painter.restore();
}

CheckBox::CheckBox(QWidget *parent)
    : QCheckBox(parent)
{
    setAttribute(Qt::WA_Hover);
    fluent::setFont(this, 14);
    connect(&qconfig(), &QConfig::themeChanged, this, qOverload<>(&QWidget::update));
    // The ticked fill uses the theme colour, so a new colour needs a repaint even when light or
    // dark stays the same.
    connect(&qconfig(), &QConfig::themeColorChanged, this, qOverload<>(&QWidget::update));
}

CheckBox::CheckBox(const QString &text, QWidget *parent)
    : CheckBox(parent)
{
    setText(text);
}

QSize CheckBox::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // The gap counts only when there is text: 40 pixels of text give 18 + 8 + 40 + 2 = 68, no text
    // gives 20.
    const int text_width = text().isEmpty() ? 0 : kGap + metrics.horizontalAdvance(text());
    return {kBox + text_width + 2, std::max(22, metrics.height())};
}

bool CheckBox::hitButton(const QPoint &pos) const
{
    // Clicks count anywhere in the widget, including the gap and the space after the text, rather
    // than in the area the style would work out for its own layout.
    return rect().contains(pos);
}

void CheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    // A 17-pixel square starting on a half pixel, plus its one-pixel outline, covers exactly 18
    // whole pixels, from x 1 to 19.
    const QRectF box(1.5, (height() - kBox) / 2.0 + 0.5, kBox - 1, kBox - 1);
    paint_check_indicator(painter, box, checkState(), isEnabled(), isDown(), underMouse());

    if (!text().isEmpty()) {
        QColor color = dark ? QColor(Qt::white) : QColor(Qt::black);
        if (!isEnabled())
            color.setAlpha(92);
        painter.setPen(color);
        painter.setFont(font());
        painter.drawText(QRect(kBox + kGap, 0, width() - kBox - kGap, height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
    }
}

} // namespace fluent
