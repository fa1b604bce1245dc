/*
 * Turns an icon's theme-dependent file path into a QIcon or a drawing. Both ways call the virtual
 * path() and check that the file exists before they use it; FluentIcon supplies that path from its
 * member's name and the theme's icon colour.
 */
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
    // The SVG is loaded anew for each call and scaled to the rectangle; a file that does not parse
    // leaves the painter untouched.
    QSvgRenderer renderer(file);
    if (renderer.isValid())
        renderer.render(painter, rect);
}

QString FluentIcon::value() const
{
    // There is no default case, so compilers can warn about a member without a name here. The
    // strings are parts of file names and must match the bundle's spelling.
    switch (m_member) {
    case SEARCH:
        return QStringLiteral("Search");
    case CLOSE:
        return QStringLiteral("Close");
    case HOME:
        return QStringLiteral("Home");
    case SETTING:
        return QStringLiteral("Setting");
    case PEOPLE:
        return QStringLiteral("People");
    case DOWNLOAD:
        return QStringLiteral("Download");
    case TRANSPARENT:
        return QStringLiteral("Transparent");
    case BRUSH:
        return QStringLiteral("Brush");
    case PALETTE:
        return QStringLiteral("Palette");
    case ZOOM:
        return QStringLiteral("Zoom");
    case HELP:
        return QStringLiteral("Help");
    case INFO:
        return QStringLiteral("Info");
    }
    return {};
}

QString FluentIcon::path(Theme theme) const
{
    // SEARCH in the light theme gives ":/tamk/icons/Search_black.svg".
    return QStringLiteral(":/tamk/icons/") + value() + QLatin1Char('_') + getIconColor(theme) + QStringLiteral(".svg");
}

} // namespace fluent
