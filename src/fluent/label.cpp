/*
 * Gives text labels fixed sizes and weights and a colour that follows the theme. The base class
 * does all the work: it sets the font, colours the text and reconnects to nothing later, while the
 * derived classes only pass it their size and weight.
 */
#include "fluent/label.h"

#include "fluent/font.h"
#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

FluentLabelBase::FluentLabelBase(int pixel_size, QFont::Weight weight, const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    fluent::setFont(this, pixel_size, weight);
    // The signal below reports only later changes, so the first colour has to be set here.
    apply_theme();
    connect(&qconfig(), &QConfig::themeChanged, this, &FluentLabelBase::apply_theme);
}

QColor FluentLabelBase::text_color()
{
    return isDarkTheme() ? QColor(Qt::white) : QColor(Qt::black);
}

void FluentLabelBase::apply_theme()
{
    // Works on a copy of the current palette, so the roles other than WindowText keep their
    // colours.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, text_color());
    setPalette(pal);
}

CaptionLabel::CaptionLabel(QWidget *parent)
    : CaptionLabel(QString(), parent)
{
}

CaptionLabel::CaptionLabel(const QString &text, QWidget *parent)
    : FluentLabelBase(12, QFont::Normal, text, parent)
{
}

BodyLabel::BodyLabel(QWidget *parent)
    : BodyLabel(QString(), parent)
{
}

BodyLabel::BodyLabel(const QString &text, QWidget *parent)
    : FluentLabelBase(14, QFont::Normal, text, parent)
{
}

SubtitleLabel::SubtitleLabel(QWidget *parent)
    : SubtitleLabel(QString(), parent)
{
}

SubtitleLabel::SubtitleLabel(const QString &text, QWidget *parent)
    : FluentLabelBase(20, QFont::DemiBold, text, parent)
{
}

TitleLabel::TitleLabel(QWidget *parent)
    : TitleLabel(QString(), parent)
{
}

TitleLabel::TitleLabel(const QString &text, QWidget *parent)
    : FluentLabelBase(28, QFont::DemiBold, text, parent)
{
}

} // namespace fluent
