/*
 * Sets up a frameless QScrollArea and creates the scroll delegate for it.
 */
#include "fluent/scroll_area.h"

#include "fluent/table_view.h"

namespace fluent {

ScrollArea::ScrollArea(QWidget *parent)
    : QScrollArea(parent)
    , m_scroll_delegate(new SmoothScrollDelegate(this))
{
    setFrameShape(QFrame::NoFrame);
}

} // namespace fluent
