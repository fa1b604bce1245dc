#pragma once

#include <QLineEdit>

class QAction;
class QHBoxLayout;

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

class TransparentToolButton;

// A search field: a clear button (shown while there is text) and a search button at its
// right end. A click on the search button emits searchSignal with the text stripped of
// surrounding white space, and only when that is not blank; Return starts no search.
class SearchLineEdit final : public LineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchLineEdit)
public:
    explicit SearchLineEdit(QWidget *parent = nullptr);

    TransparentToolButton *searchButton() const { return m_search_button; }
    TransparentToolButton *clearButton() const { return m_clear_button; }

    // What the search button does.
    void search();

signals:
    void searchSignal(const QString &text);

private:
    QHBoxLayout *m_h_box_layout = nullptr;
    TransparentToolButton *m_clear_button = nullptr;
    TransparentToolButton *m_search_button = nullptr;
};

} // namespace fluent
