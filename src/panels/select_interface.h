#pragma once

#include <QWidget>

class PageSearch;
class PageSelect;
class QStackedWidget;
class QVBoxLayout;

// The chart view's left-hand pane: a stack of the watchlist page (index 0, current at
// start) and the symbol search page (index 1). The watchlist page's search button and the
// search page's "返回" switch between them; the close button hides the whole pane and
// leaves the current page as it is.
class SelectInterface final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SelectInterface)
public:
    explicit SelectInterface(QWidget *parent = nullptr);

    void show_page_select();
    void show_page_search();
    void close_select();

    QStackedWidget *stackedWidget() const { return m_stacked_widget; }
    PageSelect *page_select() const { return m_page_select; }
    PageSearch *page_search() const { return m_page_search; }

private:
    QWidget *m_parent = nullptr;
    QVBoxLayout *m_v_box_layout = nullptr;
    QStackedWidget *m_stacked_widget = nullptr;
    PageSelect *m_page_select = nullptr;
    PageSearch *m_page_search = nullptr;
};
