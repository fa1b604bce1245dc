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
    // The picture does not size the page: the label takes the page's width and at most
    // the height left, however large its picture (a label's minimum is its picture's size).
    m_image_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_image_label->setMinimumSize(1, 1);
    m_content = new SymbolDetail(this);
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->addWidget(list);
    box->addWidget(m_image_label);
    box->addWidget(m_content);
    box->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}
