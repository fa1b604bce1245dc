#include "chart/frameless_web_engine_view.h"

#include <QColor>
#include <QMetaObject>

#include "core/config.h"
#include "settings/theme.h"

namespace {

// The window classes are looked up by name: they belong to the window layer above the
// chart, and a view made in any other window leaves that window alone.
QWidget *prepare_acrylic_parent(QWidget *parent)
{
    if (parent != nullptr && parent->window()->inherits("AcrylicWindow"))
        parent->window()->setAttribute(Qt::WA_TranslucentBackground);
    return parent;
}

} // namespace

FramelessWebEngineView::FramelessWebEngineView(QWidget *parent)
    : QWebEngineView(prepare_acrylic_parent(parent))
{
    QWidget *top = window();
    if (top != this && top->inherits("MSFluentWindow")) {
        top->setAttribute(Qt::WA_TranslucentBackground);
        if (top->metaObject()->indexOfMethod("updateFrameless()") >= 0)
            QMetaObject::invokeMethod(top, "updateFrameless");
    }

    const ThemeSetting setting = init_theme();
    fluent::setTheme(setting.mode == QStringLiteral("Dark") ? fluent::Theme::Dark : fluent::Theme::Light);
    const QColor color(setting.color.value_or(QStringLiteral("#fe7241")));
    if (color.isValid())
        fluent::setThemeColor(color);
}
