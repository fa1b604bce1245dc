#pragma once

#include <QString>
#include <QToolButton>

namespace fluent {

class FluentIconBase;

// A flat icon button: no background until the mouse is over it, a rounded highlight on
// hover and press. The icon is taken from a FluentIconBase in the variant of the applied
// theme, so it turns white in the dark theme without being set again.
class TransparentToolButton : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransparentToolButton)
public:
    explicit TransparentToolButton(QWidget *parent = nullptr);
    explicit TransparentToolButton(const FluentIconBase &icon, QWidget *parent = nullptr);

    void setIcon(const FluentIconBase &icon);
    // The icon file drawn in the applied theme (empty before setIcon).
    QString iconPath() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_light_path;
    QString m_dark_path;
};

// A flat tool button with a small down-arrow at its right, showing a plain QIcon (such as a
// picture) at its icon size. Give it a menu with setMenu: a click opens the menu below it.
class TransparentDropDownToolButton final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransparentDropDownToolButton)
public:
    explicit TransparentDropDownToolButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace fluent
