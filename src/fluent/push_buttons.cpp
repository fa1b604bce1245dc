/*
 * Draws two families of push buttons by hand: flat ones whose background appears on hover, press
 * or check, and standard ones with a permanent face and border. The paintEvent of each base class
 * asks small functions for the colours of the current state, so subclasses change the look without
 * painting everything again: the drop-down button fills in the indicator hooks, the accent button
 * replaces the face, border and label colours. Theme signals just trigger a repaint. For the flat
 * family, sizeHint and paintEvent both count indicator_width, so the space reserved matches the
 * space drawn.
 */
#include "fluent/push_buttons.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "fluent/font.h"
#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

namespace {

constexpr int kPaddingX = 12;   // left and right of the text
constexpr int kArrowWidth = 8;  // the drop-down chevron
constexpr int kArrowGap = 6;    // between text and chevron
constexpr qreal kRadius = 5.0;

} // namespace

TransparentPushButton::TransparentPushButton(QWidget *parent)
    : QPushButton(parent)
{
    // Hover highlights need a repaint when the mouse enters and leaves.
    setAttribute(Qt::WA_Hover);
    fluent::setFont(this, 14);
    // Colours are read from the theme at paint time; a change only needs a repaint.
    connect(&qconfig(), &QConfig::themeChanged, this, qOverload<>(&QWidget::update));
    connect(&qconfig(), &QConfig::themeColorChanged, this, qOverload<>(&QWidget::update));
}

TransparentPushButton::TransparentPushButton(const QString &text, QWidget *parent)
    : TransparentPushButton(parent)
{
    setText(text);
}

QSize TransparentPushButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    int width = metrics.horizontalAdvance(text()) + 2 * kPaddingX;
    // The width is virtual: a plain button returns 0 and adds nothing, the drop-down returns 14.
    // Text 50 pixels wide then needs 50 + 24 + 14 = 88.
    if (indicator_width() > 0)
        width += indicator_width();
    return {width, std::max(32, metrics.height() + 12)};
}

QColor TransparentPushButton::background_color() const
{
    const bool dark = isDarkTheme();
    // Checked comes first, because its filled colours replace the faint tints below. In both
    // halves the order is disabled, pressed, hovered: a pressed button is usually under the mouse
    // too, so testing hover first would hide the pressed colour.
    if (isChecked()) {
        if (!isEnabled())
            return dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 56);
        const QColor theme = themeColor();
        if (isDown())
            return dark ? theme.darker(112) : theme.lighter(112);
        if (underMouse())
            return dark ? theme.lighter(110) : theme.darker(106);
        return theme;
    }
    if (!isEnabled())
        return Qt::transparent;
    if (isDown())
        return dark ? QColor(255, 255, 255, 12) : QColor(0, 0, 0, 9);
    if (underMouse())
        return dark ? QColor(255, 255, 255, 22) : QColor(0, 0, 0, 15);
    return Qt::transparent;
}

QColor TransparentPushButton::text_color() const
{
    const bool dark = isDarkTheme();
    if (!isEnabled())
        return dark ? QColor(255, 255, 255, 92) : QColor(0, 0, 0, 92);
    // On the theme colour: white in the light theme, black in the dark one, as the
    // filled (accent) buttons of either theme show their text.
    if (isChecked())
        return dark ? Qt::black : Qt::white;
    if (isDown())
        return dark ? QColor(255, 255, 255, 200) : QColor(0, 0, 0, 160);
    return dark ? Qt::white : Qt::black;
}

void TransparentPushButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QColor background = background_color();
    // At rest the background is fully transparent, so whatever lies behind the button shows
    // through untouched.
    if (background.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }

    const QColor color = text_color();
    const int indicator = indicator_width();
    QRect text_rect = rect();
    if (indicator > 0) {
        // Text and indicator are centred together, so a wide button keeps them side by side.
        const int content = fontMetrics().horizontalAdvance(text()) + indicator;
        // A 200 pixel wide button with 50 pixel text and a 14 pixel indicator has content 64 and
        // left 68: the text covers 68 to 117, the indicator 118 to 131. When the button is too
        // narrow, left stays at 6 and the content runs over the right side instead.
        const int left = std::max(kPaddingX / 2, (width() - content) / 2);
        text_rect = QRect(left, 0, content - indicator, height());
        // QRect::right() is left + width - 1, the last pixel inside, so the indicator starts one
        // further on.
        paint_indicator(painter, QRect(text_rect.right() + 1, 0, indicator, height()), color);
    }
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(text_rect, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

// Empty rather than pure virtual, so plain flat buttons need not implement it: with an
// indicator_width of 0 paintEvent skips the call. A subclass that draws here must also return a
// positive width.
void TransparentPushButton::paint_indicator(QPainter &, const QRect &, const QColor &) const
{
}

TransparentTogglePushButton::TransparentTogglePushButton(QWidget *parent)
    : TransparentPushButton(parent)
{
    // Being checkable is all that is needed here; the base class already has the colours for the
    // checked state.
    setCheckable(true);
}

TransparentTogglePushButton::TransparentTogglePushButton(const QString &text, QWidget *parent)
    : TransparentTogglePushButton(parent)
{
    setText(text);
}

TransparentDropDownPushButton::TransparentDropDownPushButton(QWidget *parent)
    : TransparentPushButton(parent)
{
}

TransparentDropDownPushButton::TransparentDropDownPushButton(const QString &text, QWidget *parent)
    : TransparentDropDownPushButton(parent)
{
    setText(text);
}

int TransparentDropDownPushButton::indicator_width() const
{
    return kArrowGap + kArrowWidth;
}

void TransparentDropDownPushButton::paint_indicator(QPainter &painter, const QRect &rect,
                                                    const QColor &color) const
{
    // A small chevron pointing down, centred on the text's middle line.
    const qreal x = rect.right() + 1 - kArrowWidth;
    // At height 32 the centre is 15, so the arms start at 13.5 and the tip, half the chevron's
    // width lower, is at 17.5.
    const qreal y = rect.center().y() - 1.5;
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x + kArrowWidth / 2.0, y + kArrowWidth / 2.0);
    path.lineTo(x + kArrowWidth, y);
    QPen pen(color, 1.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // The painter belongs to paintEvent, which goes on to draw the text with it, so its pen and
    // brush are put back afterwards.
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

PushButton::PushButton(QWidget *parent)
    : QPushButton(parent)
{
    setAttribute(Qt::WA_Hover);
    fluent::setFont(this, 14);
    connect(&qconfig(), &QConfig::themeChanged, this, qOverload<>(&QWidget::update));
    connect(&qconfig(), &QConfig::themeColorChanged, this, qOverload<>(&QWidget::update));
}

PushButton::PushButton(const QString &text, QWidget *parent)
    : PushButton(parent)
{
    setText(text);
}

QSize PushButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // At least 64 by 32: text 20 pixels wide would need 56 and gets 64, text 50 pixels wide gets
    // 86.
    return {std::max(64, metrics.horizontalAdvance(text()) + 2 * 18), std::max(32, metrics.height() + 12)};
}

QColor PushButton::face_color() const
{
    const bool dark = isDarkTheme();
    // The first match wins, so a disabled button shows no hover or press, and a pressed one shows
    // its press colour although the mouse is over it.
    if (!isEnabled())
        return dark ? QColor(255, 255, 255, 11) : QColor(249, 249, 249, 77);
    if (isDown())
        return dark ? QColor(255, 255, 255, 8) : QColor(249, 249, 249, 77);
    if (underMouse())
        return dark ? QColor(255, 255, 255, 21) : QColor(249, 249, 249, 128);
    return dark ? QColor(255, 255, 255, 15) : QColor(255, 255, 255, 179);
}

QColor PushButton::border_color() const
{
    return isDarkTheme() ? QColor(255, 255, 255, 19) : QColor(0, 0, 0, 19);
}

QColor PushButton::label_color() const
{
    const bool dark = isDarkTheme();
    if (!isEnabled())
        return dark ? QColor(255, 255, 255, 92) : QColor(0, 0, 0, 92);
    if (isDown())
        return dark ? QColor(255, 255, 255, 200) : QColor(0, 0, 0, 155);
    return dark ? QColor(Qt::white) : QColor(Qt::black);
}

void PushButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The one pixel outline is centred on its path; the half pixel inset puts it on whole pixels
    // inside the widget, so no side is clipped.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border_color(), 1));
    painter.setBrush(face_color());
    painter.drawRoundedRect(face, kRadius, kRadius);
    painter.setPen(label_color());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

PrimaryPushButton::PrimaryPushButton(QWidget *parent)
    : PushButton(parent)
{
}

PrimaryPushButton::PrimaryPushButton(const QString &text, QWidget *parent)
    : PushButton(text, parent)
{
}

QColor PrimaryPushButton::face_color() const
{
    const bool dark = isDarkTheme();
    if (!isEnabled())
        return dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 56);
    const QColor theme = themeColor();
    if (isDown())
        return dark ? theme.darker(115) : theme.lighter(115);
    if (underMouse())
        return dark ? theme.darker(108) : theme.lighter(108);
    return theme;
}

QColor PrimaryPushButton::border_color() const
{
    // Derived from face_color, which already reflects hover and press, so the edge stays a step
    // darker than the face in either state. A disabled button has no visible edge.
    return isEnabled() ? face_color().darker(110) : Qt::transparent;
}

QColor PrimaryPushButton::label_color() const
{
    const bool dark = isDarkTheme();
    if (!isEnabled())
        return dark ? QColor(255, 255, 255, 110) : QColor(255, 255, 255, 230);
    return dark ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace fluent
