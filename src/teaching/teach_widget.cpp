/*
 * Shows case lists as single title lines under toggle buttons and opens a chosen case on the chart
 * and the page. create() builds the object first and then calls construct(), whose last big step
 * is the first load through load_first(). Later loads come from a button click or a bus
 * announcement and pass through change_data() and load_label(), which fetch a reply, keep it in
 * m_data and derive the titles in m_model_data. MeWidget reuses this whole path and changes only
 * the requests and the announcement it listens to. m_loading and m_asked are shared by both
 * loaders and prevent one load from running inside another.
 */
#include "teaching/teach_widget.h"

#include <optional>

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "backend/request_launcher.h"
#include "board/base_pandas_model.h"
#include "board/main_table_item_delegate.h"
#include "core/signal_bus.h"
#include "core/vocabulary.h"
#include "fluent/flow_layout.h"
#include "fluent/font.h"
#include "fluent/push_buttons.h"
#include "fluent/table_view.h"
#include "store/symbol_managers.h"
#include "store/user_info.h"
#include "teaching/case_page.h"
#include "teaching/case_picture.h"

namespace {

// Used as a button label and as a key: both text maps contain it, and MeWidget::request_label()
// compares against it.
const QString kOwnInstrument = QStringLiteral("本品种");

// No value means the reply was not a DataFrame, which differs from a DataFrame without rows:
// load_first() goes on to the next label only in the first case.
std::optional<DataFrame> frame_of(const QVariant &reply)
{
    if (reply.metaType() != QMetaType::fromType<DataFrame>())
        return std::nullopt;
    return reply.value<DataFrame>();
}

// A cell as the text set_chart_symbol takes: a text as it is, a number in its text form,
// no value as an empty text.
QString symbol_text(const QVariant &cell)
{
    return is_null_cell(cell) ? QString() : cell_text(cell);
}

// A field of a case for the chart: none when the case has no value there, so the chart
// keeps what it shows for that field.
std::optional<QString> symbol_field(const QVariant &cell)
{
    if (is_gap_cell(cell))
        return std::nullopt;
    return cell_text(cell);
}

// The match is exact, so any other role text, an empty one included, counts as not a student and
// leads to the teacher request.
bool is_student_role(const QString &role)
{
    return role == QStringLiteral("市级代理") || role == QStringLiteral("普通角色");
}

} // namespace

// ---- TeachWidget -----------------------------------------------------------------------

TeachWidget *TeachWidget::create(QWidget *parent)
{
    // Virtual calls made inside a constructor would not reach an override. Calling construct() on
    // the finished object lets get_text_map() and init_data() of a derived class take part.
    auto *widget = new TeachWidget(parent);
    widget->construct();
    return widget;
}

TeachWidget::TeachWidget(QWidget *parent)
    : QWidget(parent)
    , m_parent(parent)
{
}

void TeachWidget::construct()
{
    // Comes first because init_data() below builds the buttons from this map and entry() searches
    // it.
    m_text_map = get_text_map();
    // after_combine() is virtual and the member pointer respects that, so a MeWidget gets its own
    // override from this one connection. An announcement arriving during the first load only
    // leaves its label in m_asked.
    connect(&signalBus(), &SignalBus::techDataSignal, this, &TeachWidget::after_combine);

    m_button_group = new QButtonGroup(this);
    m_sub_widget = new QWidget(this);
    m_sub_widget->setFixedHeight(40);
    m_sub_box_layout = new fluent::FlowLayout(m_sub_widget, false);
    m_view_widget = new QWidget(this);
    m_view_box_layout = new QHBoxLayout(m_view_widget);
    m_table_view = new fluent::TableView(this);
    m_view_box_layout->addWidget(m_table_view);
    m_vbox_layout = new QVBoxLayout(this);

    m_table_view->verticalHeader()->hide();
    m_table_view->horizontalHeader()->hide();
    m_table_view->setBorderVisible(true);
    m_table_view->setBorderRadius(8);
    m_table_view->setWordWrap(false);
    m_table_view->setItemDelegate(new BaseTableItemDelegate(m_table_view));
    m_table_view->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_vbox_layout->addWidget(m_sub_widget);
    m_vbox_layout->addWidget(m_view_widget);

    // Needs the button group, the flow layout and the table view made above, as it adds the
    // buttons and sets the model.
    init_data();

    // The list has a single column, so stretching the last section gives the titles the full
    // width.
    m_table_view->horizontalHeader()->setStretchLastSection(true);
    connect(m_table_view, &QAbstractItemView::doubleClicked, this, &TeachWidget::on_item_clicked);
}

CaseTextMap TeachWidget::get_text_map() const
{
    // The first three labels must be spelled exactly as label_of_method() returns them, or an
    // announcement would find no entry. The empty request in the last entry is what
    // request_label() tests for.
    return {
        {QStringLiteral("单K"), QStringLiteral("list_tech"), {QStringLiteral("单K线测量法")}},
        {QStringLiteral("影线"), QStringLiteral("list_tech"), {QStringLiteral("影线测量法")}},
        {QStringLiteral("箱体"), QStringLiteral("list_tech"), {QStringLiteral("箱体测量法")}},
        {kOwnInstrument, QString(), {}},
    };
}

const CaseListEntry *TeachWidget::entry(const QString &label) const
{
    // The result points into m_text_map, so it holds only as long as the map is not changed;
    // construct() fills it once.
    for (const CaseListEntry &e : m_text_map)
        if (e.label == label)
            return &e;
    return nullptr;
}

QVariant TeachWidget::run_request(const QString &request, const QVariantList &args)
{
    return QX().request(request, args);
}

QVariant TeachWidget::request_label(const QString &label)
{
    const CaseListEntry *e = entry(label);
    // An unknown label gives an invalid reply. load_label() then has no frame and empties the
    // list, rather than keeping the old rows.
    if (e == nullptr)
        return {};
    // Code and market are read at the moment of the request, so asking for the label again after
    // the chart has switched lists the new instrument. The first argument, where the other entries
    // carry a method, stays without value.
    if (e->request.isEmpty()) {
        const ChartSymbolManager &symbol = SYMBOL();
        return run_request(QStringLiteral("list_tech_search"), {QVariant(), symbol.code(), symbol.market()});
    }
    return run_request(e->request, e->args);
}

void TeachWidget::load_first(const std::function<QVariant(const QString &)> &fetch)
{
    // Set before pending events run, so that a click or announcement among them waits in m_asked
    // instead of starting its own load while the buttons and the model are still being made.
    m_loading = true;
    QApplication::processEvents();
    for (const CaseListEntry &e : std::as_const(m_text_map)) {
        if (!m_data) {
            m_text = e.label;
            m_data = frame_of(fetch(e.label));
            add_button(e.label, true);
        } else {
            add_button(e.label);
        }
    }
    update_model_data();
    m_model = new BasePandasModel(&m_model_data, this);
    m_table_view->setModel(m_model);
    m_loading = false;
    // A click that arrived while the first list was loading.
    if (m_asked) {
        // m_loading is already false at this point; otherwise change_data() would only store the
        // label again and nothing would load.
        const QString asked = *std::exchange(m_asked, std::nullopt);
        change_data(asked);
    }
}

void TeachWidget::init_data()
{
    load_first([this](const QString &label) { return request_label(label); });
}

void TeachWidget::load_label(const QString &text, const std::function<QVariant(const QString &)> &fetch)
{
    if (m_loading) {
        m_asked = text; // the running load takes it up when it is done
        return;
    }
    m_loading = true;
    QString label = text;
    for (;;) {
        // Cleared at the start of every round, so a value found after processEvents() was asked
        // for during that call.
        m_asked.reset();
        QApplication::processEvents();
        if (m_asked) {
            label = *std::exchange(m_asked, std::nullopt);
            // Goes back to process events once more before fetching. If A is asked for and B is
            // clicked meanwhile, the first round swaps A for B, the second finds nothing new and
            // fetches B, and A is never requested.
            continue; // asked for later: load that one instead
        }
        m_text = label;
        m_data = frame_of(fetch(label));
        update_model_data();
        if (m_model != nullptr)
            m_model->update_data(&m_model_data);
        // Takes up a label asked for while the fetch itself was running; the rows just loaded are
        // then replaced in the next round.
        if (!m_asked)
            break;
        label = *std::exchange(m_asked, std::nullopt);
    }
    m_loading = false;
}

void TeachWidget::change_data(const QString &text)
{
    load_label(text, [this](const QString &label) { return request_label(label); });
}

void TeachWidget::update_model_data()
{
    if (!m_data || m_data->empty()) {
        m_model_data = DataFrame();
        return;
    }
    // The five title fields by position, without a keyed record per row.
    const auto index_of = [this](const char *key) { return m_data->column_index(QLatin1String(key)); };
    const qsizetype symbol = index_of("symbol"), name = index_of("name"), prion = index_of("prion"),
                    start = index_of("startTime"), end = index_of("endTime");
    // A column the reply lacks has a negative index and is read as an invalid value, so its part
    // of the title becomes None.
    const auto cell = [this](qsizetype r, qsizetype c) { return c < 0 ? QVariant() : m_data->at(r, c); };
    QVariantList titles;
    titles.reserve(m_data->row_count());
    for (qsizetype r = 0; r < m_data->row_count(); ++r)
        titles.append(title_of(cell(r, symbol), cell(r, name), cell(r, prion), cell(r, start), cell(r, end)));
    const QString title = QStringLiteral("title");
    // An existing title column is kept in place but overwritten below, so the list and an opened
    // case show the same generated text.
    if (!m_data->has_column(title))
        m_data->add_column(title);
    const qsizetype column = m_data->column_index(title);
    QList<QVariantList> rows;
    rows.reserve(titles.size());
    for (qsizetype r = 0; r < titles.size(); ++r) {
        m_data->set(r, column, titles.at(r));
        // One row per row of m_data in the same order, which lets on_item_clicked() use the
        // table's row number on m_data.
        rows.append({titles.at(r)});
    }
    m_model_data = DataFrame({title}, rows);
}

QString TeachWidget::generate_title(const CaseRow &row)
{
    return title_of(row.value(QStringLiteral("symbol")), row.value(QStringLiteral("name")),
                    row.value(QStringLiteral("prion")), row.value(QStringLiteral("startTime")),
                    row.value(QStringLiteral("endTime")));
}

QString TeachWidget::title_of(const QVariant &symbol, const QVariant &name, const QVariant &prion,
                              const QVariant &start, const QVariant &end)
{
    const QString period =
        (is_text_cell(prion) ? PRION_NAME().value(prion.toString()) : std::nullopt).value_or(QStringLiteral("None"));
    return cell_text(symbol) + QStringLiteral(" - ") + cell_text(name) + QStringLiteral(" - ") + period
        + QStringLiteral("   ") + cell_text(start) + QStringLiteral(" 至 ") + cell_text(end);
}

void TeachWidget::add_button(const QString &text, bool checked)
{
    auto *button = new fluent::TransparentTogglePushButton(text, this);
    button->setMinimumWidth(50);
    button->setFixedHeight(30);
    fluent::setFont(button, 14, QFont::Normal);
    if (checked)
        button->setChecked(true);
    m_sub_box_layout->addWidget(button);
    m_button_group->addButton(button);
    connect(button, &QPushButton::clicked, this, &TeachWidget::on_data_change);
}

QList<fluent::TransparentTogglePushButton *> TeachWidget::buttons() const
{
    QList<fluent::TransparentTogglePushButton *> list;
    // The cast relies on add_button() being the only place that fills the group, since it creates
    // buttons of this type alone.
    for (QAbstractButton *b : m_button_group->buttons())
        list.append(static_cast<fluent::TransparentTogglePushButton *>(b));
    return list;
}

void TeachWidget::on_data_change()
{
    if (const auto *button = qobject_cast<QAbstractButton *>(sender()))
        change_data(button->text());
}

std::optional<QString> TeachWidget::label_of_method(const QString &method)
{
    if (method == QStringLiteral("单K线测量法"))
        return QStringLiteral("单K");
    if (method == QStringLiteral("影线测量法"))
        return QStringLiteral("影线");
    if (method == QStringLiteral("箱体测量法"))
        return QStringLiteral("箱体");
    return std::nullopt;
}

void TeachWidget::after_combine(const QString &kind, const QString &method)
{
    // Each list filters the shared signal by kind: this one takes "tech", MeWidget takes "study".
    if (kind != QLatin1String("tech"))
        return;
    // Goes straight to change_data(), so the checked button does not move and text() names the
    // label that was loaded.
    if (const std::optional<QString> label = label_of_method(method))
        change_data(*label);
}

void TeachWidget::on_item_clicked(const QModelIndex &index)
{
    if (!m_data || index.row() < 0 || index.row() >= m_data->row_count())
        return;
    // The steps below work from this one record, so a list reloaded in between cannot mix the
    // values of two cases.
    const CaseRow record = case_row(*m_data, index.row());
    SYMBOL().set_chart_symbol(symbol_field(record.value(QStringLiteral("symbol"))),
                              symbol_field(record.value(QStringLiteral("name"))),
                              symbol_field(record.value(QStringLiteral("prion"))),
                              symbol_field(record.value(QStringLiteral("market"))));
    const QVariant url = record.value(QStringLiteral("imageUrl"));
    // A cell that is not text is passed on as an empty address, so the call still happens and
    // takes the previous case's picture off the page.
    download_image(is_text_cell(url) ? url.toString() : QString());
    if (auto *page = dynamic_cast<CasePage *>(m_parent))
        page->content()->set_data(record);
    // Comes after the chart has been given the case's instrument and period, because the end time
    // belongs to that chart.
    scroll_to_time(symbol_text(record.value(QStringLiteral("endTime"))));
}

void TeachWidget::scroll_to_time(const QString &time_str)
{
    emit signalBus().overlaySignal(QStringLiteral("scroll"), time_str);
}

void TeachWidget::download_image(const QString &url)
{
    m_image_path = url.isEmpty() ? QVariant(QString()) : QX().request(QStringLiteral("download_image"), {url});
    auto *page = dynamic_cast<CasePage *>(m_parent);
    if (page == nullptr)
        return;
    QLabel *label = page->image_label();
    const QImage image = read_case_picture(m_image_path.toString(), QStringLiteral("download_image"));
    // The picture is scaled to the label as the page lays it out without the previous
    // picture: scaled to the last one's size, wide and tall pictures in turn would make
    // the label, and the page with it, larger at every case.
    label->setPixmap(QPixmap());
    if (image.isNull())
        return;
    // Clearing the pixmap only schedules a new layout. Activating it here applies it at once, so
    // label->size() below is the size without a picture.
    if (QWidget *holder = label->parentWidget(); holder != nullptr && holder->layout() != nullptr)
        holder->layout()->activate();
    // The picture covers the label and may exceed it in one direction: 800 by 400 for a label of
    // 400 by 300 becomes 600 by 300.
    label->setPixmap(QPixmap::fromImage(
        image.scaled(label->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
}

void TeachWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

// ---- MeWidget --------------------------------------------------------------------------

MeWidget *MeWidget::create(QWidget *parent)
{
    auto *widget = new MeWidget(parent);
    widget->construct();
    return widget;
}

MeWidget::MeWidget(QWidget *parent)
    : TeachWidget(parent)
{
}

CaseTextMap MeWidget::get_text_map() const
{
    // The role is read when the map is built, which construct() does once, so a later change of
    // role does not alter the requests of an existing widget.
    const QString request =
        is_student_role(USER_INFO().user_role()) ? QStringLiteral("list_study_me") : QStringLiteral("list_tech_me");
    // The second and third arguments are the places for an instrument's code and market. They stay
    // without value here and are filled only by request_label() for the last entry.
    return {
        {QStringLiteral("单K"), request, {QStringLiteral("单K线测量法"), QVariant(), QVariant()}},
        {QStringLiteral("影线"), request, {QStringLiteral("影线测量法"), QVariant(), QVariant()}},
        {QStringLiteral("箱体"), request, {QStringLiteral("箱体测量法"), QVariant(), QVariant()}},
        {kOwnInstrument, request, {QVariant(), QVariant(), QVariant()}},
    };
}

void MeWidget::init_data()
{
    // Every label as the map holds it: "本品种" here asks for no instrument at all.
    load_first([this](const QString &label) {
        // Uses the map's arguments directly instead of request_label(). The last label is reached
        // only when the three before it gave no DataFrame, and it then lists cases of every
        // instrument.
        const CaseListEntry *e = entry(label);
        return e == nullptr ? QVariant() : run_request(e->request, e->args);
    });
}

QVariant MeWidget::request_label(const QString &label)
{
    const CaseListEntry *e = entry(label);
    if (e == nullptr)
        return {};
    // Recognised by its label, because in this map the entry does have a request and the base
    // class's test for an empty one would not catch it.
    if (label == kOwnInstrument) {
        const ChartSymbolManager &symbol = SYMBOL();
        return run_request(e->request, {QVariant(), symbol.code(), symbol.market()});
    }
    return run_request(e->request, e->args);
}

void MeWidget::change_data(const QString &text)
{
    load_label(text, [this](const QString &label) { return request_label(label); });
}

void MeWidget::after_combine(const QString &kind, const QString &method)
{
    if (kind != QLatin1String("study"))
        return;
    if (const std::optional<QString> label = label_of_method(method))
        change_data(*label);
}
