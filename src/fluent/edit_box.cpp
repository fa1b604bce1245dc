/*
 * Gives text boxes a shared look in two parts: a style sheet and palette colour that a box takes
 * on for a theme, and an accent line drawn at paint time. The first two get the theme as an
 * argument, so they have to be applied again when it changes, while the line reads the current
 * theme colour on each call.
 */
#include "fluent/edit_box.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

#include "settings/theme.h"

namespace fluent {

QString edit_box_style(const QString &widget_class, const QString &padding, bool dark, const QColor &accent)
{
    const QString text = dark ? QStringLiteral("white") : QStringLiteral("black");
    const QString face = dark ? QStringLiteral("rgba(255, 255, 255, 0.0605)") : QStringLiteral("rgba(255, 255, 255, 0.7)");
    const QString hover = dark ? QStringLiteral("rgba(255, 255, 255, 0.0837)") : QStringLiteral("rgba(249, 249, 249, 0.5)");
    const QString focus = dark ? QStringLiteral("rgba(30, 30, 30, 0.7)") : QStringLiteral("white");
    const QString border = dark ? QStringLiteral("rgba(255, 255, 255, 0.053)") : QStringLiteral("rgba(0, 0, 0, 0.13)");
    const QString bottom = dark ? QStringLiteral("rgba(255, 255, 255, 0.5442)") : QStringLiteral("rgba(0, 0, 0, 0.4458)");
    // One arg() call fills all markers in a single pass, so %10 and %11 count as two-digit markers
    // and a percent sign inside a value is not expanded again. On focus the bottom border falls
    // back to %6, the plain border colour, which leaves the strong line to paint_focus_line.
    return QStringLiteral("%1{color:%2;background-color:%3;border:1px solid %6;border-bottom:1px solid %7;"
                          "border-radius:5px;padding:%11;selection-background-color:%8;selection-color:%9;}"
                          "%1:hover{background-color:%4;}"
                          "%1:focus{background-color:%5;border-bottom:1px solid %6;}"
                          "%1:disabled{color:rgba(%10,0.36);}")
        .arg(widget_class, text, face, hover, focus, border, bottom, accent.name(),
             dark ? QStringLiteral("black") : QStringLiteral("white"),
             dark ? QStringLiteral("255,255,255") : QStringLiteral("0,0,0"), padding);
}

void set_placeholder_colour(QWidget *box, bool dark)
{
    QPalette pal = box->palette();
    pal.setColor(QPalette::PlaceholderText, dark ? QColor(255, 255, 255, 150) : QColor(0, 0, 0, 115));
    box->setPalette(pal);
}

void paint_focus_line(QWidget *target, const QRect &area)
{
    QPainter painter(target);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeColor());
    QPainterPath clip;
    clip.addRoundedRect(QRectF(area), 5, 5);
    // The clip trims the strip's ends to the rounded corners. The strip is measured from the
    // origin: an area of 200 by 33 at (0, 0) fills y 31 to 33.
    painter.setClipPath(clip);
    painter.drawRect(QRectF(0, area.height() - 2, area.width(), 2));
}

} // namespace fluent
