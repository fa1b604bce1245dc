#include "mainwindow/main_pages.h"

#include <QLabel>
#include <QVBoxLayout>

#include "feed/ws_main.h"

namespace {

[[maybe_unused]] void add_caption(QWidget *page, const QString &text)
{
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(text, page), 0, Qt::AlignCenter);
}

} // namespace

#ifndef VORN_HAS_TABLE_WINDOW
TableWindow::TableWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tableWindow"));
    m_timer.setInterval(200);
    add_caption(this, QStringLiteral("行情"));
}

void TableWindow::end_table_msg()
{
    WS().send_message(QStringLiteral("{\"type\": 101}"));
}
#endif

#ifndef VORN_HAS_TEACH_WINDOW
TeachWindow::TeachWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("teachInterface"));
    add_caption(this, QStringLiteral("教学"));
}
#endif

#ifndef VORN_HAS_INFO_INTERFACE
InfoInterface::InfoInterface(QWidget *view_window)
    : QWidget(view_window)
{
    setObjectName(QStringLiteral("infoInterface"));
}
#endif
