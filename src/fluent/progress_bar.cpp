/*
 * Paints the whole bar in paintEvent from the range, value and enabled state that QProgressBar
 * keeps; theme and theme colour changes just schedule a repaint, which reads the colours afresh.
 */
#include "fluent/progress_bar.h"

#include <QPainter>

#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

namespace {

constexpr int kHeight = 4;

} // namespace

ProgressBar::ProgressBar(QWidget *parent)
    : QProgressBar(parent)
{
    setFixedHeight(kHeight);
    setTextVisible(false);
    connect(&qconfig(), &QConfig::themeChanged, this, qOverload<>(&QWidget::update));
    connect(&qconfig(), &QConfig::themeColorChanged, this, qOverload<>(&QWidget::update));
}

QSize ProgressBar::sizeHint() const
{
    return {100, kHeight};
}

QSize ProgressBar::minimumSizeHint() const
{
    return {kHeight, kHeight};
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    const bool dark = isDarkTheme();
    const qreal mid = height() / 2.0;
    // The track: one pixel through the middle.
    painter.setBrush(dark ? QColor(255, 255, 255, 157) : QColor(0, 0, 0, 114));
    painter.drawRoundedRect(QRectF(0, mid - 0.5, width(), 1), 0.5, 0.5);

    // Widened to 64 bits before subtracting, because a range such as -2000000000 to 2000000000
    // overflows int. An empty range, such as 0 to 0, keeps just the track and would otherwise
    // divide by zero below.
    const qint64 span = qint64(maximum()) - minimum();
    if (span <= 0 || value() <= minimum())
        return;
    const qreal share = qreal(qint64(value()) - minimum()) / qreal(span);
    // With range 0 to 200 and value 50 the share is 0.25, so a 100 pixel wide widget gets a 25
    // pixel bar.
    const qreal length = width() * qMin(share, 1.0);
    QColor bar = themeColor();
    if (!isEnabled())
        bar = dark ? QColor(255, 255, 255, 92) : QColor(0, 0, 0, 92);
    painter.setBrush(bar);
    const qreal radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(0, 0, length, height()), radius, radius);
}

} // namespace fluent
