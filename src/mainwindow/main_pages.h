#pragma once

// The pages the main window holds. The quote board, the teaching page and the info panel
// are built by their own screens; until one of them is part of the build, a plain page
// with the same object name and the calls the main window makes stands in for it.

#include <QTimer>
#include <QWidget>

#if __has_include("board/table_window.h")
#include "board/table_window.h"
#define VORN_HAS_TABLE_WINDOW 1
#else
class TableWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableWindow)
public:
    explicit TableWindow(QWidget *parent = nullptr);
    void end_table_msg();
    QTimer &timer() { return m_timer; }

private:
    QTimer m_timer;
};
#endif

#if __has_include("teaching/teach_window.h")
#include "teaching/teach_window.h"
#define VORN_HAS_TEACH_WINDOW 1
#else
class TeachWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TeachWindow)
public:
    explicit TeachWindow(QWidget *parent = nullptr);
};
#endif

#if __has_include("panels/info_interface.h")
#include "panels/info_interface.h"
#define VORN_HAS_INFO_INTERFACE 1
#else
class InfoInterface final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InfoInterface)
public:
    explicit InfoInterface(QWidget *view_window = nullptr);
};
#endif
