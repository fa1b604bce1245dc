#pragma once

#include <array>
#include <optional>
#include <span>

#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVariantHash>

class DataFrame;
class Vocabulary;

// Helpers that turn raw quote values into what the screens show. They keep no state; the
// only side effects are the lines they write (standard output, the log).
//
// A cell value here is what a DataFrame cell holds (see core/data_frame.h); where a helper
// gives a cell, an invalid QVariant means "no value".

// Units for big numbers; the same index in both tables, index 0 meaning no unit.
inline constexpr std::array<QStringView, 4> units{u"", u"万", u"亿", u"万亿"};
inline constexpr std::array<double, 4> unit_levels{1.0, 1.0e4, 1.0e8, 1.0e12};

// Change columns, turned into numbers by format_big_num.
inline constexpr std::array<QStringView, 2> num_columns{u"涨跌", u"涨跌额"};
// Big-number columns, turned into unit texts by format_big_num.
inline constexpr std::array<QStringView, 5> column_names{
    u"成交量", u"成交额", u"总市值", u"流通市值", u"持仓",
};

// What the board shows where a value is absent.
inline constexpr QStringView gap_mark = u"__";

// True for a number of any kind (the missing number too) and for a text that, without
// the blanks at both ends, is a decimal literal ("-1.5e3", ".5", "7.") or nan, inf or
// infinity in any case with an optional sign. False for any other text, for null and for
// other kinds of values.
bool is_number(const QVariant &s);

// The value as a double: a number as itself (the missing number stays missing), a number
// text as the number it spells, null as the missing number. A text that is no number
// prints "Invalid number: <text>" on standard output and gives no value. A value of any
// other kind (a list, a bool) gives no value and, when `error` is given, the reason there.
std::optional<double> format_number(const QVariant &num, QString *error = nullptr);

// The index of the unit for `num`: the first level that `num` does not exceed, minus one
// (at least 0); the last index when `num` exceeds every level or is NaN.
qsizetype find_level(double num, std::span<const double> levels = unit_levels);

// A number as a short text with its unit: 123456 -> "12.346万", 2.5 -> "2" (three
// decimals with a unit, none without; ties round to the even digit). A text that is no
// number, and null, come back unchanged; zero, "0", "nan" and the missing number give no
// value. A value of another kind gives no value and an error record in the log.
QVariant bignum_to_str(const QVariant &num);

// Formats a batch of quote rows the way the board shows them, in place: change columns
// become numbers, big-number columns unit texts, and every gap (null, missing number, "",
// "nan", "None") the gap mark. Absent columns are skipped. False when a change cell holds
// a value that cannot be read as a number at all (logged); `data` may then be partly
// converted and should be dropped.
bool format_big_num(DataFrame &data);

// The first key, in table order, whose value is `value`; no value when none is.
std::optional<QString> get_key(const Vocabulary &dictionary, const QString &value);

// True for a missing, empty or blank text.
bool is_empty(const QString &s);

// A title of more than 100 characters cut to its first 97 and "..."; shorter ones as given.
QString format_title(const QString &title);

// The most decimal places among a quote record's price fields (最新价, 最新, 昨收, 今开,
// 开盘, 最高, 最低, 均价, 涨停价, 跌停价): the characters after the first "." of each value's
// usual text form (a double always shows a fraction: 12.0 has one place). An absent field
// counts as 0.
int format_for_digits(const QVariantHash &number_dict);
