#include "fluent/font.h"

#include <QApplication>
#include <QWidget>

namespace fluent {

void setFont(QWidget *widget, int pixel_size, QFont::Weight weight)
{
    if (widget == nullptr)
        return;
    QFont font = widget->font();
    font.setPixelSize(pixel_size);
    font.setWeight(weight);
    widget->setFont(font);
}

QFont getFont(int pixel_size, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixel_size);
    font.setWeight(weight);
    return font;
}

} // namespace fluent
