/*
 * Fills the teaching page from fixed tables in which each entry pairs a caption with two strings,
 * an operation and its argument. The two video cards share one operation and differ in the number
 * passed with it; the two case cards share the three methods and differ in the operation. After
 * construction, changes come in through the signal bus, and after_combine passes the method on to
 * one case card.
 */
#include "teaching/teach_window.h"

#include <QGridLayout>

#include "core/signal_bus.h"

namespace {

const QStringList kMethods{QStringLiteral("单K线测量法"), QStringLiteral("影线测量法"), QStringLiteral("箱体测量法")};

// The method serves both as caption and as argument: "list_tech" gives 单K线测量法 the pair {list_tech,
// 单K线测量法}. Entries keep the order of kMethods.
TextMap case_map(const QString &operation)
{
    TextMap map;
    for (const QString &method : kMethods)
        map.append({method, {operation, method}});
    return map;
}

} // namespace

TextMap TeachWindow::course_map()
{
    return {{QStringLiteral("起点理论"), {QStringLiteral("list_video"), QStringLiteral("1")}},
            {QStringLiteral("空间理论"), {QStringLiteral("list_video"), QStringLiteral("2")}},
            {QStringLiteral("时间理论"), {QStringLiteral("list_video"), QStringLiteral("3")}},
            {QStringLiteral("共振理论"), {QStringLiteral("list_video"), QStringLiteral("4")}}};
}

TextMap TeachWindow::video_map()
{
    return {{QStringLiteral("宣传视频"), {QStringLiteral("list_video"), QStringLiteral("5")}}};
}

TextMap TeachWindow::teacher_map()
{
    return case_map(QStringLiteral("list_tech"));
}

TextMap TeachWindow::student_map()
{
    return case_map(QStringLiteral("list_study"));
}

TeachWindow::TeachWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("teachInterface"));
    // With this page as the receiver, Qt drops the connection when the page is destroyed.
    connect(&signalBus(), &SignalBus::techDataSignal, this, &TeachWindow::after_combine);

    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(50, 30, 50, 30);

    m_table_1 = new VideoTable(QStringLiteral("视频课程"), course_map(), this);
    m_table_2 = new VideoTable(QStringLiteral("宣传视频"), video_map(), this);
    m_table_3 = new TeachTable(QStringLiteral("案例库"), teacher_map(), this);
    m_table_4 = new TeachTable(QStringLiteral("学员案例"), student_map(), this);

    m_layout->addWidget(m_table_1, 0, 0);
    m_layout->addWidget(m_table_2, 0, 1);
    m_layout->addWidget(m_table_3, 1, 0);
    m_layout->addWidget(m_table_4, 1, 1);
}

void TeachWindow::after_combine(const QString &kind, const QString &method)
{
    // The two kinds exclude each other, so one signal reloads at most one card.
    if (kind == QLatin1String("tech"))
        m_table_3->change_data(method);
    if (kind == QLatin1String("study"))
        m_table_4->change_data(method);
}
