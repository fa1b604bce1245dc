#pragma once

#include <QMap>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QGridLayout;
class QVBoxLayout;

namespace fluent {
class BodyLabel;
}

class DataFrame;

// One case (a prediction record) as a keyed record: the keys of CaseRecord, and for a
// row of a case list whatever else the list carries ("title"). A missing key reads as
// null (an invalid QVariant).
using CaseRow = QVariantMap;

// Row `row` of a case-list frame as a keyed record; null cells stay null.
CaseRow case_row(const DataFrame &frame, qsizetype row);

// The read-only detail grid of one case: eight rows of caption and value (instrument,
// method, points A and B, range, author, score, comment). Its holders fill it with
// set_data and empty it with init_data; it reacts to nothing by itself.
//
// Case texts come from other users, so every label shows plain text, never markup.
class SymbolDetail final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SymbolDetail)
public:
    explicit SymbolDetail(QWidget *parent = nullptr);

    // Empties all sixteen labels, captions included; the author and score rows keep
    // their visibility.
    void init_data();
    // Shows one case. A missing key reads as null: "None" in the instrument, method,
    // point and range rows, empty text in the author, score and comment rows, which show
    // any other value in its text form (a number as 812 or 812.0). The author and score
    // rows are shown only for the student roles "市级代理" and "普通角色".
    void set_data(const CaseRow &data);
    // Hides the author and score rows without changing their texts.
    void hide_score();

    // "label1" .. "label16": odd numbers the captions (column 0), even the values.
    fluent::BodyLabel *label(int n) const;
    const QMap<QString, fluent::BodyLabel *> &labels() const { return m_labels; }

    // The text a value row shows for one field: text as it is, a whole number in decimal,
    // a floating-point number in its shortest form with a fraction, null as "None".
    static QString text_form(const QVariant &value);
    // The text the author, score and comment rows show: null as empty text, anything
    // else in its text form.
    static QString plain_form(const QVariant &value);

private:
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_grid_widget = nullptr;
    QGridLayout *m_grid_layout = nullptr;
    QMap<QString, fluent::BodyLabel *> m_labels;
};
