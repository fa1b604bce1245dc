/*
 * Creates the MeWidget and hands it to the base class's finish().
 */
#include "panels/page_me.h"

#include "teaching/teach_widget.h"

PageMe::PageMe(InfoInterface *info)
    : CaseListPage(info)
{
    m_me_widget = MeWidget::create(this);
    finish(m_me_widget);
}
