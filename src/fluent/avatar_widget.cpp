/*
 * Shows a picture cropped to a circle. The constructors and setters store the picture and radius
 * and request a repaint; paintEvent works out the crop from that state each time.
 */
#include "fluent/avatar_widget.h"

#include <QPainter>
#include <QPainterPath>

#include "settings/theme.h"

namespace fluent {

AvatarWidget::AvatarWidget(const QString &path, QWidget *parent)
    : QWidget(parent)
{
    setImage(path);
    // m_radius already holds its default of 48, so this turns it into a fixed size of 96 by 96.
    setRadius(m_radius);
}

AvatarWidget::AvatarWidget(const QPixmap &image, QWidget *parent)
    : QWidget(parent)
{
    setImage(image);
    setRadius(m_radius);
}

void AvatarWidget::setRadius(int radius)
{
    m_radius = radius;
    setFixedSize(2 * radius, 2 * radius);
    update();
}

void AvatarWidget::setImage(const QString &path)
{
    // A file that cannot be loaded also gives a null pixmap and so ends as the plain circle.
    setImage(path.isEmpty() ? QPixmap() : QPixmap(path));
}

void AvatarWidget::setImage(const QPixmap &image)
{
    m_image = image;
    update();
}

void AvatarWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    painter.setPen(Qt::NoPen);
    if (m_image.isNull()) {
        painter.setBrush(isDarkTheme() ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 20));
        painter.drawPath(circle);
        return;
    }
    // The picture's middle square, scaled to cover the circle.
    const int side = qMin(m_image.width(), m_image.height());
    // A 300 by 200 picture gives side 200 and a left offset of 50.
    const QRect source((m_image.width() - side) / 2, (m_image.height() - side) / 2, side, side);
    painter.setClipPath(circle);
    painter.drawPixmap(rect(), m_image, source);
}

} // namespace fluent
