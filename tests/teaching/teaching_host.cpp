/*
 * Puts the teaching widgets into small windows and pages of their own and clicks away the message
 * boxes they open. The two windows set fixed 400-pixel pages beside a stretching chart and paint
 * the themed background themselves. The case page holder picks one of two page types and keeps a
 * pointer to its list. The dialog catcher polls from a timer, which keeps firing while a modal box
 * runs its own event loop.
 */
#include "teaching_host.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "chart/chart_interface.h"
#include "fluent/message_box.h"
#include "fluent/push_buttons.h"
#include "settings/theme.h"
#include "fluent/strong_body_label.h"
#include "teaching/study_widget.h"
#include "teaching/symbol_detail.h"
#include "teaching/teach_widget.h"

namespace teachingtest {

StudyHost::StudyHost(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("教学"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    m_chart = new ChartInterface(this);
    m_page = new QWidget(this);
    m_page->setFixedWidth(400);
    auto *page_layout = new QVBoxLayout(m_page);
    m_study = new StudyWidget(m_page);
    page_layout->addWidget(m_study);
    layout->addWidget(m_chart, 1);
    layout->addWidget(m_page);
    // Both are stored as QObject pointers, so a reader must take them out as QObject * and cast.
    setProperty("view_window", QVariant::fromValue<QObject *>(this));
    setProperty("chart", QVariant::fromValue<QObject *>(m_chart));
}

void StudyHost::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), fluent::isDarkTheme() ? QColor(39, 39, 39) : QColor(249, 249, 249));
}

CaseHostPage::CaseHostPage(bool mine)
{
    if (mine) {
        auto page = std::make_unique<PageMe>();
        // Fetched while the concrete type is known; m_page holds the page as a CaseListPage.
        m_list = page->me_widget();
        m_page = std::move(page);
    } else {
        auto page = std::make_unique<PageTeach>();
        m_list = page->teach_widget();
        m_page = std::move(page);
    }
}

CaseHostPage::~CaseHostPage() = default;

ListsHost::ListsHost(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("案例库"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    m_chart = new ChartInterface(this);
    // Created without a parent; addWidget() below makes this window their parent, which then
    // deletes them.
    m_teach = new PageTeach();
    m_me = new PageMe();
    m_teach->setFixedWidth(400);
    m_me->setFixedWidth(400);
    layout->addWidget(m_chart, 1);
    layout->addWidget(m_teach);
    layout->addWidget(m_me);
}

void ListsHost::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), fluent::isDarkTheme() ? QColor(39, 39, 39) : QColor(249, 249, 249));
}

DialogCatcher::DialogCatcher(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &DialogCatcher::poll);
    m_timer->start(20);
}

void DialogCatcher::poll()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<fluent::MessageBox *>(w);
        // A box may still be visible at the next tick, 20 ms later; the mark keeps it from being
        // recorded twice.
        if (box == nullptr || !box->isVisible() || box->property("caught").toBool())
            continue;
        box->setProperty("caught", true);
        m_seen.append(box->titleLabel->text() + QLatin1Char('|') + box->contentLabel->text());
        // Clicked from the event loop, not from here; with box as context the call is dropped if
        // the box is deleted first.
        QTimer::singleShot(0, box, [box] { box->yesButton->click(); });
    }
}

} // namespace teachingtest
