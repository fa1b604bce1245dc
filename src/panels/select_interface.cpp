/*
 * Builds both pages into one stack and switches between them by index; the pages receive this pane
 * as parent and connect their own buttons to its slots.
 */
#include "panels/select_interface.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "panels/page_search.h"
#include "panels/page_select.h"

SelectInterface::SelectInterface(QWidget *parent)
    : QWidget(parent)
    , m_parent(parent)
{
    setObjectName(QStringLiteral("selectInterface"));
    m_v_box_layout = new QVBoxLayout(this);
    m_stacked_widget = new QStackedWidget(this);
    // The watchlist page fills itself (and may seed the watchlist) while it is built.
    m_page_select = new PageSelect(this);
    m_page_search = new PageSearch(this);

    // The order of adding fixes the indexes: show_page_select relies on 0 and show_page_search on
    // 1.
    m_stacked_widget->addWidget(m_page_select);
    m_stacked_widget->addWidget(m_page_search);
    m_v_box_layout->addWidget(m_stacked_widget);
    m_v_box_layout->setSpacing(0);
    m_v_box_layout->setContentsMargins(0, 0, 0, 0);
}

void SelectInterface::show_page_select()
{
    m_stacked_widget->setCurrentIndex(0);
}

void SelectInterface::show_page_search()
{
    m_stacked_widget->setCurrentIndex(1);
}

void SelectInterface::close_select()
{
    hide();
}
