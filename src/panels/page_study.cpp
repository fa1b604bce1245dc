/*
 * Puts a single StudyWidget into a layout set directly on the scroll area.
 */
#include "panels/page_study.h"

#include <QVBoxLayout>

#include "panels/info_interface.h"
#include "teaching/study_widget.h"

PageStudy::PageStudy(InfoInterface *info)
    : fluent::ScrollArea(info)
    , m_info(info)
{
    auto *layout = new QVBoxLayout(this);
    m_study_widget = new StudyWidget(this);
    layout->addWidget(m_study_widget);
}
