/*
 * Paints two flat tool buttons without calling QToolButton's own paintEvent: both lay down the
 * shared highlight first and the icon over it. One keeps a pair of file paths and renders the SVG
 * anew on each paint, the other draws the button's QIcon and an arrow. A theme change only
 * schedules a repaint, because colours and icon variant are read while painting.
 */
#include "fluent/tool_button.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "fluent/fluent_icon.h"
#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

namespace {

// The rounded highlight of a transparent tool button: none at rest, a light shade under the
// mouse, a lighter one while pressed.
void paint_highlight(QPainter &painter, const QToolButton &button)
{
    const bool dark = isDarkTheme();
    QColor background = Qt::transparent;
    // Pressed is tested before hover, since the mouse is normally over a button being pressed. A
    // disabled button gets no hover shade.
    if (button.isDown())
        background = dark ? QColor(255, 255, 255, 12) : QColor(0, 0, 0, 9);
    else if (button.underMouse() && button.isEnabled())
        background = dark ? QColor(255, 255, 255, 22) : QColor(0, 0, 0, 15);
    if (background.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        // Half a pixel in on each side: a 32 by 32 button gets a 31 by 31 rectangle.
        painter.drawRoundedRect(QRectF(button.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
}

} // namespace

TransparentToolButton::TransparentToolButton(QWidget *parent)
    : QToolButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    setIconSize(QSize(16, 16));
    setFixedSize(32, 32);
    // The icon variant and the highlight are chosen at paint time.
    connect(&qconfig(), &QConfig::themeChanged, this, qOverload<>(&QWidget::update));
}

TransparentToolButton::TransparentToolButton(const FluentIconBase &icon, QWidget *parent)
    : TransparentToolButton(parent)
{
    setIcon(icon);
}

void TransparentToolButton::setIcon(const FluentIconBase &icon)
{
    // Only the two paths are kept, and QToolButton's own icon stays unset. This name hides the
    // base class's setIcon(const QIcon &).
    m_light_path = icon.path(Theme::Light);
    m_dark_path = icon.path(Theme::Dark);
    update();
}

QString TransparentToolButton::iconPath() const
{
    return isDarkTheme() ? m_dark_path : m_light_path;
}

void TransparentToolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint_highlight(painter, *this);

    const QString file = iconPath();
    if (file.isEmpty() || !QFile::exists(file))
        return;
    // Set after the highlight is drawn, so only the icon fades.
    if (!isEnabled())
        painter.setOpacity(0.43);
    else if (isDown())
        painter.setOpacity(0.63);
    const QSize size = iconSize();
    const QRectF target((width() - size.width()) / 2.0, (height() - size.height()) / 2.0, size.width(),
                        size.height());
    QSvgRenderer renderer(file);
    if (renderer.isValid())
        renderer.render(&painter, target);
}

TransparentDropDownToolButton::TransparentDropDownToolButton(QWidget *parent)
    : QToolButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    setIconSize(QSize(22, 22));
    setPopupMode(QToolButton::InstantPopup);
    connect(&qconfig(), &QConfig::themeChanged, this, qOverload<>(&QWidget::update));
}

QSize TransparentDropDownToolButton::sizeHint() const
{
    // The 22-px icon gives 52 by 32: 22 + 30 wide, and 22 + 8 = 30 raised to the floor of 32.
    return {iconSize().width() + 30, qMax(32, iconSize().height() + 8)};
}

void TransparentDropDownToolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    paint_highlight(painter, *this);
    const QSize size = iconSize();
    const int arrow_room = 16;
    // The icon is centred in what the arrow leaves: at a width of 52, x is (52 - 16 - 22) / 2 = 7,
    // and the arrow's centre is at 42.
    const int x = (width() - arrow_room - size.width()) / 2;
    // Drawn at the icon size, a small picture scaled up to it.
    const QPixmap picture = icon().pixmap(size);
    if (!picture.isNull())
        painter.drawPixmap(QRect(x, (height() - size.height()) / 2, size.width(), size.height()), picture);
    // The drop-down arrow.
    const QPointF c(width() - arrow_room / 2.0 - 2, height() / 2.0);
    QPen pen(isDarkTheme() ? QColor(Qt::white) : QColor(Qt::black), 1.2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawPolyline(QPolygonF({c + QPointF(-3.5, -1.8), c + QPointF(0, 1.8), c + QPointF(3.5, -1.8)}));
}

} // namespace fluent
