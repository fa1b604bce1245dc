/*
 * Styles a QComboBox with a style sheet for the field and its popup list, then paints a chevron
 * over the result. The sheet holds colours as plain text, so apply_style has to rebuild it when
 * the theme changes, while paintEvent asks for the theme each time it draws. Opening the list and
 * choosing an item stay with QComboBox.
 */
#include "fluent/combo_box.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

#include "fluent/font.h"
#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

ComboBox::ComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setAttribute(Qt::WA_Hover);
    fluent::setFont(this, 14);
    setFixedHeight(33);
    // The signals report only later changes, so the first sheet is set here.
    apply_style();
    connect(&qconfig(), &QConfig::themeChanged, this, &ComboBox::apply_style);
    connect(&qconfig(), &QConfig::themeColorChanged, this, &ComboBox::apply_style);
}

void ComboBox::apply_style()
{
    const bool dark = isDarkTheme();
    const QString text = dark ? QStringLiteral("white") : QStringLiteral("black");
    const QString face = dark ? QStringLiteral("rgba(255,255,255,0.0605)") : QStringLiteral("rgba(255,255,255,0.7)");
    const QString hover = dark ? QStringLiteral("rgba(255,255,255,0.0837)") : QStringLiteral("rgba(249,249,249,0.5)");
    const QString border = dark ? QStringLiteral("rgba(255,255,255,0.053)") : QStringLiteral("rgba(0,0,0,0.073)");
    const QString popup = dark ? QStringLiteral("rgb(43,43,43)") : QStringLiteral("rgb(249,249,249)");
    const QString item_hover = dark ? QStringLiteral("rgba(255,255,255,0.08)") : QStringLiteral("rgba(0,0,0,0.06)");
    // The arguments fill %1 to %6 in order, so a new colour must keep the numbers in step. The
    // drop-down area is shrunk to nothing, and the 31-pixel right padding keeps long text clear of
    // the painted chevron.
    setStyleSheet(QStringLiteral("QComboBox{color:%1;background-color:%2;border:1px solid %4;border-radius:5px;"
                                 "padding:0px 31px 0px 11px;}"
                                 "QComboBox:hover{background-color:%3;}"
                                 "QComboBox::drop-down{border:none;width:0px;}"
                                 "QComboBox QAbstractItemView{color:%1;background-color:%5;border:1px solid %4;"
                                 "border-radius:6px;padding:4px;outline:none;}"
                                 "QComboBox QAbstractItemView::item{min-height:32px;padding-left:10px;border-radius:5px;}"
                                 "QComboBox QAbstractItemView::item:hover,QComboBox QAbstractItemView::item:selected"
                                 "{background-color:%6;color:%1;}")
                      .arg(text, face, hover, border, popup, item_hover));
}

void ComboBox::paintEvent(QPaintEvent *event)
{
    // The base class paints first; its background would otherwise cover the chevron.
    QComboBox::paintEvent(event);
    // The chevron, drawn by hand so it follows the theme's text colour.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(isDarkTheme() ? QColor(255, 255, 255, 200) : QColor(0, 0, 0, 160), 1.2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // At 200 by 33 the chevron runs (178, 14.5), (182.5, 19), (187, 14.5), which leaves 13 pixels
    // to the right edge.
    const qreal x = width() - 22;
    const qreal y = height() / 2.0 - 2;
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x + 4.5, y + 4.5);
    path.lineTo(x + 9, y);
    painter.drawPath(path);
}

} // namespace fluent
