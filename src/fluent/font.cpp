#include "fluent/font.h"

#include <QApplication>
#include <QHash>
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
    // Delegates ask for every cell they paint: keep the fonts made, until the
    // application's font changes.
    static QFont base;
    static QHash<int, QFont> made;
    const QFont app = QApplication::font();
    if (!(app == base)) {
        base = app;
        made.clear();
    }
    const int key = pixel_size * 1000 + int(weight);
    auto it = made.constFind(key);
    if (it != made.constEnd())
        return *it;
    QFont font = app;
    font.setPixelSize(pixel_size);
    font.setWeight(weight);
    made.insert(key, font);
    return font;
}

} // namespace fluent
