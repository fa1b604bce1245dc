/*
 * Checks DataFrame, a table of QVariant cells under named columns, from construction through cell
 * writes, sorting and key lookup to merge_left() and update(). The tests share no mutable state:
 * they build their own small frames, often with board(), and mostly compare the whole table as
 * text lines made by the show() overloads. The key index behind find() and update() comes back in
 * several tests, since it must still be right after rows are appended, sorted, rewritten or
 * removed.
 */
#include <limits>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "core/data_frame.h"

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();

// Decodes as UTF-8 to keep the Chinese names intact, and gives a text cell even for digits, so
// text("1") and QVariant(1) are different kinds.
QVariant text(const char *s)
{
    return QVariant(QString::fromUtf8(s));
}

// A cell written so that its kind shows: "x" for a text, a bare number, nan, null.
QString show(const QVariant &cell)
{
    // Null, NaN and text are sorted out first because toString() alone would blur them: a null
    // cell and an empty text would both come out empty, and the text "1" would look like the
    // number 1.
    if (is_null_cell(cell))
        return QStringLiteral("null");
    if (is_missing_number(cell))
        return QStringLiteral("nan");
    if (is_text_cell(cell))
        return QLatin1Char('"') + cell.toString() + QLatin1Char('"');
    // Whole doubles print without a fraction, 12.0 as 12, so this form does not tell an integer
    // from a double.
    return cell.toString();
}

// Every row as its cells joined by "|", after a first line with the column names.
QStringList show(const DataFrame &frame)
{
    QStringList lines{frame.columns().join(QLatin1Char('|'))};
    for (qsizetype r = 0; r < frame.row_count(); ++r) {
        QStringList cells;
        for (const QVariant &cell : frame.row(r))
            cells.append(show(cell));
        lines.append(cells.join(QLatin1Char('|')));
    }
    return lines;
}

// The given order is kept, so an expected list fixes both the positions, counted from 0, and the
// order in which changes are reported.
QStringList show(const QList<DataFrame::CellChange> &changes)
{
    QStringList out;
    for (const DataFrame::CellChange &change : changes)
        out.append(QStringLiteral("%1,%2").arg(change.row).arg(change.column));
    return out;
}

// A small quote board: code, name, price, volume.
DataFrame board()
{
    // Codes are texts so that 000001 keeps its zeros. They are not in ascending order, which lets
    // a sort by code really move rows.
    return DataFrame({QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("最新价"), QStringLiteral("成交量")},
                     {
                         {text("600000"), text("浦发银行"), QVariant(10.5), QVariant(1000)},
                         {text("000001"), text("平安银行"), QVariant(12.0), QVariant(2000)},
                         {text("300750"), text("宁德时代"), QVariant(180.25), QVariant(3000)},
                     });
}

} // namespace

class TestDataFrame : public QObject
{
    Q_OBJECT

private slots:
    void construct_from_rows();
    void construct_from_records();
    void construct_from_json();
    void cell_kinds_data();
    void cell_kinds();
    void set_append_remove();
    void apply_fillna_replace();
    void sort_by_data();
    void sort_by();
    void find_follows_changes();
    void merge_left();
    void merge_left_without_key();
    void update_overwrites_present_cells();
    void update_number_keys();
    void update_reaches_every_row_of_a_key();
    void select_reorders_and_fills();
};

void TestDataFrame::select_reorders_and_fills()
{
    DataFrame frame({QStringLiteral("a"), QStringLiteral("b")}, {{1, text("x")}, {2, text("y")}});
    // The result follows the order of the names asked for. Column c is unknown, so its cells take
    // the fill value, here an empty text: the row 1, "x" comes out as "", "x", 1.
    DataFrame picked = frame.select({QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}, text(""));
    QCOMPARE(show(picked), QStringList({"c|b|a", "\"\"|\"x\"|1", "\"\"|\"y\"|2"}));
    // The two frames stay independent after a write.
    picked.set(0, 1, text("z"));
    QCOMPARE(frame.at(0, 1), QVariant(text("x")));
    QCOMPARE(DataFrame({QStringLiteral("a")}).select({QStringLiteral("a"), QStringLiteral("b")}).row_count(),
             qsizetype(0));
}

void TestDataFrame::construct_from_rows()
{
    // Rows are fitted to the three columns: {2} is padded with nulls, and the 4 of {1, 2, 3, 4} is
    // dropped.
    const DataFrame frame({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                          {{QVariant(1), text("x"), QVariant(nan_value)}, {QVariant(2)}, {1, 2, 3, 4}});
    QCOMPARE(show(frame), QStringList({"a|b|c", "1|\"x\"|nan", "2|null|null", "1|2|3"}));
    QCOMPARE(frame.column_index(QStringLiteral("c")), qsizetype(2));
    QCOMPARE(frame.column_index(QStringLiteral("d")), qsizetype(-1));
    // Row 3 is one past the end. Reads outside the frame give an invalid QVariant or, for a whole
    // column, an empty list.
    QVERIFY(!frame.at(3, 0).isValid());
    QVERIFY(!frame.at(0, QStringLiteral("d")).isValid());

    const DataFrame empty({QStringLiteral("代码"), QStringLiteral("品种")});
    QCOMPARE(empty.row_count(), qsizetype(0));
    QCOMPARE(empty.column_count(), qsizetype(2));
    QVERIFY(empty.column(5).isEmpty());
}

void TestDataFrame::construct_from_records()
{
    const QList<QVariantHash> records{
        {{QStringLiteral("代码"), text("600000")}, {QStringLiteral("最新价"), 10.5}, {QStringLiteral("多余"), 1}},
        {{QStringLiteral("代码"), text("000001")}, {QStringLiteral("最新价"), QVariant::fromValue(nullptr)}},
        {{QStringLiteral("最新价"), 7}},
    };
    // The column list decides both the set and the order: 多余 is not listed and is left out, and a
    // listed key that a record lacks becomes null, the same as an explicit nullptr.
    const DataFrame frame = DataFrame::from_records(records, {QStringLiteral("最新价"), QStringLiteral("代码")});
    QCOMPARE(show(frame), QStringList({"最新价|代码", "10.5|\"600000\"", "null|\"000001\"", "7|null"}));
}

void TestDataFrame::construct_from_json()
{
    // Without a column list the columns are the union over the objects, so c from the second one
    // appears as null in the others. The bare 7 is no object and yields no row, hence three rows
    // from four elements.
    const QJsonArray records = QJsonDocument::fromJson(R"([
        {"b": 1, "a": "x"},
        {"c": null, "a": "y", "b": 2.5},
        7,
        {"b": 3}
    ])").array();

    // Keys in the order the objects give them (QJsonObject keeps them sorted).
    QCOMPARE(show(DataFrame::from_records(records)),
             QStringList({"a|b|c", "\"x\"|1|null", "\"y\"|2.5|null", "null|3|null"}));
    QCOMPARE(show(DataFrame::from_records(records, {QStringLiteral("b"), QStringLiteral("a")})),
             QStringList({"b|a", "1|\"x\"", "2.5|\"y\"", "3|null"}));
}

void TestDataFrame::cell_kinds_data()
{
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("int and double of one value") << QVariant(0) << QVariant(0.0) << true;
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: it would round to
    // 9007199254740992. Comparing two integers by way of double would therefore call these equal.
    QTest::newRow("large whole numbers") << QVariant(qlonglong(9007199254740993))
                                         << QVariant(qlonglong(9007199254740992)) << false;
    // The same trap with mixed kinds: turning the integer into a double first would lose the 1
    // that makes them differ.
    QTest::newRow("whole number and nearby double") << QVariant(qlonglong(9007199254740993))
                                                    << QVariant(9007199254740992.0) << false;
    QTest::newRow("text 0 is not number 0") << text("0") << QVariant(0) << false;
    QTest::newRow("texts") << text("nan") << text("nan") << true;
    QTest::newRow("text nan is not missing") << text("nan") << QVariant(nan_value) << false;
    QTest::newRow("missing numbers") << QVariant(nan_value) << QVariant(nan_value) << true;
    QTest::newRow("null is not missing") << QVariant() << QVariant(nan_value) << false;
    QTest::newRow("json null is null") << QVariant::fromValue(nullptr) << QVariant() << true;
    QTest::newRow("empty text is not null") << text("") << QVariant() << false;
    // Char types are small whole numbers, as the store and the settings count them.
    QTest::newRow("char is a number") << QVariant::fromValue(char(7)) << QVariant(7) << true;
    QTest::newRow("signed char is a number") << QVariant::fromValue((signed char)(-3)) << QVariant(-3.0) << true;
    QTest::newRow("unsigned char is a number")
        << QVariant::fromValue((unsigned char)(200)) << QVariant(qlonglong(200)) << true;
    // A char counts as its code value, a number, so it cannot equal a text.
    QTest::newRow("char is not its letter") << QVariant::fromValue(char('7')) << text("7") << false;
}

void TestDataFrame::cell_kinds()
{
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(bool, same);
    // Checked both ways round because the result must not depend on which side holds which kind.
    QCOMPARE(same_cell(a, b), same);
    QCOMPARE(same_cell(b, a), same);
}

void TestDataFrame::set_append_remove()
{
    DataFrame frame = board();
    const DataFrame copy = frame;
    QVERIFY(frame.set(1, QStringLiteral("最新价"), 12.5));
    QVERIFY(!frame.set(9, 0, 1));
    QVERIFY(!frame.set(0, QStringLiteral("无此列"), 1));
    frame.append_row({text("688981"), text("中芯国际")});
    QVERIFY(frame.add_column(QStringLiteral("持仓"), 0));
    QVERIFY(!frame.add_column(QStringLiteral("代码")));
    // The arguments are the first row and a count, so the 12.5 written to row 1 goes too, and the
    // rows of 300750 and 688981 remain.
    frame.remove_rows(0, 2);

    QCOMPARE(show(frame), QStringList({"代码|品种|最新价|成交量|持仓", "\"300750\"|\"宁德时代\"|180.25|3000|0",
                                       "\"688981\"|\"中芯国际\"|null|null|0"}));
    QCOMPARE(copy.at(1, 2).toDouble(), 12.0); // a copy does not see the changes

    frame.clear();
    QCOMPARE(frame.row_count(), qsizetype(0));
    QCOMPARE(frame.column_count(), qsizetype(5));
}

void TestDataFrame::apply_fillna_replace()
{
    DataFrame frame({QStringLiteral("a"), QStringLiteral("b")},
                    {{QVariant(0), text("0")},
                     {QVariant(), text("")},
                     {QVariant(nan_value), text("0.0")},
                     {QVariant(0.0), text("x")}});
    // Matching is by kind and value: the number 0 also hits 0.0, but leaves the texts "0" and
    // "0.0", null and NaN alone.
    frame.replace(QVariant(0), text("零"));
    QCOMPARE(show(frame), QStringList({"a|b", "\"零\"|\"0\"", "null|\"\"", "nan|\"0.0\"", "\"零\"|\"x\""}));

    // Fills null and NaN alike. An empty text is a value and stays.
    frame.fillna(text("__"));
    QCOMPARE(show(frame), QStringList({"a|b", "\"零\"|\"0\"", "\"__\"|\"\"", "\"__\"|\"0.0\"", "\"零\"|\"x\""}));

    QVERIFY(frame.apply(QStringLiteral("b"), [](const QVariant &cell) { return QVariant(cell.toString().size()); }));
    QVERIFY(!frame.apply(QStringLiteral("c"), [](const QVariant &cell) { return cell; }));
    QCOMPARE(show(frame), QStringList({"a|b", "\"零\"|1", "\"__\"|0", "\"__\"|3", "\"零\"|1"}));

    frame.apply_all([](const QVariant &) { return QVariant(); });
    QCOMPARE(show(frame), QStringList({"a|b", "null|null", "null|null", "null|null", "null|null"}));
}

// Ascending puts numbers before texts. Descending reverses that, yet it is not the ascending list
// read backwards: null and NaN stay last in both directions, and the equal values of ids 4 and 7
// keep their original order.
void TestDataFrame::sort_by_data()
{
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("order"); // the "id" column after sorting by "v"

    // v: 3, "b", null, 1, nan, "a", 1 (ties keep their order)
    QTest::newRow("ascending") << true << QStringList({"4", "7", "1", "6", "2", "3", "5"});
    QTest::newRow("descending") << false << QStringList({"2", "6", "1", "4", "7", "3", "5"});
}

void TestDataFrame::sort_by()
{
    QFETCH(bool, ascending);
    QFETCH(QStringList, order);
    DataFrame frame({QStringLiteral("id"), QStringLiteral("v")},
                    {{text("1"), QVariant(3)},
                     {text("2"), text("b")},
                     {text("3"), QVariant()},
                     {text("4"), QVariant(1.0)},
                     {text("5"), QVariant(nan_value)},
                     {text("6"), text("a")},
                     {text("7"), QVariant(1)}});
    QVERIFY(frame.sort_by(QStringLiteral("v"), ascending));
    QStringList ids;
    for (const QVariant &cell : frame.column(0))
        ids.append(cell.toString());
    QCOMPARE(ids, order);
    QVERIFY(!frame.sort_by(QStringLiteral("w")));
}

void TestDataFrame::find_follows_changes()
{
    DataFrame frame = board();
    QCOMPARE(frame.find(QStringLiteral("000001")), qsizetype(-1)); // no key column yet
    frame.set_key_column(QStringLiteral("代码"));
    QCOMPARE(frame.find(QStringLiteral("000001")), qsizetype(1));
    QCOMPARE(frame.find(QStringLiteral("999999")), qsizetype(-1));

    frame.append_row({text("688981")});
    frame.append_row({text("600000")}); // a repeated key finds its first row
    QCOMPARE(frame.find(QStringLiteral("688981")), qsizetype(3));
    QCOMPARE(frame.find(QStringLiteral("600000")), qsizetype(0));

    // Sorted, the codes are 000001, 300750, 600000, 600000, 688981, so lookups must give the new
    // positions 0 and 4.
    QVERIFY(frame.sort_by(QStringLiteral("代码")));
    QCOMPARE(frame.find(QStringLiteral("000001")), qsizetype(0));
    QCOMPARE(frame.find(QStringLiteral("688981")), qsizetype(4));

    // Writing into the key column has to retire the old key as well as add the new one.
    QVERIFY(frame.set(0, QStringLiteral("代码"), text("000002")));
    QCOMPARE(frame.find(QStringLiteral("000001")), qsizetype(-1));
    QCOMPARE(frame.find(QStringLiteral("000002")), qsizetype(0));

    frame.remove_rows(0, 1);
    QCOMPARE(frame.find(QStringLiteral("300750")), qsizetype(0));
    QCOMPARE(frame.find(QStringLiteral("688981")), qsizetype(3));
}

// Left rows keep their order, matched or not. A has no match and gets NaN, not null, in the
// right-hand columns; B matches twice and yields two rows in the order of the right frame. Null
// keys do not match each other, so 999 does not appear. The key column stays single, while 价,
// present on both sides, splits into 价_x and 价_y.
void TestDataFrame::merge_left()
{
    const DataFrame left({QStringLiteral("代码"), QStringLiteral("品种"), QStringLiteral("价")},
                         {{text("A"), text("甲"), 1},
                          {text("B"), text("乙"), 2},
                          {text("C"), text("丙"), 3},
                          {QVariant(), text("无"), 4}});
    const DataFrame right({QStringLiteral("价"), QStringLiteral("代码"), QStringLiteral("量")},
                          {{10, text("B"), 100}, {30, text("C"), 300}, {20, text("B"), 200}, {99, QVariant(), 999}});

    QCOMPARE(show(left.merge_left(right, QStringLiteral("代码"))),
             QStringList({"代码|品种|价_x|价_y|量",
                          "\"A\"|\"甲\"|1|nan|nan",
                          "\"B\"|\"乙\"|2|10|100",
                          "\"B\"|\"乙\"|2|20|200",
                          "\"C\"|\"丙\"|3|30|300",
                          "null|\"无\"|4|nan|nan"}));
}

// When the right frame has no key column the left one comes back as it was, without suffixes
// although both have 品种.
void TestDataFrame::merge_left_without_key()
{
    const DataFrame left = board();
    const DataFrame right({QStringLiteral("品种")}, {{text("x")}});
    QCOMPARE(show(left.merge_left(right, QStringLiteral("代码"))), show(left));
}

void TestDataFrame::update_overwrites_present_cells()
{
    DataFrame frame = board();
    // Columns in another order, one the board lacks, an unknown key, gaps that must not
    // overwrite, and a value equal to the current one that is no change.
    const DataFrame batch({QStringLiteral("成交量"), QStringLiteral("代码"), QStringLiteral("最新价"), QStringLiteral("涨跌")},
                          {
                              {QVariant(2500), text("000001"), QVariant(12), QVariant(0.5)},
                              {QVariant(), text("300750"), QVariant(181.0), QVariant(1.0)},
                              {QVariant(9), text("999999"), QVariant(1.0), QVariant(1.0)},
                              {QVariant(3100), text("300750"), QVariant(nan_value), QVariant()},
                              {QVariant(1), QVariant(), QVariant(1.0), QVariant()},
                          });
    // Reported positions are those of the board, not of the batch: volume is column 0 there and 3
    // here. For 000001 the price 12 equals 12.0, so only 1,3 is reported. The two rows for 300750
    // add up: the first sets the price to 181, the second the volume to 3100. The unknown 999999,
    // the null key and the column 涨跌 add nothing.
    const QList<DataFrame::CellChange> changes = frame.update(batch, QStringLiteral("代码"));

    QCOMPARE(show(changes), QStringList({"1,3", "2,2", "2,3"}));
    QCOMPARE(show(frame), QStringList({"代码|品种|最新价|成交量",
                                       "\"600000\"|\"浦发银行\"|10.5|1000",
                                       "\"000001\"|\"平安银行\"|12|2500",
                                       "\"300750\"|\"宁德时代\"|181|3100"}));
    QCOMPARE(frame.find(QStringLiteral("300750")), qsizetype(2)); // update chose the key column

    QVERIFY(frame.update(batch, QStringLiteral("代码")).isEmpty()); // the same batch again changes nothing
    QVERIFY(frame.update(batch, QStringLiteral("品种")).isEmpty()); // batch lacks that key
}

void TestDataFrame::update_number_keys()
{
    DataFrame frame({QStringLiteral("id"), QStringLiteral("v")}, {{QVariant(1), text("a")}, {QVariant(2), text("b")}});
    // The batch lists the ids in reverse, and the reported changes follow the batch: row 1 first,
    // then row 0.
    const DataFrame batch({QStringLiteral("id"), QStringLiteral("v")},
                          {{QVariant(2.0), text("B")}, {text("1"), text("A")}});
    // Keys match by their text: 2.0 finds 2, and the text "1" finds the number 1.
    QCOMPARE(show(frame.update(batch, QStringLiteral("id"))), QStringList({"1,1", "0,1"}));
    // The key cell is not overwritten: the id matched by the text "1" is still the number 1, shown
    // without quotes.
    QCOMPARE(show(frame), QStringList({"id|v", "1|\"A\"", "2|\"B\""}));
}

// A key on several rows (the index board keys by name, and names repeat): every one of
// them takes the batch's values, also a row appended after the index was built.
void TestDataFrame::update_reaches_every_row_of_a_key()
{
    DataFrame frame({QStringLiteral("品种"), QStringLiteral("最新")},
                    {{text("上证指数"), QVariant(1.0)}, {text("深证成指"), QVariant(2.0)}, {text("上证指数"), QVariant(3.0)}});
    // Makes a one-row batch. Each call below brings a new value, since a cell that already equals
    // it would not be reported.
    const auto batch = [](const char *name, double value) {
        return DataFrame({QStringLiteral("品种"), QStringLiteral("最新")}, {{text(name), QVariant(value)}});
    };
    QCOMPARE(show(frame.update(batch("上证指数", 5.0), QStringLiteral("品种"))), QStringList({"0,1", "2,1"}));
    QCOMPARE(show(frame), QStringList({"品种|最新", "\"上证指数\"|5", "\"深证成指\"|2", "\"上证指数\"|5"}));
    QCOMPARE(frame.find(QStringLiteral("上证指数")), qsizetype(0)); // find still gives the first

    // Both rows arrive after update() has built the index: row 3 must join rows 0 and 2, and row 4
    // must join row 1.
    frame.append_row({text("上证指数"), QVariant(4.0)});
    frame.append_row({text("深证成指"), QVariant(4.0)});
    QCOMPARE(show(frame.update(batch("上证指数", 6.0), QStringLiteral("品种"))), QStringList({"0,1", "2,1", "3,1"}));
    QCOMPARE(show(frame.update(batch("深证成指", 7.0), QStringLiteral("品种"))), QStringList({"1,1", "4,1"}));
    // After a sort the chain is rebuilt from the new order.
    QVERIFY(frame.sort_by(QStringLiteral("品种"), false));
    // Only the number of changes is compared, two and then three, which does not depend on which
    // name the sort puts first.
    QCOMPARE(show(frame.update(batch("深证成指", 8.0), QStringLiteral("品种"))).size(), 2);
    QCOMPARE(show(frame.update(batch("上证指数", 9.0), QStringLiteral("品种"))).size(), 3);
}

QTEST_GUILESS_MAIN(TestDataFrame)
#include "tst_data_frame.moc"
