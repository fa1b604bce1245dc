/*
 * Lays out three panels in a splitter and passes show and hide requests on to the side ones. The
 * constructor makes every panel before init_ui arranges them, and a resize of the page is handed
 * on to the chart.
 */
#include "mainwindow/view_window.h"

#include <QHBoxLayout>
#include <QSplitter>

#include "chart/chart_interface.h"
#include "chart/style_control.h"
#include "mainwindow/main_pages.h"
#include "panels/select_interface.h"

ViewWindow::ViewWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("viewWindow"));
    select = new SelectInterface(this);
    chart = new ChartInterface(this);
    info = new InfoInterface(this);
    splitter = new QSplitter(this);
    layout = new QHBoxLayout(this);
    init_ui();
}

void ViewWindow::init_ui()
{
    select->setMinimumWidth(300);
    info->setMinimumWidth(300);
    splitter->setOrientation(Qt::Horizontal);
    splitter->setHandleWidth(0);
    splitter->addWidget(select);
    splitter->addWidget(chart);
    splitter->addWidget(info);
    // Sizes and stretch factors go by the order of addWidget: 0 is select, 1 chart, 2 info.
    // Reordering the panels means changing these two calls too.
    splitter->setSizes({420, 1, 400});
    splitter->setStretchFactor(1, 1);
    layout->setSpacing(0);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(splitter);
    select->hide();
    info->hide();
}

void ViewWindow::show_info()
{
    info->show();
}

void ViewWindow::close_info()
{
    info->hide();
}

void ViewWindow::show_select()
{
    select->show();
}

void ViewWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    chart->sc()->resize_chart();
}

// Defined here because turning ChartInterface into a QObject needs its full type, which the header
// only declares.
QObject *ViewWindow::chart_object() const
{
    return chart;
}
