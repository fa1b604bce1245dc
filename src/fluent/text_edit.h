#pragma once

#include <QTextEdit>

namespace fluent {

// A multi-line text box with the Fluent look of LineEdit: a rounded face with a thin
// border and, while it has the focus, a line of the theme colour along its bottom edge.
// Light or dark after the applied theme, restyled when the theme changes. It takes plain
// text only: pasted rich text arrives without its formatting.
class TextEdit : public QTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextEdit)
public:
    explicit TextEdit(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply_style();
};

} // namespace fluent
