#pragma once

#include <QIcon>
#include <QRectF>
#include <QString>

#include "settings/theme.h"

class QPainter;

namespace fluent {

// An icon known by the path of its SVG file in each theme. Everything else (a QIcon,
// drawing into a rectangle) works from path() alone; a path that resolves to nothing
// draws nothing.
class FluentIconBase
{
public:
    virtual ~FluentIconBase() = default;

    virtual QString path(Theme theme = Theme::Auto) const = 0;

    QIcon icon(Theme theme = Theme::Auto) const;
    void render(QPainter *painter, const QRectF &rect, Theme theme = Theme::Auto) const;
};

// The Fluent layer's own icons. Their drawings ship in the program's resource bundle
// (":/tamk/icons/<name>_black.svg" for the light theme, "_white.svg" for the dark one).
class FluentIcon final : public FluentIconBase
{
public:
    enum Member { SEARCH, CLOSE, HOME, SETTING, PEOPLE, DOWNLOAD, TRANSPARENT, BRUSH, PALETTE, ZOOM, HELP, INFO };

    FluentIcon(Member member) // NOLINT: members convert implicitly, as enumeration values do
        : m_member(member)
    {
    }

    Member member() const { return m_member; }
    QString value() const;
    QString path(Theme theme = Theme::Auto) const override;

private:
    Member m_member;
};

} // namespace fluent
