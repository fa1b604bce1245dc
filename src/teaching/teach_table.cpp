/*
 * Loads lists from the backend into cards with a row of toggle buttons and a two-column table, and
 * opens a row in its own window on a double-click. A label goes through load() into m_data,
 * update_model_data() turns that into the shown columns in m_model_data, and the model is then
 * told to refresh. The rows of m_data and m_model_data stay in the same order, so a clicked row
 * number is valid in both. m_loading and m_pending keep one load running at a time, since pending
 * events are processed in the middle of it. finish_build() has to run last in the constructor of
 * the concrete class.
 */
#include "teaching/teach_table.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "backend/request_launcher.h"
#include "backend/web_server.h"
#include "board/base_pandas_model.h"
#include "board/main_table_item_delegate.h"
#include "core/logger.h"
#include "teaching/teaching_log.h"
#include "core/vocabulary.h"
#include "fluent/flow_layout.h"
#include "fluent/font.h"
#include "fluent/push_buttons.h"
#include "fluent/strong_body_label.h"
#include "fluent/table_view.h"
#include "teaching/image_viewer.h"
#include "teaching/video_player.h"

namespace {

// In pixels. adjustFirstColumnWidth() sets this on column 1 and also subtracts it from the
// viewport, so the two columns together fill the width.
constexpr int kSecondColumnWidth = 150;
// Rows measured when the columns are fitted to their contents.
constexpr int kFitRows = 40;

// The case title from its five values.
QString case_title(const QVariant &symbol, const QVariant &name, const QVariant &prion, const QVariant &start,
                   const QVariant &end)
{
    // The lookup is made only for a cell that holds a QString. A number or an empty cell skips it
    // and ends as None at value_or().
    const std::optional<QString> period =
        prion.typeId() == QMetaType::QString ? PRION_NAME().value(prion.toString()) : std::nullopt;
    // For "AB", "Test", a period cell holding the number 5, "09:00" and "10:00" the result is "AB
    // - Test - None   09:00 至 10:00".
    return cell_text(symbol) + QStringLiteral(" - ") + cell_text(name) + QStringLiteral(" - ")
        + period.value_or(QStringLiteral("None")) + QStringLiteral("   ") + cell_text(start) + QStringLiteral(" 至 ")
        + cell_text(end);
}

} // namespace

// ---- VideoTable -----------------------------------------------------------------------

VideoTable::VideoTable(const QString &title, TextMap text_map, QWidget *parent)
    : VideoTable(title, std::move(text_map), parent, DeferLoad{})
{
    // While this body runs the object is a plain VideoTable, so the virtual update_model_data() in
    // the first load resolves to the version of this class. A derived class must use the DeferLoad
    // constructor instead, or its list would first be filled with the wrong columns.
    finish_build();
}

VideoTable::VideoTable(const QString &title, TextMap text_map, QWidget *parent, DeferLoad)
    : fluent::CardWidget(parent)
    , m_text_map(std::move(text_map))
{
    m_button_group = new QButtonGroup(this);

    m_head_widget = new QWidget(this);
    m_head_box_layout = new QHBoxLayout(m_head_widget);
    m_label = new fluent::StrongBodyLabel(title, m_head_widget);
    fluent::setFont(m_label, 15, QFont::DemiBold);
    m_head_widget->setFixedHeight(40);
    m_head_box_layout->addWidget(m_label, 0, Qt::AlignLeft);

    m_sub_widget = new QWidget(this);
    m_sub_box_layout = new fluent::FlowLayout(m_sub_widget, false);
    m_sub_widget->setFixedHeight(40);

    m_view_widget = new QWidget(this);
    m_view_box_layout = new QHBoxLayout(m_view_widget);
    m_table_view = new fluent::TableView(m_view_widget);
    m_table_view->horizontalHeader()->hide();
    m_table_view->verticalHeader()->hide();
    m_table_view->setBorderVisible(true);
    m_table_view->setBorderRadius(8);
    m_table_view->setWordWrap(false);
    // A view does not take ownership of its delegate, so the table is passed as the parent that
    // deletes it.
    m_table_view->setItemDelegate(new BaseTableItemDelegate(m_table_view));
    m_table_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Fitting the columns to their contents measures the first rows, not all 999 (that
    // would cost more than the list's request): the column rule sets the widths again at
    // the first resize anyway.
    m_table_view->horizontalHeader()->setResizeContentsPrecision(kFitRows);
    m_view_box_layout->addWidget(m_table_view);

    m_v_box_layout = new QVBoxLayout(this);
    m_v_box_layout->addWidget(m_head_widget);
    m_v_box_layout->addWidget(m_sub_widget);
    m_v_box_layout->addWidget(m_view_widget);
}

VideoTable::~VideoTable()
{
    // The model shows m_model_data: it goes first.
    m_table_view->setModel(nullptr);
    // The model is created without a parent, so it is deleted by hand. It has to happen in this
    // body, because m_model_data is destroyed right after it, while the table view lives on until
    // the base class deletes its children.
    delete m_model;
}

void VideoTable::finish_build()
{
    init_data();
    adjustFirstColumnWidth(0);
    m_table_view->resizeColumnsToContents();
    // setColumnWidth() emits sectionResized again from inside the rule. This ends by itself,
    // because the header emits nothing when a section already has the requested width. A column
    // dragged by the user snaps back the same way.
    connect(m_table_view->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int, int, int) { adjustFirstColumnWidth(0); });
    connect(m_table_view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { on_item_clicked(index); });
    // The card's own resize comes before its table has been laid out anew; the rule runs
    // again once the table's viewport has its new width.
    m_table_view->viewport()->installEventFilter(this);
    // A label asked for from outside while the first load waited is loaded now.
    if (m_pending) {
        // Copied out before the reset, because change_data() takes a reference and the optional's
        // own string is gone afterwards.
        const QString label = *m_pending;
        m_pending.reset();
        change_data(label);
    }
}

void VideoTable::init_data()
{
    // Must be set before pending events run: a change_data() call they trigger would otherwise go
    // on to use m_model, which is still null. With the flag set, the label is only stored in
    // m_pending.
    m_loading = true;
    QApplication::processEvents();
    // Labels are requested in order until one gives a DataFrame, even an empty one. If the first
    // of three fails and the second succeeds, the third is not requested; the first two buttons
    // are added checked, and the exclusive group leaves only the second one checked.
    for (const auto &[label, request] : m_text_map) {
        if (!m_data) {
            load(label);
            add_button(label, true);
        } else {
            add_button(label, false);
        }
    }
    update_model_data();
    m_model = new BasePandasModel(&m_model_data);
    m_table_view->setModel(m_model);
    m_loading = false;
}

bool VideoTable::load(const QString &label)
{
    // The first match wins, so two entries with the same label would both load the request of the
    // first.
    const auto entry = std::find_if(m_text_map.cbegin(), m_text_map.cend(),
                                    [&label](const auto &item) { return item.first == label; });
    if (entry == m_text_map.cend()) {
        logger::error(lcTeaching, QStringLiteral("列表没有这个标签：") + label);
        // Leaves before m_text and m_data are touched, so change_data() can skip the refresh and
        // keep the list as it is.
        return false;
    }
    m_text = label;
    const QStringList &request = entry->second;
    // An entry with only an operation sends an empty text as its argument, and items after the
    // second are ignored. An entry with no items makes no request and ends without data.
    const QVariant result = request.isEmpty() ? QVariant()
                                           : QX().request(request.at(0), {request.size() > 1 ? request.at(1) : QString()});
    // The type is tested first because value<DataFrame>() on any other type yields a default
    // frame, which would pass for an empty but successful result.
    if (result.metaType() == QMetaType::fromType<DataFrame>())
        m_data = result.value<DataFrame>();
    else
        m_data.reset();
    return true;
}

void VideoTable::change_data(const QString &text)
{
    // Only the last waiting label is kept. If A is asked for and the pending events ask for B and
    // then C, m_pending ends as C, and A and B are never requested.
    if (m_loading) {
        m_pending = text;
        return;
    }
    m_loading = true;
    QString label = text;
    for (;;) {
        QApplication::processEvents();
        if (m_pending) {
            label = *m_pending;
            m_pending.reset();
        }
        if (load(label)) {
            update_model_data();
            m_model->update_data(&m_model_data);
            adjustFirstColumnWidth(0);
        }
        // Catches a label asked for during the request itself; the loop then starts over with it
        // instead of nesting a second load.
        if (!m_pending)
            break;
        label = *m_pending;
        m_pending.reset();
    }
    m_loading = false;
}

void VideoTable::update_model_data()
{
    if (!m_data || m_data->empty()) {
        m_model_data = DataFrame();
        return;
    }
    const QStringList columns{QStringLiteral("title"), QStringLiteral("publishDate")};
    DataFrame frame(columns);
    const qsizetype title = m_data->column_index(columns.at(0));
    const qsizetype date = m_data->column_index(columns.at(1));
    for (qsizetype row = 0; row < m_data->row_count(); ++row)
        frame.append_row({m_data->at(row, title), m_data->at(row, date)});
    m_model_data = std::move(frame);
}

void VideoTable::adjustFirstColumnWidth(int)
{
    // Resize events can arrive while the first load is still running, before the model exists.
    if (!m_model)
        return;
    const int columns = m_model->columnCount();
    const int total = m_table_view->viewport()->width();
    if (columns > 1)
        m_table_view->setColumnWidth(1, kSecondColumnWidth);
    // With a viewport 600 wide and a vertical header of width 0, column 0 gets 450. A viewport of
    // 100 gives -50, and column 0 then keeps its earlier width.
    const int first = total - kSecondColumnWidth - m_table_view->verticalHeader()->width();
    if (columns > 0 && first >= 0)
        m_table_view->setColumnWidth(0, first);
}

void VideoTable::add_button(const QString &text, bool checked)
{
    auto *button = new fluent::TransparentTogglePushButton(text, m_sub_widget);
    button->setMinimumWidth(50);
    button->setFixedHeight(30);
    fluent::setFont(button, 14, QFont::Normal);
    button->setChecked(checked);
    m_sub_box_layout->addWidget(button);
    m_button_group->addButton(button);
    // Connected to clicked and not toggled, because setChecked() and the group's unchecking of the
    // previous button also emit toggled and would start loads of their own.
    connect(button, &QAbstractButton::clicked, this, &VideoTable::on_data_change);
}

void VideoTable::on_data_change()
{
    // sender() is set only while a button's signal is being delivered, so a direct call does
    // nothing. The button text doubles as the key into the text map.
    if (const auto *button = qobject_cast<QAbstractButton *>(sender()))
        change_data(button->text());
}

void VideoTable::on_item_clicked(const QModelIndex &index)
{
    if (!m_data || index.row() < 0 || index.row() >= m_data->row_count())
        return;
    const QVariant title = m_data->at(index.row(), QStringLiteral("title"));
    const QVariant url = m_data->at(index.row(), QStringLiteral("url"));
    if (!playable_video_url(url)) {
        // The address is logged without its query, which may carry a signature.
        logger::error(lcTeaching, QStringLiteral("课程视频地址不可用，不播放：")
                      + (url.typeId() == QMetaType::QString ? loggable_address(url.toString()) : cell_text(url)));
        return;
    }
    auto *player = new VideoPlayer(cell_text(title), url.toString());
    // Only the latest player is tracked. Opening another one moves this pointer and does not close
    // the earlier window.
    m_viewer = player;
    player->show();
}

void VideoTable::resizeEvent(QResizeEvent *event)
{
    fluent::CardWidget::resizeEvent(event);
    adjustFirstColumnWidth(0);
}

bool VideoTable::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table_view->viewport() && event->type() == QEvent::Resize)
        adjustFirstColumnWidth(0);
    return fluent::CardWidget::eventFilter(watched, event);
}

// ---- TeachTable -----------------------------------------------------------------------

TeachTable::TeachTable(const QString &text, TextMap text_map, QWidget *parent)
    : VideoTable(text, std::move(text_map), parent, DeferLoad{})
{
    finish_build();
}

QString TeachTable::generate_title(const QVariantHash &row)
{
    return case_title(row.value(QStringLiteral("symbol")), row.value(QStringLiteral("name")),
                      row.value(QStringLiteral("prion")), row.value(QStringLiteral("startTime")),
                      row.value(QStringLiteral("endTime")));
}

void TeachTable::update_model_data()
{
    if (!m_data || m_data->empty()) {
        m_model_data = DataFrame();
        return;
    }
    // A reference and not a copy: the titles written below stay in m_data, where on_item_clicked()
    // picks them up with the rest of the row.
    DataFrame &data = *m_data;
    const qsizetype symbol = data.column_index(QStringLiteral("symbol"));
    const qsizetype name = data.column_index(QStringLiteral("name"));
    const qsizetype prion = data.column_index(QStringLiteral("prion"));
    const qsizetype start = data.column_index(QStringLiteral("startTime"));
    const qsizetype end = data.column_index(QStringLiteral("endTime"));
    const qsizetype username = data.column_index(QStringLiteral("username"));
    data.add_column(QStringLiteral("title")); // replaced below when the service sent one
    const qsizetype title = data.column_index(QStringLiteral("title"));

    DataFrame frame(QStringList{QStringLiteral("title"), QStringLiteral("username")});
    for (qsizetype row = 0; row < data.row_count(); ++row) {
        const QString text =
            case_title(data.at(row, symbol), data.at(row, name), data.at(row, prion), data.at(row, start), data.at(row, end));
        data.set(row, title, text);
        frame.append_row({text, data.at(row, username)});
    }
    m_model_data = std::move(frame);
}

void TeachTable::on_item_clicked(const QModelIndex &index)
{
    if (!m_data || index.row() < 0 || index.row() >= m_data->row_count())
        return;
    // The whole row, its generated title included, which becomes the window title.
    auto *viewer = new ImageViewer(case_row(*m_data, index.row()));
    // Nobody else holds it: it goes when its user closes it.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    // The QPointer turns null by itself once closing the window has deleted it.
    m_viewer = viewer;
    viewer->show();
}
