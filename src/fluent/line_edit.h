#pragma once

#include <QLineEdit>

class QAction;

namespace fluent {

// A text field with the Fluent look: 33 px high, a rounded face with a thin border and,
// while it has the focus, a line of the theme colour along its bottom edge. Light or dark
// after the applied theme, restyled when the theme changes.
class LineEdit : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineEdit)
public:
    explicit LineEdit(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply_style();
};

// A password field: the text is masked, and a small eye at the right end shows it while
// the eye is held down with the mouse.
class PasswordLineEdit final : public LineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PasswordLineEdit)
public:
    explicit PasswordLineEdit(QWidget *parent = nullptr);

    bool isPasswordVisible() const { return echoMode() == QLineEdit::Normal; }
    void setPasswordVisible(bool visible);

private:
    void update_eye_icon();

    QAction *m_eye = nullptr;
};

} // namespace fluent
