/*
 * Builds the page's two tables in one vertical layout.
 */
#include "panels/page_symbol.h"

#include <QVBoxLayout>

#include "panels/info_interface.h"
#include "panels/real_table.h"
#include "panels/symbol_table.h"

PageSymbol::PageSymbol(InfoInterface *info)
    : fluent::ScrollArea(info)
    , m_info(info)
{
    auto *layout = new QVBoxLayout(this);
    m_symbol_widget = new SymbolTable(this);
    m_real_widget = new RealTable(this);
    // The order of these calls puts the quote card on top.
    layout->addWidget(m_symbol_widget);
    layout->addWidget(m_real_widget);
}
