/*
 * Creates the TeachWidget and hands it to the base class's finish().
 */
#include "panels/page_teach.h"

#include "teaching/teach_widget.h"

PageTeach::PageTeach(InfoInterface *info)
    : CaseListPage(info)
{
    m_teach_widget = TeachWidget::create(this);
    finish(m_teach_widget);
}
