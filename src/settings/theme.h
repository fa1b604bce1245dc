#pragma once

#include <optional>

#include <QColor>
#include <QObject>
#include <QString>

namespace fluent {
Q_NAMESPACE

// The Fluent layer's theme: the configured mode may be Auto; the applied theme is
// always Light or Dark.
enum class Theme { Light, Dark, Auto };
Q_ENUM_NS(Theme)

QString theme_name(Theme theme); // "Light", "Dark", "Auto"
std::optional<Theme> theme_from_name(const QString &name);

// Light or Dark: Auto becomes what the system reports, Light when it says nothing.
Theme resolve_theme(Theme theme);

// The applied theme of the bound configuration (never Auto).
Theme theme();
bool isDarkTheme();

// The windows' background: RGB (39, 39, 39) in the dark theme, (249, 249, 249) in the light.
QColor window_background(bool dark);
QColor window_background(); // for the applied theme

// Applies a theme. With save the configured mode changes too (and reaches the
// settings file); without, only the applied theme changes and a configured "Auto"
// stays "Auto".
void setTheme(Theme theme, bool save = false);

QColor themeColor();
void setThemeColor(const QColor &color, bool save = false);

// "white" for the dark theme, "black" for the light one; Auto stands for the applied theme.
QString getIconColor(Theme theme = Theme::Auto);

} // namespace fluent
