/*
 * Dresses a QTextEdit in the shared edit-box style. The constructor and both theme signals go
 * through apply_style, and each paint adds the focus line on top of Qt's own drawing.
 */
#include "fluent/text_edit.h"

#include "fluent/edit_box.h"
#include "fluent/font.h"
#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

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
    setStyleSheet(edit_box_style(QStringLiteral("QTextEdit"), QStringLiteral("0px 4px"), dark, themeColor()));
    set_placeholder_colour(this, dark);
}

void TextEdit::paintEvent(QPaintEvent *event)
{
    // The base paints first, so the line lies over the text and background instead of beneath
    // them.
    QTextEdit::paintEvent(event);
    if (!hasFocus())
        return;
    // Drawn on the frame's own viewport.
    paint_focus_line(viewport(), viewport()->rect());
}

} // namespace fluent
