/*
 * Cuts pictures to a centred square or to an ellipse by painting them onto transparent canvases. A
 * round avatar comes from passing a square result of the first function to the second.
 */
#include "mainwindow/model_defs.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QRegion>

QPixmap crop_image(const QPixmap &pixmap, int w, int h)
{
    const int width = pixmap.width();
    const int height = pixmap.height();
    int side = 0;
    int left = 0;
    int top = 0;
    // A 300 × 200 picture gives side 200 and left 50. A 200 × 301 one gives side 200 and top 50,
    // the odd pixel being cut at the bottom.
    if (width > height) {
        side = height;
        left = (width - height) / 2;
    } else {
        side = width;
        top = (height - width) / 2;
    }

    // Negative sizes become 0, which yields a null image; painting is then skipped and a null
    // pixmap returned.
    QImage cropped_image(qMax(0, w), qMax(0, h), QImage::Format_ARGB32);
    cropped_image.fill(Qt::transparent);
    if (side > 0 && !cropped_image.isNull()) {
        QPainter painter(&cropped_image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QImage square = pixmap.toImage().copy(left, top, side, side);
        painter.drawImage(0, 0, square.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return QPixmap::fromImage(cropped_image);
}

QPixmap create_rounded_pixmap(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return {};
    const QSize size = pixmap.size();
    QBitmap mask(size);
    mask.fill(Qt::color0); // all clear
    {
        // This scope ends the painter before the mask is read.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::color1);
        painter.drawEllipse(QRect(QPoint(0, 0), size));
    }
    const QRegion region(mask);

    QPixmap rounded_pixmap(size);
    rounded_pixmap.fill(Qt::transparent);
    QPainter painter(&rounded_pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRegion(region);
    painter.drawPixmap(0, 0, pixmap);
    painter.end();
    return rounded_pixmap;
}
