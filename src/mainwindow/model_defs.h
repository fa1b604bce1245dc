#pragma once

#include <QPixmap>

// Pictures in avatar form. Both return a new picture and leave their argument alone.

// The largest centred square of `pixmap`, scaled (aspect kept, smoothly) to fit w × h and
// drawn at the top-left of a transparent w × h canvas. A picture without pixels gives the
// bare transparent canvas.
QPixmap crop_image(const QPixmap &pixmap, int w, int h);

// `pixmap` clipped to the ellipse inscribed in its rectangle, fully transparent outside
// (hard-edged: every pixel is the source's or transparent). A null picture gives a null one.
QPixmap create_rounded_pixmap(const QPixmap &pixmap);
