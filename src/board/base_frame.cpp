/*
 * Draws the card with colours read from the theme inside each paint, so any repaint after a theme
 * change already shows the new ones.
 */
#include "board/base_frame.h"

#include <QPainter>

#include "settings/theme.h"

BaseFrame::BaseFrame(QWidget *parent)
    : QFrame(parent)
{
}

void BaseFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (fluent::isDarkTheme()) {
        painter.setBrush(QColor(35, 38, 42));
        painter.setPen(QColor(0, 0, 0, 40));
    } else {
        painter.setBrush(QColor(255, 255, 255, 170));
        painter.setPen(QColor(0, 0, 0, 19));
    }
    // The one-pixel inset leaves the antialiased outline room inside the widget's clip.
    painter.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 10, 10);
}
