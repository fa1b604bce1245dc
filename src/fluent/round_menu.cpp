/*
 * Builds popup menus styled by a Qt style sheet, and menu actions whose icon follows the theme.
 * RoundMenu sets its sheet on construction and again on every theme change, because the colours
 * are fixed text inside it and a repaint alone would keep the old ones. Widgets can be entries
 * too: a selectable one goes in directly, an unselectable one inside a wrapper that swallows mouse
 * clicks. Action copies both icon paths, so a theme change needs just those strings.
 */
#include "fluent/round_menu.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QWidgetAction>

#include "fluent/font.h"
#include "fluent/fluent_icon.h"
#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

namespace {

// The menu's sheet for the applied theme. It is built here rather than read from a file
// (StyleSheetBase) because the Fluent layer carries no resource bundle of its own.
QString menu_style_sheet()
{
    const bool dark = isDarkTheme();
    // The markers are, in order, the background, the border and separator, the text, the selected
    // item, the pressed item and the disabled text. %2 occurs twice and one argument fills both
    // places.
    QString qss = QStringLiteral(
        "QMenu { background-color: %1; border: 1px solid %2; border-radius: 8px; padding: 4px 0px; }"
        "QMenu::item { color: %3; background-color: transparent; border-radius: 5px;"
        " margin: 1px 4px; padding: 6px 24px 6px 12px; }"
        "QMenu::item:selected { background-color: %4; }"
        "QMenu::item:pressed { background-color: %5; }"
        "QMenu::item:disabled { color: %6; background-color: transparent; }"
        "QMenu::separator { height: 1px; margin: 3px 0px; background-color: %2; }");
    if (dark) {
        // The arguments must keep the order of the markers, here and in the light branch.
        qss = qss.arg(QStringLiteral("rgb(43, 43, 43)"), QStringLiteral("rgba(255, 255, 255, 24)"),
                      QStringLiteral("white"), QStringLiteral("rgba(255, 255, 255, 18)"),
                      QStringLiteral("rgba(255, 255, 255, 10)"), QStringLiteral("rgba(255, 255, 255, 92)"));
    } else {
        qss = qss.arg(QStringLiteral("rgb(249, 249, 249)"), QStringLiteral("rgba(0, 0, 0, 26)"),
                      QStringLiteral("black"), QStringLiteral("rgba(0, 0, 0, 13)"),
                      QStringLiteral("rgba(0, 0, 0, 8)"), QStringLiteral("rgba(0, 0, 0, 92)"));
    }
    return qss;
}

// Holds an unselectable entry's widget and keeps every click on it from the menu.
class InertEntry final : public QWidget
{
public:
    explicit InertEntry(QWidget *content)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes this widget the parent of the content, so the content is deleted with
        // it.
        layout->addWidget(content);
    }

protected:
    // An ignored mouse event would travel on to the parent widget; accepting it ends it here.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

RoundMenu::RoundMenu(const QString &title, QWidget *parent)
    : QMenu(title, parent)
{
    // Rounded corners need a frameless popup with a see-through window behind them.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    fluent::setFont(this, 14);
    apply_style();
    connect(&qconfig(), &QConfig::themeChanged, this, &RoundMenu::apply_style);
}

QAction *RoundMenu::addWidget(QWidget *widget, bool selectable)
{
    // The action is a child of the menu and takes ownership of its default widget, so the widget
    // passed in is deleted along with them.
    auto *action = new QWidgetAction(this);
    if (selectable) {
        action->setDefaultWidget(widget);
    } else {
        auto *entry = new InertEntry(widget);
        entry->setAttribute(Qt::WA_TranslucentBackground);
        action->setDefaultWidget(entry);
    }
    addAction(action);
    return action;
}

void RoundMenu::apply_style()
{
    setStyleSheet(menu_style_sheet());
}

Action::Action(QObject *parent)
    : QAction(parent)
{
}

Action::Action(const QString &text, QObject *parent)
    : QAction(text, parent)
{
}

Action::Action(const FluentIconBase &icon, const QString &text, QObject *parent)
    : QAction(icon.icon(), text, parent)
    , m_light_path(icon.path(Theme::Light))
    , m_dark_path(icon.path(Theme::Dark))
{
    // With the action as context the connection ends when the action is deleted, so the lambda
    // can't read its paths afterwards.
    connect(&qconfig(), &QConfig::themeChanged, this,
            [this] { setIcon(QIcon(isDarkTheme() ? m_dark_path : m_light_path)); });
}

} // namespace fluent
