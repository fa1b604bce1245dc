#pragma once

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace fluent {
class StrongBodyLabel;
class TableView;
} // namespace fluent

// A widget holding one read-only Fluent table view set up for small fixed tables: no
// headers, columns sharing the whole width, a grid in the theme's line colour, one cell
// selected at a time, no editing.
class BaseTable : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BaseTable)
public:
    explicit BaseTable(QWidget *parent = nullptr);

    fluent::TableView *tableView() const { return m_table_view; }

protected:
    void init_ui();

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_view_widget = nullptr;
    QHBoxLayout *m_view_box_layout = nullptr;
    fluent::TableView *m_table_view = nullptr;
};

// A BaseTable with a 35 px strip above it that shows a title at its left.
class TitleTable : public BaseTable
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TitleTable)
public:
    explicit TitleTable(const QString &title, QWidget *parent = nullptr);

    fluent::StrongBodyLabel *head_label() const { return m_head_label; }
    QWidget *head_widget() const { return m_head_widget; }

private:
    QWidget *m_head_widget = nullptr;
    QHBoxLayout *m_head_box_layout = nullptr;
    fluent::StrongBodyLabel *m_head_label = nullptr;
};
