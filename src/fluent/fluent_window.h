#pragma once

#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QMap>
#include <QWidget>

#include "fluent/frameless_window.h"

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace fluent {

class FluentIconBase;

enum class NavigationItemPosition { TOP, SCROLL, BOTTOM };

// One button of the navigation bar: its icon above its text, a rounded highlight under
// the mouse and, while it is the current item, the highlight with a short bar in the theme
// colour at its left.
class NavigationBarPushButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NavigationBarPushButton)
public:
    NavigationBarPushButton(const FluentIconBase &icon, const QString &text, bool selectable,
                            QWidget *parent = nullptr);

    bool isSelectable() const { return m_selectable; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return {64, 58}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_light_path;
    QString m_dark_path;
    bool m_selectable;
    bool m_selected = false;
    bool m_hover = false;
};

// The narrow navigation bar down the left side of an MSFluentWindow: buttons at the top
// (in the order they are added), the bottom group at its foot. A click on a selectable
// button makes it the current item, then runs its handler.
class NavigationBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NavigationBar)
public:
    explicit NavigationBar(QWidget *parent = nullptr);

    NavigationBarPushButton *addItem(const QString &routeKey, const FluentIconBase &icon, const QString &text,
                                     std::function<void()> onClick = {}, bool selectable = true,
                                     NavigationItemPosition position = NavigationItemPosition::TOP);
    // Marks the button of the route key as current (no handler runs); an unknown key
    // changes nothing.
    void setCurrentItem(const QString &routeKey);
    QString currentRouteKey() const { return m_current; }
    NavigationBarPushButton *widget(const QString &routeKey) const { return m_items.value(routeKey); }
    QStringList routeKeys() const { return m_order; }

    QVBoxLayout *vBoxLayout = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_top_layout = nullptr;
    QVBoxLayout *m_bottom_layout = nullptr;
    QMap<QString, NavigationBarPushButton *> m_items;
    QStringList m_order;
    QString m_current;
};

// The title bar of an MSFluentWindow: a 20 px spacing, the window icon, a 2 px spacing,
// the window title, a stretch and the window buttons, in this order in hBoxLayout; it
// follows the window's icon and title as they change.
class MSFluentTitleBar : public TitleBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MSFluentTitleBar)
public:
    explicit MSFluentTitleBar(QWidget *parent);

    QHBoxLayout *layout_box() const { return hBoxLayout; }
    QLabel *iconLabel = nullptr;
    QLabel *titleLabel = nullptr;

private:
    void apply_theme();
};

// A frameless main window with a title bar, the navigation bar at the left and a stack of
// pages. Pages join the stack with addSubInterface (with a navigation button of their own
// whose route key is the page's object name) or through stackedWidget; switchTo shows one.
class MSFluentWindow : public FramelessWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MSFluentWindow)
public:
    explicit MSFluentWindow(QWidget *parent = nullptr);

    NavigationBar *navigationInterface = nullptr;
    QStackedWidget *stackedWidget = nullptr;

    NavigationBarPushButton *addSubInterface(QWidget *page, const FluentIconBase &icon, const QString &text,
                                             NavigationItemPosition position = NavigationItemPosition::TOP);
    // Shows a page of the stack; a widget that is not in it is refused (false).
    bool switchTo(QWidget *page);
    // Mica needs Windows 11; elsewhere this only records the wish.
    void setMicaEffectEnabled(bool enabled);
    bool isMicaEffectEnabled() const { return m_mica; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place_content();

    QWidget *m_content = nullptr;
    bool m_mica = false;
};

} // namespace fluent
