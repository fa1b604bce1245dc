#pragma once

#include "fluent/scroll_area.h"

class InfoInterface;
class RealTable;
class SymbolTable;

// The info panel's page "明细": the quote card above the trade list.
//
// Like every page of the panel it is a scroll area whose box layout sits on the area
// itself: nothing is ever set as its scrolled widget, so the page never scrolls and its
// children share the whole area.
class PageSymbol final : public fluent::ScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageSymbol)
public:
    // info: the panel, also the parent.
    explicit PageSymbol(InfoInterface *info = nullptr);

    InfoInterface *info() const { return m_info; }
    SymbolTable *symbol_widget() const { return m_symbol_widget; }
    RealTable *real_widget() const { return m_real_widget; }

private:
    InfoInterface *m_info = nullptr;
    SymbolTable *m_symbol_widget = nullptr;
    RealTable *m_real_widget = nullptr;
};
