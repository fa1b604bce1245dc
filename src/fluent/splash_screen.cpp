/*
 * Paints a centred icon on a plain background in the current theme's colour, and repaints when the
 * icon, its size or the theme changes.
 */
#include "fluent/splash_screen.h"

#include <QPainter>

#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

SplashScreen::SplashScreen(const QIcon &icon, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
{
    setObjectName(QStringLiteral("splashScreen"));
    if (parent != nullptr)
        resize(parent->size());
    // The overload is named because update() has several forms; the one without arguments repaints
    // the whole widget.
    connect(&qconfig(), &QConfig::themeChanged, this, qOverload<>(&QWidget::update));
}

void SplashScreen::setIconSize(const QSize &size)
{
    m_icon_size = size;
    update();
}

void SplashScreen::setIcon(const QIcon &icon)
{
    m_icon = icon;
    update();
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), isDarkTheme() ? QColor(32, 32, 32) : QColor(243, 243, 243));
    // An 800 px wide widget with a 96 px icon puts the left edge at 352; a widget smaller than the
    // icon gives a negative offset, and the icon's edges are cut off.
    const QRect target((width() - m_icon_size.width()) / 2, (height() - m_icon_size.height()) / 2,
                       m_icon_size.width(), m_icon_size.height());
    m_icon.paint(&painter, target);
}

} // namespace fluent
