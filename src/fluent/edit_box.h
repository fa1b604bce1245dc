#pragma once

// The look the one-line and the multi-line text boxes share.

#include <QColor>
#include <QRect>
#include <QString>

class QWidget;

namespace fluent {

// The style sheet of a text box of the given class ("QLineEdit", "QTextEdit") in a theme:
// face, hover and focus backgrounds, the border with its darker bottom, the selection in
// the theme colour; `padding` is the box's CSS padding.
QString edit_box_style(const QString &widget_class, const QString &padding, bool dark, const QColor &accent);

// The box's placeholder text colour in a theme.
void set_placeholder_colour(QWidget *box, bool dark);

// The focus line: the theme colour along the bottom of `area` on `target`, inside the
// rounded corners. Call from the box's paint event.
void paint_focus_line(QWidget *target, const QRect &area);

} // namespace fluent
