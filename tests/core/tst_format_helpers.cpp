/*
 * Checks the free functions that turn raw table cells into display values: reading numbers out of
 * variants, scaling large amounts to 万, 亿 and 万亿, marking gaps with "__", looking up keys, cutting
 * titles and counting decimals. A slot whose name ends in _data fills a table, and Qt Test then
 * runs the slot of the same name once per row, with QFETCH picking up the row's fields. The rules
 * pinned for single values return in the format_big_num tests, applied to whole frames. Each slot
 * builds its own inputs, so their order does not matter.
 */
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include <unistd.h>

#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include "core/data_frame.h"
#include "core/format_helpers.h"
#include "core/vocabulary.h"
#include "support/log_capture.h"
#include "support/stdout_capture.h"

namespace {

// NaN stands for a missing number in a numeric cell. It compares unequal even to itself, so
// results are tested with std::isnan rather than ==.
const double nan_value = std::numeric_limits<double>::quiet_NaN();

using ErrorCapture = testsupport::LogCapture; // error records
using testsupport::StdoutCapture;

// Wraps a UTF-8 literal as a QString variant, so that a row such as "1.25" reaches the code under
// test as text and not as a number.
QVariant text(const char *s)
{
    return QVariant(QString::fromUtf8(s));
}

} // namespace

// Many slots carry the name of the function they test. Inside the class that name finds the slot
// first, so the calls need the leading :: to reach the free function.
class TestFormatHelpers : public QObject
{
    Q_OBJECT

private slots:
    void is_number_data();
    void is_number();
    void format_number_data();
    void format_number();
    void format_number_prints_invalid_text();
    void find_level_data();
    void find_level();
    void bignum_to_str_data();
    void bignum_to_str();
    void bignum_to_str_null_is_quiet();
    void bignum_to_str_logs_unreadable_value();
    void format_big_num_only_marks_gaps_elsewhere();
    void format_big_num_board_batch();
    void format_big_num_keeps_table_with_nulls();
    void format_big_num_fails_on_unreadable_change();
    void get_key_data();
    void get_key();
    void get_key_name_map();
    void is_empty_data();
    void is_empty();
    void format_title_data();
    void format_title();
    void format_for_digits_data();
    void format_for_digits();
};

// Numeric types count as numbers whatever their value, while text has to be a complete number once
// the blanks around it are ignored.
void TestFormatHelpers::is_number_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("int") << QVariant(7) << true;
    QTest::newRow("double") << QVariant(-1.5) << true;
    // A NaN held in a double is still a number here; only its value is missing. Compare the null
    // row at the end, which is not a number.
    QTest::newRow("missing number") << QVariant(nan_value) << true;
    QTest::newRow("decimal text") << text("1.25") << true;
    QTest::newRow("blanks around") << text("  -2e3\t") << true;
    QTest::newRow("leading point") << text(".5") << true;
    QTest::newRow("trailing point") << text("7.") << true;
    QTest::newRow("signed exponent") << text("+1.5E-3") << true;
    QTest::newRow("nan any case") << text("NaN") << true;
    QTest::newRow("signed infinity") << text("-Infinity") << true;
    QTest::newRow("inf") << text("inf") << true;
    // The placeholder texts "--" and "__" are not numbers, and neither is text that is empty or
    // blank.
    QTest::newRow("dashes") << text("--") << false;
    QTest::newRow("gap mark") << text("__") << false;
    QTest::newRow("empty") << text("") << false;
    QTest::newRow("blank") << text("   ") << false;
    QTest::newRow("lone point") << text(".") << false;
    QTest::newRow("two points") << text("1.2.3") << false;
    QTest::newRow("exponent without digits") << text("1e") << false;
    QTest::newRow("inner blank") << text("1 2") << false;
    // Starts like "nan" but goes on, so matching a prefix is not enough.
    QTest::newRow("word") << text("nanx") << false;
    QTest::newRow("null") << QVariant() << false;
}

void TestFormatHelpers::is_number()
{
    QFETCH(QVariant, value);
    QFETCH(bool, expected);
    QCOMPARE(::is_number(value), expected);
}

void TestFormatHelpers::format_number_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("expected"); // NaN: the missing number

    QTest::newRow("int") << QVariant(3) << 3.0;
    QTest::newRow("double") << QVariant(-0.25) << -0.25;
    QTest::newRow("text") << text(" 1.25 ") << 1.25;
    QTest::newRow("exponent text") << text("2.5e4") << 25000.0;
    // Too large for a double: the result is infinity and still counts as a value, not as a
    // failure.
    QTest::newRow("huge text") << text("1e999") << std::numeric_limits<double>::infinity();
    // Too small for a double: the result is zero, again with a value present.
    QTest::newRow("tiny text") << text("1e-999") << 0.0;
    QTest::newRow("missing number") << QVariant(nan_value) << nan_value;
    QTest::newRow("nan text") << text("nan") << nan_value;
    // A null gives NaN rather than no value, although is_number says false for it. Callers can
    // therefore tell a gap (NaN) from text that cannot be read (no value).
    QTest::newRow("null is a gap") << QVariant() << nan_value;
}

void TestFormatHelpers::format_number()
{
    QFETCH(QVariant, value);
    QFETCH(double, expected);
    const std::optional<double> result = ::format_number(value);
    // Every row expects a value; inputs without one have their own test below. This check also has
    // to come before the dereferences.
    QVERIFY(result.has_value());
    // NaN never equals NaN under ==, so the rows for missing numbers ask only whether the result
    // is NaN too.
    if (std::isnan(expected))
        QVERIFY(std::isnan(*result));
    else
        QCOMPARE(*result, expected);
}

// Two kinds of failure are kept apart: text that is no number prints a line to standard output and
// leaves the error string alone, while a variant of an unusable type fills the error string. Both
// return no value.
void TestFormatHelpers::format_number_prints_invalid_text()
{
    StdoutCapture out;
    QString error;
    QVERIFY(!::format_number(text("--"), &error).has_value());
    // Read before the second call below, so only the line printed for "--" is compared.
    QCOMPARE(out.text(), QStringLiteral("Invalid number: --\n"));
    QVERIFY(error.isEmpty()); // a text that is no number is not an error

    // A list cannot be read as a number at all. The same error string is passed again, so the
    // check above that it is still empty must stay ahead of this call.
    QVERIFY(!::format_number(QVariant(QVariantList{1}), &error).has_value());
    QVERIFY(!error.isEmpty());
}

// Each bound belongs to the level below it: 10000 is still level 0 and 10000.4 is level 1, 1e8 is
// level 1 and 1e8 + 1 is level 2.
void TestFormatHelpers::find_level_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qsizetype>("expected");
    // Size alone does not raise the level: a negative value stays at level 0 however far it is
    // from zero, which is why bignum_to_str writes -123456789 without a unit.
    QTest::newRow("negative") << -5.0e9 << qsizetype(0);
    QTest::newRow("zero") << 0.0 << qsizetype(0);
    QTest::newRow("fraction") << 0.5 << qsizetype(0);
    QTest::newRow("one") << 1.0 << qsizetype(0);
    QTest::newRow("ten thousand") << 1.0e4 << qsizetype(0);
    QTest::newRow("above ten thousand") << 10000.4 << qsizetype(1);
    QTest::newRow("hundred million") << 1.0e8 << qsizetype(1);
    QTest::newRow("above hundred million") << 1.0e8 + 1 << qsizetype(2);
    QTest::newRow("trillion") << 1.0e12 << qsizetype(2);
    QTest::newRow("above trillion") << 2.5e12 << qsizetype(3);
    // A missing number ends up in the top level, so a caller has to sort out NaN before it uses
    // the level to pick a unit.
    QTest::newRow("missing number") << nan_value << qsizetype(3);
}

void TestFormatHelpers::find_level()
{
    QFETCH(double, value);
    QFETCH(qsizetype, expected);
    QCOMPARE(::find_level(value, unit_levels), expected);
}

// The level is chosen from the unrounded value, then the value is divided by that level's unit.
// Level 0 is written without decimals, the others with three: 123456 / 10000 = 12.3456 becomes
// 12.346万, and 123456789 / 1e8 becomes 1.235亿.
void TestFormatHelpers::bignum_to_str_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected"); // invalid: no value

    QTest::newRow("0.5") << QVariant(0.5) << text("0");
    QTest::newRow("1") << QVariant(1) << text("1");
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    QTest::newRow("2.5 to even") << QVariant(2.5) << text("2");
    QTest::newRow("3.5 to even") << QVariant(3.5) << text("4");
    // Stays in level 0 because 9999.5 is below the bound, even though it rounds up to 10000. The
    // row for 10000.4 is just above the bound and becomes 1.000万.
    QTest::newRow("9999.5") << QVariant(9999.5) << text("10000");
    QTest::newRow("10000") << QVariant(10000) << text("10000");
    QTest::newRow("10000.4") << QVariant(10000.4) << text("1.000万");
    QTest::newRow("123456") << QVariant(123456) << text("12.346万");
    QTest::newRow("98765432") << QVariant(98765432) << text("9876.543万");
    // Exactly on the bound, so it keeps the smaller unit and shows 10000.000万 instead of 1.000亿.
    QTest::newRow("100000000") << QVariant(100000000) << text("10000.000万");
    QTest::newRow("123456789") << QVariant(123456789) << text("1.235亿");
    // The cast selects QVariant's 64-bit constructor; a literal this large does not fit an int.
    QTest::newRow("1000000000000") << QVariant(qlonglong(1000000000000)) << text("10000.000亿");
    QTest::newRow("2500000000000") << QVariant(qlonglong(2500000000000)) << text("2.500万亿");
    QTest::newRow("negative") << QVariant(-123456789.0) << text("-123456789");
    QTest::newRow("text 123456") << text("123456") << text("12.346万");
    // Text "0.0" is written as 0, unlike the text "0" and the numeric zeros below, which give no
    // value.
    QTest::newRow("text 0.0") << text("0.0") << text("0");
    // A numeric zero means there is nothing to show. The result is an invalid variant, which
    // format_big_num turns into the gap mark.
    QTest::newRow("0") << QVariant(0) << QVariant();
    QTest::newRow("0.0") << QVariant(0.0) << QVariant();
    QTest::newRow("-0.0") << QVariant(-0.0) << QVariant();
    QTest::newRow("text 0") << text("0") << QVariant();
    QTest::newRow("missing number") << QVariant(nan_value) << QVariant();
    QTest::newRow("text nan") << text("nan") << QVariant();
    // Text that is no number passes through unchanged, so a cell already marked as a gap keeps its
    // mark.
    QTest::newRow("gap mark") << text("__") << text("__");
    QTest::newRow("other text") << text("停牌") << text("停牌");
    QTest::newRow("null") << QVariant() << QVariant();
}

void TestFormatHelpers::bignum_to_str()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    const QVariant result = ::bignum_to_str(value);
    // Compared first because an invalid variant also converts to an empty string, which would hide
    // the difference between no value and empty text.
    QCOMPARE(result.isValid(), expected.isValid());
    if (expected.isValid()) {
        // The type is checked as well, since toString() would also turn a number variant into
        // matching text.
        QCOMPARE(result.typeId(), int(QMetaType::QString));
        QCOMPARE(result.toString(), expected.toString());
    }
}

// Covers both forms of null: an empty QVariant, and one holding nullptr, which is valid by
// isValid() but null by isNull(). Neither may leave an error record.
void TestFormatHelpers::bignum_to_str_null_is_quiet()
{
    const ErrorCapture log;
    QVERIFY(!::bignum_to_str(QVariant()).isValid());
    QVERIFY(!::bignum_to_str(QVariant::fromValue(nullptr)).isValid());
    QCOMPARE(log.lines(), QStringList());
}

// A list is neither null, number nor text: the result is invalid, as for a null, but here exactly
// one error record has to be written.
void TestFormatHelpers::bignum_to_str_logs_unreadable_value()
{
    const ErrorCapture log;
    QVERIFY(!::bignum_to_str(QVariant(QVariantList{1, 2})).isValid());
    QCOMPARE(log.count_starting_with(QStringLiteral("An error occurred bignum_to_str: ")), 1);
}

// These columns are neither change nor big-number columns, so only gaps are replaced. Numbers keep
// their type and value: the 0 under 最新价 stays 0, and the text "123456" is not scaled.
void TestFormatHelpers::format_big_num_only_marks_gaps_elsewhere()
{
    DataFrame frame({QStringLiteral("代码"), QStringLiteral("最新价"), QStringLiteral("备注")},
                    {
                        {text("600000"), QVariant(12.5), text("")},
                        {text("nan"), QVariant(nan_value), text("None")},
                        {QVariant(), QVariant(0), text("nanny")},
                        {text("0"), text("123456"), text(" None")},
                    });
    QVERIFY(::format_big_num(frame));

    const QVariant gap = text("__");
    // Null, NaN, empty text, "nan" and "None" become gaps. The whole cell has to match: "nanny"
    // stays, and so does " None" with its leading blank.
    const QList<QVariantList> expected{
        {text("600000"), QVariant(12.5), gap},
        {gap, gap, gap},
        {gap, QVariant(0), text("nanny")},
        {text("0"), text("123456"), text(" None")},
    };
    // Checked before the loop, which uses the expected size to index the frame.
    QCOMPARE(frame.row_count(), expected.size());
    for (qsizetype r = 0; r < expected.size(); ++r) {
        for (qsizetype c = 0; c < frame.column_count(); ++c) {
            QVERIFY2(same_cell(frame.at(r, c), expected.at(r).at(c)),
                     qPrintable(QStringLiteral("row %1 column %2").arg(r).arg(c)));
        }
    }
}

// One frame with both kinds of special column: 涨跌 and 涨跌额 are read as numbers, while 成交量, 成交额, 总市值
// and 持仓 go through the unit scaling. The code column keeps its text, including leading zeros.
void TestFormatHelpers::format_big_num_board_batch()
{
    DataFrame frame({QStringLiteral("代码"), QStringLiteral("涨跌"), QStringLiteral("涨跌额"), QStringLiteral("成交量"),
                     QStringLiteral("成交额"), QStringLiteral("总市值"), QStringLiteral("持仓")},
                    {
                        {text("600000"), text("1.25"), QVariant(-0.5), QVariant(0), QVariant(nan_value),
                         QVariant(qlonglong(2500000000000)), text("__")},
                        {text("000001"), text("--"), text(""), text("123456"), QVariant(123456789),
                         text("nan"), QVariant(10000.4)},
                    });

    StdoutCapture out;
    QVERIFY(::format_big_num(frame));
    // One line each for "--" and the empty text, both in change columns. The "nan" and "__" cells
    // in the scaled columns print nothing.
    QCOMPARE(out.text(), QStringLiteral("Invalid number: --\nInvalid number: \n"));

    // change columns hold numbers, not number texts
    QCOMPARE(frame.at(0, QStringLiteral("涨跌")).typeId(), int(QMetaType::Double));
    QCOMPARE(frame.at(0, QStringLiteral("涨跌")).toDouble(), 1.25);
    QCOMPARE(frame.at(0, QStringLiteral("涨跌额")).toDouble(), -0.5);
    QCOMPARE(frame.at(1, QStringLiteral("涨跌")), text("__"));
    QCOMPARE(frame.at(1, QStringLiteral("涨跌额")), text("__"));

    // A volume of 0 has no value for bignum_to_str, so it shows as a gap, unlike the 0 under 最新价
    // in the test above.
    QCOMPARE(frame.at(0, QStringLiteral("成交量")), text("__"));
    QCOMPARE(frame.at(0, QStringLiteral("成交额")), text("__"));
    QCOMPARE(frame.at(0, QStringLiteral("总市值")), text("2.500万亿"));
    QCOMPARE(frame.at(0, QStringLiteral("持仓")), text("__"));
    QCOMPARE(frame.at(1, QStringLiteral("成交量")), text("12.346万"));
    QCOMPARE(frame.at(1, QStringLiteral("成交额")), text("1.235亿"));
    QCOMPARE(frame.at(1, QStringLiteral("总市值")), text("__"));
    QCOMPARE(frame.at(1, QStringLiteral("持仓")), text("1.000万"));
    QCOMPARE(frame.at(1, QStringLiteral("代码")), text("000001"));
}

// A null from the feed is a gap like any other: the batch stays whole and nothing is
// logged, wherever the null sits.
void TestFormatHelpers::format_big_num_keeps_table_with_nulls()
{
    // Puts a null in a change column, a scaled column and a plain column, and uses the nullptr
    // form in the last row.
    DataFrame frame({QStringLiteral("代码"), QStringLiteral("涨跌"), QStringLiteral("成交量"), QStringLiteral("最新价")},
                    {
                        {text("600000"), QVariant(), QVariant(), QVariant(10.5)},
                        {text("600001"), QVariant(0.3), QVariant(20000), QVariant()},
                        {text("600002"), QVariant::fromValue(nullptr), QVariant(5), QVariant(1)},
                    });
    // Has to exist before the call so that it can catch whatever the call logs.
    const ErrorCapture log;
    QVERIFY(::format_big_num(frame));
    QCOMPARE(log.lines(), QStringList());

    QCOMPARE(frame.row_count(), qsizetype(3));
    QCOMPARE(frame.at(0, QStringLiteral("涨跌")), text("__"));
    QCOMPARE(frame.at(0, QStringLiteral("成交量")), text("__"));
    QCOMPARE(frame.at(0, QStringLiteral("最新价")).toDouble(), 10.5);
    QCOMPARE(frame.at(1, QStringLiteral("涨跌")).toDouble(), 0.3);
    QCOMPARE(frame.at(1, QStringLiteral("成交量")), text("2.000万"));
    QCOMPARE(frame.at(1, QStringLiteral("最新价")), text("__"));
    QCOMPARE(frame.at(2, QStringLiteral("涨跌")), text("__"));
    // Below the first bound the number gets no unit, but the cell still changes from an int to
    // text.
    QCOMPARE(frame.at(2, QStringLiteral("成交量")), text("5"));
}

// A list in a change column fails the whole call with one record, whereas unreadable text such as
// "--" only turns its own cell into a gap.
void TestFormatHelpers::format_big_num_fails_on_unreadable_change()
{
    DataFrame frame({QStringLiteral("涨跌额"), QStringLiteral("成交量")},
                    {{QVariant(QVariantList{1}), QVariant(123456)}});
    const ErrorCapture log;
    QVERIFY(!::format_big_num(frame));
    QCOMPARE(log.count_starting_with(QStringLiteral("An error occurred format_big_num: ")), 1);
}

void TestFormatHelpers::get_key_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<std::optional<QString>>("expected");
    // Two keys share 指数 in the table below; the lookup returns the first of them, index, and not
    // indexes.
    QTest::newRow("first of a shared value") << QStringLiteral("指数") << std::optional<QString>(QStringLiteral("index"));
    QTest::newRow("unique value") << QStringLiteral("股票") << std::optional<QString>(QStringLiteral("stock"));
    QTest::newRow("absent") << QStringLiteral("债券") << std::optional<QString>();
}

void TestFormatHelpers::get_key()
{
    QFETCH(QString, value);
    QFETCH(std::optional<QString>, expected);
    const Vocabulary table{
        {QStringLiteral("stock"), QStringLiteral("股票")},
        {QStringLiteral("index"), QStringLiteral("指数")},
        {QStringLiteral("indexes"), QStringLiteral("指数")},
    };
    QCOMPARE(::get_key(table, value), expected);
}

// Runs the same lookup on the application's own map, where 指数 must also lead to index. An unknown
// name gives an empty optional.
void TestFormatHelpers::get_key_name_map()
{
    QCOMPARE(::get_key(NAME_MAP(), QStringLiteral("指数")), std::optional<QString>(QStringLiteral("index")));
    QVERIFY(!::get_key(NAME_MAP(), QStringLiteral("不存在的市场")).has_value());
}

void TestFormatHelpers::is_empty_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("expected");
    // A null QString and an empty one are different states in Qt, but both count as empty here, as
    // does text made only of whitespace.
    QTest::newRow("missing") << QString() << true;
    QTest::newRow("empty") << QStringLiteral("") << true;
    QTest::newRow("blanks") << QStringLiteral(" \t\n") << true;
    QTest::newRow("text") << QStringLiteral(" a ") << false;
}

void TestFormatHelpers::is_empty()
{
    QFETCH(QString, value);
    QFETCH(bool, expected);
    QCOMPARE(::is_empty(value), expected);
}

// The limit is 100 characters including the dots: a title of 101 keeps its first 97 and gains
// "...", which makes 100 again.
void TestFormatHelpers::format_title_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    const QString hundred(100, QChar(u'讲'));
    QTest::newRow("100 characters stay") << hundred << hundred;
    QTest::newRow("101 characters cut") << hundred + QStringLiteral("!")
                                        << QString(97, QChar(u'讲')) + QStringLiteral("...");
    // This emoji takes two UTF-16 units, so the string has a size() of 200 but only 100
    // characters. It must stay whole, which fails if the limit is counted with size().
    QString emoji;
    for (int i = 0; i < 100; ++i)
        emoji += QString::fromUcs4(U"\U0001F4C8", 1);
    QTest::newRow("100 emoji stay") << emoji << emoji;
    QTest::newRow("short") << QStringLiteral("案例") << QStringLiteral("案例");
}

void TestFormatHelpers::format_title()
{
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(::format_title(title), expected);
}

void TestFormatHelpers::format_for_digits_data()
{
    QTest::addColumn<QVariantHash>("record");
    QTest::addColumn<int>("expected");
    QTest::newRow("no price fields") << QVariantHash{{QStringLiteral("成交量"), 1.2345}} << 0;
    QTest::newRow("largest wins") << QVariantHash{{QStringLiteral("最新价"), 12.5}, {QStringLiteral("最高"), 12.375},
                                                  {QStringLiteral("最低"), 12}}
                                  << 3;
    // A double of 12.0 counts as one decimal and the int 12 in the next row as none, so the
    // variant's type matters and not just its value.
    QTest::newRow("whole double shows a fraction") << QVariantHash{{QStringLiteral("昨收"), 12.0}} << 1;
    QTest::newRow("int") << QVariantHash{{QStringLiteral("今开"), 12}} << 0;
    QTest::newRow("text keeps its zeros") << QVariantHash{{QStringLiteral("均价"), text("3.1400")}} << 4;
    QTest::newRow("exponent form") << QVariantHash{{QStringLiteral("跌停价"), 1.5e-5}} << 5;
    QTest::newRow("null") << QVariantHash{{QStringLiteral("涨停价"), QVariant()}} << 0;
}

void TestFormatHelpers::format_for_digits()
{
    QFETCH(QVariantHash, record);
    QFETCH(int, expected);
    QCOMPARE(::format_for_digits(record), expected);
}

// Supplies a main() without a GUI, so no display is needed. The moc file is included below it
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFormatHelpers)
#include "tst_format_helpers.moc"
