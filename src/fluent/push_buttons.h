#pragma once

#include <QColor>
#include <QPushButton>

namespace fluent {

// A flat push button: no background until the mouse is over it, a rounded highlight on
// hover and press, and the theme colour as its background while it is checked. Text and
// highlights follow the applied theme (light or dark) and the theme colour; the button
// paints itself, so no style sheet of a parent changes its look.
class TransparentPushButton : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransparentPushButton)
public:
    explicit TransparentPushButton(QWidget *parent = nullptr);
    explicit TransparentPushButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

    // Room kept free at the right of the text (for an indicator drawn by a subclass).
    virtual int indicator_width() const { return 0; }
    // Draws what a subclass adds inside `rect`, in the colour of the text.
    virtual void paint_indicator(QPainter &painter, const QRect &rect, const QColor &color) const;

private:
    QColor background_color() const;
    QColor text_color() const;
};

// A flat button that stays on or off: checkable, highlighted with the theme colour while on.
class TransparentTogglePushButton final : public TransparentPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransparentTogglePushButton)
public:
    explicit TransparentTogglePushButton(QWidget *parent = nullptr);
    explicit TransparentTogglePushButton(const QString &text, QWidget *parent = nullptr);
};

// A flat button with a small down-arrow after its text. Give it a menu with setMenu: a
// click then opens the menu below the button.
class TransparentDropDownPushButton final : public TransparentPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransparentDropDownPushButton)
public:
    explicit TransparentDropDownPushButton(QWidget *parent = nullptr);
    explicit TransparentDropDownPushButton(const QString &text, QWidget *parent = nullptr);

protected:
    int indicator_width() const override;
    void paint_indicator(QPainter &painter, const QRect &rect, const QColor &color) const override;
};

// The standard button: a light (or, in the dark theme, faintly lighter) rounded face
// with a thin border, a shade darker under the mouse and while pressed.
class PushButton : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PushButton)
public:
    explicit PushButton(QWidget *parent = nullptr);
    explicit PushButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

    virtual QColor face_color() const;
    virtual QColor border_color() const;
    virtual QColor label_color() const;
};

// The accent button: the theme colour as its face, white text in the light theme and
// black in the dark one. One per view, for the action the view is for.
class PrimaryPushButton final : public PushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PrimaryPushButton)
public:
    explicit PrimaryPushButton(QWidget *parent = nullptr);
    explicit PrimaryPushButton(const QString &text, QWidget *parent = nullptr);

protected:
    QColor face_color() const override;
    QColor border_color() const override;
    QColor label_color() const override;
};

} // namespace fluent
