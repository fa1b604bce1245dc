#pragma once

// Hosts for the teaching widgets until the main window and its info panel exist: a window
// that is its own "view_window" (its "chart" the chart card), with the composer on a page
// beside the chart; and the info panel's case pages, alone or beside the chart.

#include <QStringList>
#include <QWidget>

#include <memory>

#include "panels/case_list_page.h"
#include "panels/page_me.h"
#include "panels/page_teach.h"

class ChartInterface;
class QTimer;
class StudyWidget;
class TeachWidget;

namespace fluent {
class StrongBodyLabel;
}

namespace teachingtest {

// The chart card and the composer side by side, on the window background of the theme.
class StudyHost final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudyHost)
public:
    explicit StudyHost(QWidget *parent = nullptr);
    ChartInterface *chart() const { return m_chart; }
    StudyWidget *study() const { return m_study; }
    QWidget *page() const { return m_page; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChartInterface *m_chart = nullptr;
    QWidget *m_page = nullptr;
    StudyWidget *m_study = nullptr;
};

// The info panel's own case page, "案例库" or with `mine` "我的", without the panel: the real
// page type (a scroll area with its layout on itself), made without a parent.
class CaseHostPage
{
public:
    explicit CaseHostPage(bool mine = false);
    ~CaseHostPage();
    CaseHostPage(const CaseHostPage &) = delete;
    CaseHostPage &operator=(const CaseHostPage &) = delete;
    CaseListPage *page() const { return m_page.get(); }
    TeachWidget *list() const { return m_list; }
    QLabel *image_label() const { return m_page->image_label(); }
    SymbolDetail *content() const { return m_page->content(); }

private:
    std::unique_ptr<CaseListPage> m_page;
    TeachWidget *m_list = nullptr;
};

// The chart card with both case pages beside it.
class ListsHost final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListsHost)
public:
    explicit ListsHost(QWidget *parent = nullptr);
    ChartInterface *chart() const { return m_chart; }
    PageTeach *teach_page() const { return m_teach; }
    PageMe *me_page() const { return m_me; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChartInterface *m_chart = nullptr;
    PageTeach *m_teach = nullptr;
    PageMe *m_me = nullptr;
};

// Answers every notice (a modal message box) as it opens and records "title|text".
class DialogCatcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialogCatcher)
public:
    explicit DialogCatcher(QObject *parent = nullptr);
    QStringList seen() const { return m_seen; }
    void clear() { m_seen.clear(); }

private:
    void poll();
    QTimer *m_timer = nullptr;
    QStringList m_seen;
};

} // namespace teachingtest
