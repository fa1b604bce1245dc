#include "fluent/fluent_icon.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace fluent {

QIcon FluentIconBase::icon(Theme theme) const
{
    const QString file = path(theme);
    return QFile::exists(file) ? QIcon(file) : QIcon();
}

void FluentIconBase::render(QPainter *painter, const QRectF &rect, Theme theme) const
{
    const QString file = path(theme);
    if (painter == nullptr || !QFile::exists(file))
        return;
    QSvgRenderer renderer(file);
    if (renderer.isValid())
        renderer.render(painter, rect);
}

QString FluentIcon::value() const
{
    switch (m_member) {
    case SEARCH:
        return QStringLiteral("Search");
    case CLOSE:
        return QStringLiteral("Close");
    }
    return {};
}

QString FluentIcon::path(Theme theme) const
{
    return QStringLiteral(":/tamk/icons/") + value() + QLatin1Char('_') + getIconColor(theme) + QStringLiteral(".svg");
}

} // namespace fluent
