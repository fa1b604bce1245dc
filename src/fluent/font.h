#pragma once

#include <QFont>

class QWidget;

namespace fluent {

// Gives the widget a font of the given pixel size in the widget's own family, so text
// keeps the application's (CJK-capable) family while every Fluent widget shares one
// size scale.
void setFont(QWidget *widget, int pixel_size = 14, QFont::Weight weight = QFont::Normal);

// The application's font at the given pixel size and weight, for painting code that has
// no widget to take the family from (item delegates).
QFont getFont(int pixel_size = 14, QFont::Weight weight = QFont::Normal);

} // namespace fluent
