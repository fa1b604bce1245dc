#pragma once

#include "panels/case_list_page.h"

class TeachWidget;

// The info panel's page "案例库": the case library list, and the case opened from it.
class PageTeach final : public CaseListPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageTeach)
public:
    // Loads the library's first list (a blocking backend request) while it is built.
    explicit PageTeach(InfoInterface *info = nullptr);

    TeachWidget *teach_widget() const { return m_teach_widget; }

private:
    TeachWidget *m_teach_widget = nullptr;
};
