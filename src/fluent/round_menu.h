#pragma once

#include <QAction>
#include <QMenu>

namespace fluent {

class FluentIconBase;

// A drop-down menu with the Fluent look: a frameless popup with rounded corners, items
// with rounded hover highlights, light or dark after the applied theme. It is a plain
// QMenu otherwise: triggered(QAction *) delivers the chosen item.
class RoundMenu final : public QMenu
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RoundMenu)
public:
    explicit RoundMenu(const QString &title = QString(), QWidget *parent = nullptr);

    // Adds a widget as an entry. An unselectable entry takes the clicks on it itself,
    // so clicking it triggers nothing and leaves the menu open.
    QAction *addWidget(QWidget *widget, bool selectable = true);

private:
    void apply_style();
};

// A menu item: its text and, when made with one, an icon that follows the applied theme.
class Action final : public QAction
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Action)
public:
    explicit Action(QObject *parent = nullptr);
    explicit Action(const QString &text, QObject *parent = nullptr);
    Action(const FluentIconBase &icon, const QString &text, QObject *parent = nullptr);

private:
    QString m_light_path;
    QString m_dark_path;
};

} // namespace fluent
