/*
 * Nests a table view in a holder widget and the holder in a vertical layout, so that a subclass
 * can place other widgets around the table without touching the view itself. The base constructor
 * has already put the holder into the layout when TitleTable's constructor body runs, which is why
 * the title strip needs a reordering step. Qt parentage owns all the widgets and layouts.
 */
#include "board/base_table.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "fluent/strong_body_label.h"
#include "fluent/style_sheet.h"
#include "fluent/table_view.h"

BaseTable::BaseTable(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_view_widget(new QWidget(this))
    , m_view_box_layout(new QHBoxLayout(m_view_widget))
    , m_table_view(new fluent::TableView(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    init_ui();
}

void BaseTable::init_ui()
{
    m_table_view->setBorderVisible(true);
    m_table_view->setBorderRadius(8);
    m_table_view->setWordWrap(false);
    m_table_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table_view->verticalHeader()->hide();
    m_table_view->horizontalHeader()->hide();
    // A hidden header still sets the column widths, so stretching works without a visible header.
    m_table_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table_view->setSelectRightClickedRow(false);
    m_table_view->setShowGrid(true);
    // Faint black grid lines serve the light theme, faint white ones the dark theme.
    fluent::setCustomStyleSheet(m_table_view, QStringLiteral("QTableView { gridline-color: rgba(0, 0, 0, 15); };"),
                                QStringLiteral("QTableView { gridline-color: rgba(255, 255, 255, 21); };"));
    m_table_view->setMouseTracking(false);
    m_table_view->setAlternatingRowColors(false);
    m_table_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_table_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view_box_layout->addWidget(m_table_view);
    m_layout->addWidget(m_view_widget);
}

TitleTable::TitleTable(const QString &title, QWidget *parent)
    : BaseTable(parent)
    , m_head_widget(new QWidget(this))
    , m_head_box_layout(new QHBoxLayout(m_head_widget))
    , m_head_label(new fluent::StrongBodyLabel(title, this))
{
    m_head_widget->setFixedHeight(35);
    m_head_box_layout->addWidget(m_head_label, 0, Qt::AlignLeft);
    m_layout->addWidget(m_head_widget);
    // Adding the view again moves it behind the strip: title on top, table below.
    m_layout->removeWidget(m_view_widget);
    // removeWidget only takes the holder out of the layout; its parent and the view inside remain,
    // so pointers from tableView() stay valid.
    m_layout->addWidget(m_view_widget);
}
