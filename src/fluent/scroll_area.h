#pragma once

#include <QScrollArea>

namespace fluent {

class SmoothScrollDelegate;

// A scroll area with smooth wheel scrolling and no frame.
class ScrollArea : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScrollArea)
public:
    explicit ScrollArea(QWidget *parent = nullptr);

    SmoothScrollDelegate *scrollDelegate() const { return m_scroll_delegate; }

private:
    SmoothScrollDelegate *m_scroll_delegate = nullptr;
};

} // namespace fluent
