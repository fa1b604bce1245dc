#pragma once

#include <QWidget>

#include "teaching/teach_table.h"

class QGridLayout;

// The main window's teaching page: four list cards in a 2 × 2 grid, course videos by theory
// and the promotional video above, the teachers' case library and the students' cases
// below. After a case was submitted (techDataSignal) it reloads the matching case card for
// the case's method.
class TeachWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TeachWindow)
public:
    explicit TeachWindow(QWidget *parent = nullptr);

    // Slot of techDataSignal: kind "tech" reloads the case library, "study" the students'
    // cases, each with the method; any other kind changes nothing.
    void after_combine(const QString &kind, const QString &method);

    VideoTable *table_1() const { return m_table_1; }
    VideoTable *table_2() const { return m_table_2; }
    TeachTable *table_3() const { return m_table_3; }
    TeachTable *table_4() const { return m_table_4; }
    QGridLayout *gridLayout() const { return m_layout; }

    static TextMap course_map();
    static TextMap video_map();
    static TextMap teacher_map();
    static TextMap student_map();

private:
    QGridLayout *m_layout = nullptr;
    VideoTable *m_table_1 = nullptr;
    VideoTable *m_table_2 = nullptr;
    TeachTable *m_table_3 = nullptr;
    TeachTable *m_table_4 = nullptr;
};
