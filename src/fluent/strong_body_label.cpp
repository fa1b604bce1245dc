#include "fluent/strong_body_label.h"

#include "fluent/font.h"
#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

StrongBodyLabel::StrongBodyLabel(QWidget *parent)
    : QLabel(parent)
{
    fluent::setFont(this, 14, QFont::DemiBold);
    apply_theme_color();
    connect(&qconfig(), &QConfig::themeChanged, this, &StrongBodyLabel::apply_theme_color);
}

StrongBodyLabel::StrongBodyLabel(const QString &text, QWidget *parent)
    : StrongBodyLabel(parent)
{
    setText(text);
}

void StrongBodyLabel::apply_theme_color()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, isDarkTheme() ? Qt::white : Qt::black);
    setPalette(palette);
}

} // namespace fluent
