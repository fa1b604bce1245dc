#include "fluent/command_separator.h"

#include <QPainter>

#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

CommandSeparator::CommandSeparator(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(9, 30);
    // The colour is read from the theme at paint time; a theme change only needs a repaint.
    connect(&qconfig(), &QConfig::themeChanged, this, qOverload<>(&QWidget::update));
}

void CommandSeparator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(isDarkTheme() ? QColor(255, 255, 255, 52) : QColor(0, 0, 0, 46));
    const int x = width() / 2;
    painter.drawLine(x, 5, x, height() - 6);
}

} // namespace fluent
