/*
 * Carries a case from chart picture to submitted record in a chain of steps, each of which leaves
 * its result in a member for the next. A screenshot is first held as waiting; the chart's range
 * answer turns it into the current shot, which the drawing lookup, the upload and the record
 * assembly then read. A step whose input is absent returns without going on, so the chain can stop
 * anywhere without building a partial record. Submitting is separate: it reads only the finished
 * record and the user's role, and announces the case after the backend has accepted it.
 */
#include "teaching/study_widget.h"

#include <cmath>
#include <cstdio>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPixmap>
#include <QSaveFile>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "backend/request_launcher.h"
#include "core/config.h"
#include "core/format_helpers.h"
#include "core/logger.h"
#include "teaching/teaching_log.h"
#include "core/signal_bus.h"
#include "core/time_helpers.h"
#include "core/vocabulary.h"
#include "fluent/message_box.h"
#include "fluent/push_buttons.h"
#include "fluent/strong_body_label.h"
#include "fluent/text_edit.h"
#include "settings/theme.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "store/user_info.h"
#include "teaching/case_picture.h"
#include "teaching/symbol_detail.h"

namespace {

// Put back on the chart after a grab, which gives the card an opaque background for the time of
// the picture.
const QString kTransparentSheet = QStringLiteral("ChartInterface{background-color: transparent;}");

// A range text as a whole number of milliseconds; no value unless it names a finite number.
std::optional<double> range_ms(const QString &text)
{
    if (!is_number(text))
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // Cuts toward zero, not downward: 1500.9 becomes 1500 and -1500.9 becomes -1500.
    return std::trunc(value);
}

// A point of a stored drawing: its time in milliseconds and its price.
struct Point
{
    double timestamp = 0;
    double value = 0;
};

// Both fields must be JSON numbers; a price stored as the text "12.5" is refused, not converted. A
// value that is not an object reads as an empty one, so its fields are undefined and it is refused
// the same way.
std::optional<Point> point_of(const QJsonValue &v)
{
    const QJsonObject p = v.toObject();
    const QJsonValue t = p.value(QLatin1String("timestamp"));
    const QJsonValue value = p.value(QLatin1String("value"));
    if (!t.isDouble() || !value.isDouble() || !std::isfinite(t.toDouble()) || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return Point{t.toDouble(), value.toDouble()};
}

} // namespace

StudyWidget::StudyWidget(QWidget *page_study)
    : QWidget(page_study)
    , m_page_study(page_study)
{
    // The connection lasts as long as the widget, so an answer may arrive with no screenshot
    // pending; get_range drops it by checking m_waiting.
    connect(&signalBus(), &SignalBus::sendRangeSignal, this, &StudyWidget::get_range);

    m_layout = new QVBoxLayout(this);

    m_head_widget = new QWidget(this);
    m_head_widget->setFixedHeight(35);
    m_head_box_layout = new QHBoxLayout(m_head_widget);
    m_head_label = new fluent::StrongBodyLabel(QStringLiteral("我的预测"), m_head_widget);
    m_head_box_layout->addWidget(m_head_label, 0, Qt::AlignLeft);

    m_button_widget = new QWidget(this);
    m_button_box_layout = new QHBoxLayout(m_button_widget);
    m_button_1 = new fluent::PrimaryPushButton(QStringLiteral("截图"), m_button_widget);
    m_button_3 = new fluent::PrimaryPushButton(QStringLiteral("提交"), m_button_widget);
    m_button_2 = new fluent::TransparentTogglePushButton(QStringLiteral("重试"), m_button_widget);
    // The numbers do not follow the order on screen: 1 takes the screenshot, 3 submits and 2
    // resets.
    m_button_box_layout->addWidget(m_button_1);
    m_button_box_layout->addWidget(m_button_3);
    m_button_box_layout->addWidget(m_button_2);
    connect(m_button_1, &QPushButton::clicked, this, &StudyWidget::take_screenshot);
    connect(m_button_2, &QPushButton::clicked, this, &StudyWidget::init_obj_text);
    connect(m_button_3, &QPushButton::clicked, this, &StudyWidget::on_combine_clicked);
    // There is nothing to retry until take_screenshot has a picture, and it shows the button then.
    m_button_2->hide();

    m_label_widget = new SymbolDetail(this);
    m_label = new QLabel(this);
    m_label->setMaximumHeight(300);
    m_text_edit = new fluent::TextEdit(this);
    m_text_edit->setMaximumHeight(150);

    m_layout->addWidget(m_head_widget);
    m_layout->addWidget(m_label);
    m_layout->addWidget(m_label_widget);
    m_layout->addWidget(m_text_edit);
    m_layout->addWidget(m_button_widget);
    // Takes up the spare height, so the widgets above stay together at the top.
    m_spacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_layout->addItem(m_spacer);
}

// Reverses what the other steps did to the controls: set_obj_text hid the text box,
// take_screenshot showed the retry button, and a successful submit disabled the other two.
void StudyWidget::init_obj_text()
{
    m_label_widget->init_data();
    m_label->setPixmap(QPixmap());
    m_text_edit->setPlaceholderText(QStringLiteral("请先测量后再点截图，这里可输入你的分析"));
    m_text_edit->clear();
    m_text_edit->show();
    m_button_1->setEnabled(true);
    m_button_2->hide();
    // The click that led here may have toggled the button; making it uncheckable also clears the
    // checked state, so it does not come back looking pressed.
    m_button_2->setCheckable(false);
    m_button_3->setEnabled(true);
    // A case no longer shown is never sent: "提交" needs a new one.
    m_data.reset();
}

// Goes through Qt properties, so the types of the window's view and chart need not be known here.
// A missing property, or an object that is not a widget, ends in null, which take_screenshot
// handles.
QWidget *StudyWidget::chart_card() const
{
    QObject *view = window()->property("view_window").value<QObject *>();
    if (view == nullptr)
        return nullptr;
    return qobject_cast<QWidget *>(view->property("chart").value<QObject *>());
}

QString StudyWidget::screenshot_name(const QString &code, const QString &stamp)
{
    QString safe;
    safe.reserve(code.size());
    for (const QChar c : code) {
        const bool separator = c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':');
        // Format characters, such as zero-width and direction marks, are replaced as well because
        // they are invisible in a file name. With stamp "1", the code "A/B..C" ends up as
        // "A_B__C_1.png".
        safe.append(separator || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
                        ? QChar(QLatin1Char('_'))
                        : c);
    }
    safe.replace(QStringLiteral(".."), QStringLiteral("__"));
    return safe + QLatin1Char('_') + stamp + QStringLiteral(".png");
}

QSize StudyWidget::picture_label_size(QSize image, int label_width)
{
    // Also keeps the division below from meeting a zero width.
    if (image.isEmpty())
        return {};
    // At label width 400, an 800x400 picture gives 400x200. A 400x800 picture would need a height
    // of 800 and is cut to 400x300, inside which the caller scales it to 150x300.
    return {label_width, std::min(300, int(double(image.height()) / double(image.width()) * label_width))};
}

QString StudyWidget::case_kind(const QString &role)
{
    // is_student_role in symbol_detail.cpp tests the same two role texts, so a change to the roles
    // concerns both places.
    return role == QStringLiteral("市级代理") || role == QStringLiteral("普通角色") ? QStringLiteral("study")
                                                                                 : QStringLiteral("tech");
}

void StudyWidget::take_screenshot()
{
    const QColor background = fluent::window_background();
    QWidget *chart = chart_card();
    QImage image;
    if (chart != nullptr) {
        // The card is normally transparent; without a solid colour the grabbed picture would have
        // no background of its own.
        chart->setStyleSheet(QStringLiteral("ChartInterface{background: ") + background.name() + QLatin1Char('}'));
        image = chart->grab().toImage();
    }
    // Leaves before any state changes: an earlier waiting screenshot, the file path and the
    // clipboard stay as they were.
    if (image.isNull()) {
        std::fputs("截图对象为空\n", stdout);
        std::fflush(stdout);
        if (chart != nullptr)
            chart->setStyleSheet(kTransparentSheet);
        return;
    }

    const ChartSymbolManager &symbol = SYMBOL();
    // QImage shares its pixels between copies, so passing a Shot around by value is cheap.
    Shot shot{symbol.code(), symbol.name(), symbol.market(), symbol.prion(), false, image};
    // The chart answers the range question from its page, which works while the picture
    // is being written here; the answer is handled once this has returned.
    m_waiting = shot;
    // m_waiting has to be set before this, since get_range ignores an answer when no screenshot is
    // waiting.
    emit signalBus().rangeSignal();
    const QString folder = cfg().get(cfg().downloadFolder).toString() + QStringLiteral("/Screenshot");
    QDir().mkpath(folder);
    m_filepath = QDir(folder).filePath(screenshot_name(shot.code, time_to_name()));
    // Written beside and renamed over: a failed write never leaves half a picture to upload.
    QSaveFile file(*m_filepath);
    // The chain stops at the first failure. If encoding fails, commit is not reached and QSaveFile
    // discards its temporary file, leaving any earlier file of that name untouched.
    shot.written = file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
    if (!shot.written)
        logger::error(lcTeaching, QStringLiteral("截图保存失败: ") + *m_filepath + QStringLiteral(" ") + file.errorString());

    // The waiting copy was made before the file existed, so the outcome is carried over for
    // set_data, which uploads only a written file. This relies on get_range not having run since
    // the signal, because it empties m_waiting.
    m_waiting->written = shot.written;
    chart->setStyleSheet(kTransparentSheet);
    // The clipboard gets the picture even when saving it failed.
    QApplication::clipboard()->setImage(image);
    m_button_2->show();
}

void StudyWidget::get_range(const QString &from_time, const QString &to_time)
{
    // Both times are parsed and formatted before m_waiting is looked at, so an unreadable answer
    // does not use up the screenshot.
    const std::optional<double> from = range_ms(from_time);
    if (!from)
        return;
    const std::optional<double> to = range_ms(to_time);
    if (!to)
        return;
    const std::optional<QString> from_text = format_timestamp_to_date(*from);
    const std::optional<QString> to_text = format_timestamp_to_date(*to);
    if (!from_text || !to_text)
        return;
    // Only the answer to a screenshot, and only while the chart still shows what was taken.
    if (!m_waiting)
        return;
    const Shot shot = *m_waiting;
    // Cleared before the comparison: an answer for another instrument or period uses up the
    // screenshot too, and moving the chart back does not revive it.
    m_waiting.reset();
    const ChartSymbolManager &symbol = SYMBOL();
    if (symbol.code() != shot.code || symbol.market() != shot.market || symbol.prion() != shot.prion)
        return;
    m_from_time = from_text;
    m_to_time = to_text;
    m_shot = shot;
    get_overlay();
}

bool StudyWidget::is_measurement(const QJsonObject &overlay)
{
    const QString name = overlay.value(QLatin1String("name")).toString();
    // The match is exact; a missing name reads as empty text and is no measurement.
    return name == QLatin1String("tamkDan") || name == QLatin1String("tamkYing") || name == QLatin1String("tamkXiang");
}

void StudyWidget::get_overlay()
{
    if (!m_shot)
        return;
    int count = 0;
    QJsonObject found;
    // A query without a result counts as no rows, so the user sees the same message as for a chart
    // with no measurement.
    const std::optional<StoreRows> rows = DB().query_overlays(m_shot->code, m_shot->market);
    for (const StoreRow &row : rows.value_or(StoreRows())) {
        const QJsonDocument doc = QJsonDocument::fromJson(row.value(0).toString().toUtf8());
        const QJsonObject overlay = doc.object();
        if (!doc.isObject() || !overlay.value(QLatin1String("name")).isString()
            || !overlay.value(QLatin1String("key")).isString()) {
            logger::error(lcTeaching, QStringLiteral("get_overlay:跳过无法识别的画线记录"));
            continue;
        }
        // The query narrows by instrument and market only; the period is compared here, against
        // the drawing's "key". Of a measurement on another period, a different drawing on this one
        // and a measurement on this one, only the last is counted.
        if (overlay.value(QLatin1String("key")).toString() != m_shot->prion || !is_measurement(overlay))
            continue;
        ++count;
        found = overlay;
        // Two are enough to refuse, so the remaining rows need not be parsed.
        if (count > 1)
            break;
    }
    if (count == 0) {
        showDialog(QStringLiteral("提示"), QStringLiteral("没有找到测量方法"));
        return;
    }
    if (count > 1) {
        showDialog(QStringLiteral("提示"), QStringLiteral("同一周期只支持画一个测量方法"));
        return;
    }
    const QJsonArray points = found.value(QLatin1String("points")).toArray();
    // set_data dereferences both points without testing them, so this check must come before
    // m_overlay is set.
    if (points.size() < 2 || !point_of(points.at(0)) || !point_of(points.at(1))) {
        // A measurement without its two points cannot make a case.
        logger::error(lcTeaching, QStringLiteral("get_overlay:测量画线缺少两个点"));
        showDialog(QStringLiteral("提示"), QStringLiteral("没有找到测量方法"));
        return;
    }
    m_overlay = found;
    set_data();
}

void StudyWidget::set_data()
{
    if (!m_shot || !m_overlay || !m_filepath)
        return;
    QVariant uploaded;
    // Without a written file no request is made; uploaded stays invalid and takes the same failure
    // path as a refused upload.
    if (m_shot->written)
        uploaded = QX().request(QStringLiteral("upload_image"), {*m_filepath});
    if (!is_text_cell(uploaded) || uploaded.toString().isEmpty()) {
        showDialog(QStringLiteral("错误"), QStringLiteral("图片上传失败"));
        return;
    }
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QJsonArray points = m_overlay->value(QLatin1String("points")).toArray();
    const Point a = *point_of(points.at(0));
    const Point b = *point_of(points.at(1));
    // The shot does not record the digits; they come from the current instrument, which get_range
    // matched to the shot.
    const std::optional<int> digits = SYMBOL().digits();
    const UserInfo &user = USER_INFO();

    CaseRecord record;
    record.symbol = m_shot->code;
    record.prion = m_shot->prion;
    record.name = m_shot->name;
    record.market = m_shot->market;
    // A drawing name missing from the vocabulary gives an empty method.
    record.method = METHOD_NAME().value(m_overlay->value(QLatin1String("name")).toString()).value_or(QString());
    record.imageUrl = uploaded.toString();
    // Filled in by set_obj_text from the text box.
    record.content = QString();
    record.pointATime = format_timestamp(a.timestamp).value_or(QString());
    record.pointAValue = round_price(a.value, digits);
    record.pointBTime = format_timestamp(b.timestamp).value_or(QString());
    record.pointBValue = round_price(b.value, digits);
    record.startTime = m_from_time.value_or(QString());
    record.endTime = m_to_time.value_or(QString());
    record.score = QString();
    record.username = user.nickname();
    record.phone = user.phone();
    record.userRole = user.user_role();
    record.deptName = user.dept_name();
    record.updateTime = now;
    m_data = record;
    set_obj_text();
}

void StudyWidget::set_obj_text()
{
    if (!m_data)
        return;
    // The comment is copied into the held record, so what is displayed is also what gets
    // submitted. The text box is hidden at the end, which keeps the two the same until the next
    // reset.
    m_data->content = m_text_edit->toPlainText();
    m_label_widget->set_data(m_data->to_json().toVariantMap());

    // The picture as grabbed: the very pixels written to the file, without reading it back.
    const QImage image = m_shot && !m_shot->image.isNull()
        ? m_shot->image
        : read_case_picture(m_filepath.value_or(QString()), QStringLiteral("set_obj_text"));
    if (!image.isNull()) {
        // The label is resized first because the scaling below reads its new size.
        m_label->setFixedSize(picture_label_size(image.size(), m_label->width()));
        m_label->setPixmap(QPixmap::fromImage(
            image.scaled(m_label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    m_text_edit->hide();
}

void StudyWidget::showDialog(const QString &title, const QString &content)
{
    fluent::MessageBox::show_dialog(title, content, this);
}

void StudyWidget::on_combine_clicked()
{
    if (!m_data) {
        showDialog(QStringLiteral("错误"), QStringLiteral("提交失败，请检查数据格式"));
        return;
    }
    // case_kind also picks the kind announced in send_update_table, so the collection written and
    // the one announced follow the same rule.
    const QString operation =
        case_kind(USER_INFO().user_role()) == QLatin1String("study") ? QStringLiteral("update_study") : QStringLiteral("update_tech");
    const QVariant result =
        QX().request(operation, {}, {{QStringLiteral("symbol"), QVariant::fromValue(m_data->to_json())}});
    // Only a real boolean true is success. toBool() alone would also accept a non-empty text such
    // as "error".
    if (result.metaType() == QMetaType::fromType<bool>() && result.toBool()) {
        showDialog(QStringLiteral("提示"), QStringLiteral("提交成功"));
        // Both buttons stay off until init_obj_text, so a second click cannot send the case again.
        // After a failure they stay enabled and the record is kept for another try.
        m_button_1->setEnabled(false);
        m_button_3->setEnabled(false);
        // Needs m_data still held, as it reads the method from it.
        send_update_table();
    } else {
        showDialog(QStringLiteral("错误"), QStringLiteral("提交失败，请检查数据格式"));
    }
}

void StudyWidget::send_update_table()
{
    if (!m_data)
        return;
    emit signalBus().techDataSignal(case_kind(USER_INFO().user_role()), m_data->method);
}
