#include "panels/case_list_page.h"

#include <QSpacerItem>
#include <QVBoxLayout>

#include "fluent/strong_body_label.h"
#include "panels/info_interface.h"
#include "teaching/symbol_detail.h"

CaseListPage::CaseListPage(InfoInterface *info)
    : fluent::ScrollArea(info)
    , m_info(info)
{
    new QVBoxLayout(this);
}

QLabel *CaseListPage::image_label() const
{
    return m_image_label;
}

void CaseListPage::finish(QWidget *list)
{
    m_image_label = new fluent::StrongBodyLabel(this);
    m_content = new SymbolDetail(this);
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->addWidget(list);
    box->addWidget(m_image_label);
    box->addWidget(m_content);
    box->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}
