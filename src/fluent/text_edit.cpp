#include "fluent/text_edit.h"

#include <QPainter>
#include <QPainterPath>

#include "fluent/font.h"
#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

namespace {

QString box_style(bool dark, const QColor &accent)
{
    const QString text = dark ? QStringLiteral("white") : QStringLiteral("black");
    const QString face = dark ? QStringLiteral("rgba(255, 255, 255, 0.0605)") : QStringLiteral("rgba(255, 255, 255, 0.7)");
    const QString hover = dark ? QStringLiteral("rgba(255, 255, 255, 0.0837)") : QStringLiteral("rgba(249, 249, 249, 0.5)");
    const QString focus = dark ? QStringLiteral("rgba(30, 30, 30, 0.7)") : QStringLiteral("white");
    const QString border = dark ? QStringLiteral("rgba(255, 255, 255, 0.053)") : QStringLiteral("rgba(0, 0, 0, 0.13)");
    const QString bottom = dark ? QStringLiteral("rgba(255, 255, 255, 0.5442)") : QStringLiteral("rgba(0, 0, 0, 0.4458)");
    return QStringLiteral("QTextEdit{color:%1;background-color:%2;border:1px solid %5;border-bottom:1px solid %6;"
                          "border-radius:5px;padding:0px 4px;selection-background-color:%7;selection-color:%8;}"
                          "QTextEdit:hover{background-color:%3;}"
                          "QTextEdit:focus{background-color:%4;border-bottom:1px solid %5;}"
                          "QTextEdit:disabled{color:rgba(%9,0.36);}")
        .arg(text, face, hover, focus, border, bottom, accent.name(),
             dark ? QStringLiteral("black") : QStringLiteral("white"),
             dark ? QStringLiteral("255,255,255") : QStringLiteral("0,0,0"));
}

} // namespace

TextEdit::TextEdit(QWidget *parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    fluent::setFont(this, 14);
    apply_style();
    connect(&qconfig(), &QConfig::themeChanged, this, &TextEdit::apply_style);
    connect(&qconfig(), &QConfig::themeColorChanged, this, &TextEdit::apply_style);
}

void TextEdit::apply_style()
{
    const bool dark = isDarkTheme();
    setStyleSheet(box_style(dark, themeColor()));
    QPalette pal = palette();
    pal.setColor(QPalette::PlaceholderText, dark ? QColor(255, 255, 255, 150) : QColor(0, 0, 0, 115));
    setPalette(pal);
}

void TextEdit::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    if (!hasFocus())
        return;
    // The focus line, drawn on the frame's own viewport edge: the theme colour along the
    // bottom, inside the rounded corners.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeColor());
    const QRect area = viewport()->rect();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(area), 5, 5);
    painter.setClipPath(clip);
    painter.drawRect(QRectF(0, area.height() - 2, area.width(), 2));
}

} // namespace fluent
