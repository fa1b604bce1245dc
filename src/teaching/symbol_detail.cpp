/*
 * Shows a case record in sixteen labels that are created once and reused, so showing another case
 * changes only texts and visibility. The labels are reached by number through a map, and set_data
 * relies on that fixed numbering. Record values pass through one of two text conversions, which
 * differ only in how null appears.
 */
#include "teaching/symbol_detail.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "board/base_pandas_model.h"
#include "core/data_frame.h"
#include "core/vocabulary.h"
#include "fluent/label.h"

namespace {

bool is_student_role(const QVariant &role)
{
    // A null or non-text role counts as no student, which hides the author and score rows.
    if (!is_text_cell(role))
        return false;
    const QString text = role.toString();
    return text == QStringLiteral("市级代理") || text == QStringLiteral("普通角色");
}

QString key_name(int n)
{
    return QStringLiteral("label") + QString::number(n);
}

} // namespace

CaseRow case_row(const DataFrame &frame, qsizetype row)
{
    // Inserting replaces, so if two columns share a name the later one wins.
    CaseRow record;
    const QStringList &columns = frame.columns();
    for (qsizetype c = 0; c < columns.size(); ++c)
        record.insert(columns.at(c), frame.at(row, c));
    return record;
}

SymbolDetail::SymbolDetail(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 12, 0, 12);
    m_grid_widget = new QWidget(this);
    m_layout->addWidget(m_grid_widget);
    m_grid_layout = new QGridLayout(m_grid_widget);
    for (int n = 1; n <= 16; ++n) {
        auto *label = new fluent::BodyLabel(m_grid_widget);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft);
        // Only captions get a fixed size; values take the width their text and the layout give
        // them.
        if (n % 2 == 1)
            label->setFixedSize(80, 30);
        // Labels 1 and 2 fill row 0; label 12 lands in row (12 - 1) / 2 = 5, column 11 % 2 = 1,
        // beside its caption 11.
        m_grid_layout->addWidget(label, (n - 1) / 2, (n - 1) % 2);
        m_labels.insert(key_name(n), label);
    }
}

fluent::BodyLabel *SymbolDetail::label(int n) const
{
    // A number outside 1 to 16 gives a null pointer; the callers here stay within the range.
    return m_labels.value(key_name(n));
}

QString SymbolDetail::text_form(const QVariant &value)
{
    return cell_text(value);
}

QString SymbolDetail::plain_form(const QVariant &value)
{
    return is_null_cell(value) ? QString() : cell_text(value);
}

void SymbolDetail::init_data()
{
    for (int n = 1; n <= 16; ++n)
        label(n)->setText(QString());
}

void SymbolDetail::hide_score()
{
    // 11 and 12 are the author row, 13 and 14 the score row.
    for (int n : {11, 13, 12, 14})
        label(n)->hide();
}

void SymbolDetail::set_data(const CaseRow &data)
{
    const auto field = [&data](const char *key) { return text_form(data.value(QLatin1String(key))); };

    label(1)->setText(QStringLiteral("品种："));
    label(3)->setText(QStringLiteral("测量方法："));
    label(5)->setText(QStringLiteral("A点："));
    label(7)->setText(QStringLiteral("B点："));
    label(9)->setText(QStringLiteral("起始时间："));
    label(15)->setText(QStringLiteral("评论："));

    const QVariant prion = data.value(QStringLiteral("prion"));
    // A period that is not text and one unknown to the vocabulary both end up displayed as "None".
    const std::optional<QString> prion_name =
        is_text_cell(prion) ? PRION_NAME().value(prion.toString()) : std::nullopt;
    label(2)->setText(field("name") + QStringLiteral(" | 代码：") + field("symbol") + QStringLiteral(" | 周期：")
                      + prion_name.value_or(QStringLiteral("None")));
    label(4)->setText(field("method"));
    label(6)->setText(QStringLiteral("时间：") + field("pointATime") + QStringLiteral(" | 值：") + field("pointAValue"));
    label(8)->setText(QStringLiteral("时间：") + field("pointBTime") + QStringLiteral(" | 值：") + field("pointBValue"));
    label(10)->setText(field("startTime") + QStringLiteral(" 至 ") + field("endTime"));
    label(16)->setText(plain_form(data.value(QStringLiteral("content"))));

    if (is_student_role(data.value(QStringLiteral("userRole")))) {
        // The previous case may have hidden these rows, so they must be shown again explicitly.
        for (int n = 11; n <= 14; ++n)
            label(n)->show();
        label(11)->setText(QStringLiteral("作者："));
        label(13)->setText(QStringLiteral("分数："));
        label(12)->setText(plain_form(data.value(QStringLiteral("username"))));
        label(14)->setText(plain_form(data.value(QStringLiteral("score"))));
    } else {
        // The hidden labels keep the previous case's texts; the branch above rewrites them before
        // they matter again.
        hide_score();
    }
}
