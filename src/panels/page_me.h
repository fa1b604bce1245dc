#pragma once

#include "panels/case_list_page.h"

class MeWidget;

// The info panel's page "我的": the user's own cases, and the case opened from them.
class PageMe final : public CaseListPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageMe)
public:
    // Loads the first list of own cases (a blocking backend request) while it is built.
    explicit PageMe(InfoInterface *info = nullptr);

    MeWidget *me_widget() const { return m_me_widget; }

private:
    MeWidget *m_me_widget = nullptr;
};
