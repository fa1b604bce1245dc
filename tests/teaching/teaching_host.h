#pragma once

// Hosts for the teaching widgets until the main window and its info panel exist: a window
// that is its own "view_window" (its "chart" the chart card), with the composer on a page
// beside the chart; and a page that gives a case list its picture label and detail grid.

#include <QStringList>
#include <QWidget>

class ChartInterface;
class QTimer;
class StudyWidget;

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
