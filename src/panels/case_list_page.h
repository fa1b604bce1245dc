#pragma once

#include "fluent/scroll_area.h"
#include "teaching/case_page.h"

class InfoInterface;
class SymbolDetail;

namespace fluent {
class StrongBodyLabel;
}

// What the pages "案例库" and "我的" share: a case list on top, then the picture label and
// the detail grid in which the list opens a double-clicked case, then a spacer. Each page
// has its own label and grid. A scroll area that never scrolls (see PageSymbol).
//
// The list loads its first cases while it is built, before label and grid exist; it
// touches them only when a case is opened.
class CaseListPage : public fluent::ScrollArea, public CasePage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CaseListPage)
public:
    InfoInterface *info() const { return m_info; }
    QLabel *image_label() const override;
    SymbolDetail *content() const override { return m_content; }

protected:
    explicit CaseListPage(InfoInterface *info);
    // Adds the list, then makes the label, the grid and the spacer below it.
    void finish(QWidget *list);

private:
    InfoInterface *m_info = nullptr;
    fluent::StrongBodyLabel *m_image_label = nullptr;
    SymbolDetail *m_content = nullptr;
};
