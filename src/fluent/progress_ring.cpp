#include "fluent/progress_ring.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

namespace {

constexpr int kFrameMs = 16;
constexpr double kTurnMs = 1000.0;   // one full turn of the arc's start
constexpr double kBreathMs = 1500.0; // the arc grows and shrinks once
constexpr double kMinSpan = 10.0;
constexpr double kMaxSpan = 280.0;

} // namespace

IndeterminateProgressRing::IndeterminateProgressRing(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(80, 80);
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&qconfig(), &QConfig::themeColorChanged, this, qOverload<>(&QWidget::update));
    connect(&qconfig(), &QConfig::themeChanged, this, qOverload<>(&QWidget::update));
}

void IndeterminateProgressRing::setStrokeWidth(int width)
{
    m_stroke_width = std::max(1, width);
    update();
}

void IndeterminateProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_clock.isValid())
        m_clock.start();
    m_timer.start();
}

void IndeterminateProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void IndeterminateProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal half = m_stroke_width / 2.0;
    const int side = std::min(width(), height());
    const QRectF ring(QPointF((width() - side) / 2.0 + half, (height() - side) / 2.0 + half),
                      QSizeF(side - m_stroke_width, side - m_stroke_width));

    painter.setPen(QPen(isDarkTheme() ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15), m_stroke_width));
    painter.drawEllipse(ring);

    const double t = m_clock.isValid() ? double(m_clock.elapsed()) : 0.0;
    const double turn = std::fmod(t, kTurnMs) / kTurnMs * 360.0;
    // The span breathes between its bounds; the start moves on faster while it shrinks,
    // so the arc seems to chase its own tail.
    const double phase = std::fmod(t, kBreathMs) / kBreathMs;
    const double wave = 0.5 - 0.5 * std::cos(phase * 2.0 * M_PI);
    const double span = kMinSpan + (kMaxSpan - kMinSpan) * wave;
    const double start = turn + (phase > 0.5 ? (kMaxSpan - span) : 0.0);

    QPen pen(themeColor(), m_stroke_width);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts angles counter-clockwise in sixteenths of a degree; the ring turns clockwise.
    painter.drawArc(ring, int(-(start) * 16), int(-span * 16));
}

} // namespace fluent
