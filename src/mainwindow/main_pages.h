#pragma once

// The pages the main window holds: the quote board, the teaching page and the info panel
// come from their screens. Until the info panel is part of the build, a plain panel with
// its object name stands in for it (no meta-object of its own, so the real one replaces
// it without a clash).

#include <QWidget>

#include "board/table_window.h"
#include "teaching/teach_window.h"

#if __has_include("panels/info_interface.h")
#include "panels/info_interface.h"
#else
#define VORN_INFO_INTERFACE_STAND_IN 1
class InfoInterface final : public QWidget
{
public:
    explicit InfoInterface(QWidget *view_window = nullptr);
};
#endif
