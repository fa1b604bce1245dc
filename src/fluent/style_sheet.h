#pragma once

#include <memory>

#include <QColor>
#include <QString>

#include "settings/theme.h"

class QWidget;

namespace fluent {

// A Qt style sheet known by the path of its file in each theme. apply() reads the file,
// fills in the theme-colour placeholders and sets it on the widget, and sets it again,
// from the new theme's file, whenever the theme or the theme colour changes.
class StyleSheetBase
{
public:
    virtual ~StyleSheetBase() = default;

    virtual QString path(Theme theme = Theme::Auto) const = 0;
    // A copy that apply() keeps for setting the sheet again after a theme change.
    virtual std::shared_ptr<const StyleSheetBase> clone() const = 0;

    // The file's text with the placeholders filled in; a missing file reads as empty.
    QString content(Theme theme = Theme::Auto) const;
    void apply(QWidget *widget, Theme theme = Theme::Auto) const;
};

// Replaces "--ThemeColorPrimary", "--ThemeColorLight1..3" and "--ThemeColorDark1..3" by
// shades of the theme colour.
QString apply_theme_color(const QString &qss, const QColor &color);

// A widget's own style sheet per theme plus a custom pair that its user adds on top. The
// widget shows own + custom of the applied theme, and gets the other theme's pair when the
// theme changes. setThemedStyleSheet is for a widget class's own look,
// setCustomStyleSheet for what a screen adds to one widget; either may come first.
void setThemedStyleSheet(QWidget *widget, const QString &light_qss, const QString &dark_qss);
void setCustomStyleSheet(QWidget *widget, const QString &light_qss, const QString &dark_qss);

} // namespace fluent
