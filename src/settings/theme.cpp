/*
 * Theme helpers for the widgets, working on the installed QConfig, which must exist before any
 * call that reads or changes the current theme. The configured mode may be Auto, while the applied
 * theme is resolved to Light or Dark.
 */
#include "settings/theme.h"

#include "settings/qconfig.h"
#include "platform/platform.h"

namespace fluent {

QString theme_name(Theme theme)
{
    switch (theme) {
    case Theme::Light:
        return QStringLiteral("Light");
    case Theme::Dark:
        return QStringLiteral("Dark");
    case Theme::Auto:
        break;
    }
    return QStringLiteral("Auto");
}

std::optional<Theme> theme_from_name(const QString &name)
{
    // Searching through theme_name() keeps both directions in step. The match is exact, so "dark"
    // finds nothing.
    for (Theme t : {Theme::Light, Theme::Dark, Theme::Auto})
        if (theme_name(t) == name)
            return t;
    return std::nullopt;
}

Theme resolve_theme(Theme theme)
{
    if (theme != Theme::Auto)
        return theme;
    // A system that reports no preference counts as light.
    return platform::system_dark_mode().value_or(false) ? Theme::Dark : Theme::Light;
}

Theme theme()
{
    return qconfig().theme();
}

bool isDarkTheme()
{
    return theme() == Theme::Dark;
}

QColor window_background(bool dark)
{
    return dark ? QColor(39, 39, 39) : QColor(249, 249, 249);
}

QColor window_background()
{
    return window_background(isDarkTheme());
}

void setTheme(Theme theme, bool save)
{
    QConfig &config = qconfig();
    if (save) {
        config.set(config.themeMode, QVariant::fromValue(theme), true);
    } else {
        // Apply without touching the configured mode, so "Auto" is never written back
        // as the theme it happened to resolve to.
        config.set_theme(theme);
        emit config.themeChanged(theme);
    }
    emit config.themeChangedFinished();
}

QColor themeColor()
{
    return qconfig().themeColor.value().value<QColor>();
}

void setThemeColor(const QColor &color, bool save)
{
    QConfig &config = qconfig();
    // Without save the item still changes in memory, so a later save writes this colour.
    config.set(config.themeColor, color, save);
}

QString getIconColor(Theme theme)
{
    // Auto means the applied theme here, not the system's: with Dark applied on a light system the
    // result is "white".
    return resolve_theme(theme == Theme::Auto ? fluent::theme() : theme) == Theme::Dark
        ? QStringLiteral("white")
        : QStringLiteral("black");
}

} // namespace fluent
