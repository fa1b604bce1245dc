#pragma once

#include "fluent/scroll_area.h"

class InfoInterface;
class StudyWidget;

// The info panel's page "教学": the prediction composer. A scroll area that never scrolls
// (see PageSymbol).
class PageStudy final : public fluent::ScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageStudy)
public:
    explicit PageStudy(InfoInterface *info = nullptr);

    InfoInterface *info() const { return m_info; }
    StudyWidget *study_widget() const { return m_study_widget; }

private:
    InfoInterface *m_info = nullptr;
    StudyWidget *m_study_widget = nullptr;
};
