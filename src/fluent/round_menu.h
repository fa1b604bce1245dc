#pragma once

#include <QAction>
#include <QMenu>

namespace fluent {

// A drop-down menu with the Fluent look: a frameless popup with rounded corners, items
// with rounded hover highlights, light or dark after the applied theme. It is a plain
// QMenu otherwise: triggered(QAction *) delivers the chosen item.
class RoundMenu final : public QMenu
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RoundMenu)
public:
    explicit RoundMenu(const QString &title = QString(), QWidget *parent = nullptr);

private:
    void apply_style();
};

// A menu item that carries only its text.
class Action final : public QAction
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Action)
public:
    explicit Action(QObject *parent = nullptr);
    explicit Action(const QString &text, QObject *parent = nullptr);
};

} // namespace fluent
