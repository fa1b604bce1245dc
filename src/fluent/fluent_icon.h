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

} // namespace fluent
