#pragma once

// Hosts for the teaching widgets until the main window and its info panel exist: a window
// that is its own "view_window" (its "chart" the chart card), with the composer on a page
// beside the chart; and a page that gives a case list its picture label and detail grid.

#include <QStringList>
#include <QWidget>

#include "teaching/case_page.h"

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

// A case page as the info panel lays it out: the list, then the picture label and the
// detail grid it fills, then a spacer. `mine` makes it the "我的" page.
class CaseHostPage final : public QWidget, public CasePage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CaseHostPage)
public:
    explicit CaseHostPage(bool mine = false, QWidget *parent = nullptr);
    QLabel *image_label() const override;
    SymbolDetail *content() const override { return m_content; }
    TeachWidget *list() const { return m_list; }

private:
    TeachWidget *m_list = nullptr;
    fluent::StrongBodyLabel *m_image_label = nullptr;
    SymbolDetail *m_content = nullptr;
};

// The chart card with both case pages beside it.
class ListsHost final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListsHost)
public:
    explicit ListsHost(QWidget *parent = nullptr);
    ChartInterface *chart() const { return m_chart; }
    CaseHostPage *teach_page() const { return m_teach; }
    CaseHostPage *me_page() const { return m_me; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChartInterface *m_chart = nullptr;
    CaseHostPage *m_teach = nullptr;
    CaseHostPage *m_me = nullptr;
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
