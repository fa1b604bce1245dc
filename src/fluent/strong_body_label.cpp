/*
 * Both constructors end in one base call that fixes the size and weight.
 */
#include "fluent/strong_body_label.h"

namespace fluent {

StrongBodyLabel::StrongBodyLabel(QWidget *parent)
    : StrongBodyLabel(QString(), parent)
{
}

StrongBodyLabel::StrongBodyLabel(const QString &text, QWidget *parent)
    : FluentLabelBase(14, QFont::DemiBold, text, parent)
{
}

} // namespace fluent
