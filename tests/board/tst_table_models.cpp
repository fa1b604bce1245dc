// The table models over a shared frame: text form of cells, header texts, the check
// column, and the board's rise and fall colours.

#include <cmath>
#include <limits>

#include <QBrush>
#include <QSignalSpy>
#include <QTest>

#include "board/base_pandas_model.h"
#include "settings/qconfig.h"
#include "settings/shared_scope.h"
#include "settings/theme.h"

namespace {

// The expected colours are written out here instead of being read from the model, so a changed
// shade in the model fails the colour tests.
const QColor kRed(217, 76, 88);
const QColor kGreen(8, 166, 140);
const QColor kLightText(43, 87, 154);
const QColor kDarkText(220, 220, 10);

// Twelve headings, matching the twelve cells of board_with_change. Position 0 is the check column,
// and position 3 is the change that decides the colours of its row.
QStringList price_headings()
{
    return {"自选", "代码", "品种", "涨跌", "涨幅", "当前价", "买价", "卖价", "最高价", "最低价", "昨收", "报价时间"};
}

// One board row with `change` at position 3 and -2.5 at position 7.
DataFrame board_with_change(const QVariant &change)
{
    // The negative cell at position 7 is a decoy: with a rising change it would turn green if the
    // model judged each cell by its own sign.
    QVariantList row{false, "600000", "浦发银行", change, "", "", "", -2.5, "", "", "", "10:00:00"};
    return DataFrame(price_headings(), {row});
}

// Returns an invalid QVariant when the model offers no brush. Without that check a missing brush
// would convert to a default QBrush, whose colour is black, and "no colour" could not be told from
// a real one.
QVariant brush_color(const QAbstractItemModel &model, int row, int column)
{
    const QVariant v = model.data(model.index(row, column), Qt::ForegroundRole);
    return v.isValid() ? QVariant(v.value<QBrush>().color()) : QVariant();
}

} // namespace

// Each slot builds its own frame and model, so the state carried between slots is the shared
// settings and the theme. A slot named x takes its rows from x_data, and QFETCH finds the columns
// by the names given there.
class TstTableModels final : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first slot, so the settings are installed before any slot sets the
    // theme or builds a model.
    void initTestCase() { m_shared.install(std::make_unique<fluent::QConfig>()); }
    // Runs after each data row too, so a dark row cannot colour the next one.
    void cleanup() { fluent::setTheme(fluent::Theme::Light); }

    void cell_text_data()
    {
        QTest::addColumn<QVariant>("cell");
        QTest::addColumn<QString>("text");
        QTest::newRow("two") << QVariant(2.0) << "2.0";
        QTest::newRow("fraction") << QVariant(0.35) << "0.35";
        // Together with the next row this fixes the lower switch of notation: 0.0001 is still
        // written out, 1e-05 takes an exponent of at least two digits.
        QTest::newRow("small") << QVariant(1e-05) << "1e-05";
        QTest::newRow("fixed from 1e-4") << QVariant(0.0001) << "0.0001";
        QTest::newRow("big") << QVariant(1e16) << "1e+16";
        // The last double below 1e16, since doubles are 2 apart in this range. It must stay in
        // fixed form with ".0", while 1e16 itself switches to an exponent.
        QTest::newRow("below 1e16") << QVariant(9999999999999998.0) << "9999999999999998.0";
        QTest::newRow("negative") << QVariant(-12.5) << "-12.5";
        // The sum is not exactly 0.3, so the shortest text that reads back as the same double
        // needs 17 digits. A fixed lower precision would print 0.3 and fail.
        QTest::newRow("shortest") << QVariant(0.1 + 0.2) << "0.30000000000000004";
        QTest::newRow("nan") << QVariant(std::nan("")) << "nan";
        QTest::newRow("inf") << QVariant(std::numeric_limits<double>::infinity()) << "inf";
        QTest::newRow("-inf") << QVariant(-std::numeric_limits<double>::infinity()) << "-inf";
        QTest::newRow("integer") << QVariant(qlonglong(5)) << "5";
        QTest::newRow("int") << QVariant(-7) << "-7";
        QTest::newRow("text") << QVariant("沪深 300") << "沪深 300";
        // Text that looks like a number is passed through, without the ".0" that a double of 2
        // receives.
        QTest::newRow("text number") << QVariant("2") << "2";
        QTest::newRow("true") << QVariant(true) << "True";
        QTest::newRow("false") << QVariant(false) << "False";
        QTest::newRow("null") << QVariant() << "None";
    }

    void cell_text()
    {
        QFETCH(QVariant, cell);
        QFETCH(QString, text);
        // The leading :: is needed because this slot has the same name as the free function and
        // hides it inside the class.
        QCOMPARE(::cell_text(cell), text);
    }

    void counts_headers_and_text_over_the_owners_frame()
    {
        DataFrame frame(QStringList{"a", "b", "c", "d", "e", "f"});
        // The model works on the caller's frame through a pointer, so the frame is declared first
        // and is destroyed after the model.
        BasePandasModel model(&frame);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 6);
        QCOMPARE(model.headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), QString("f"));
        QVERIFY(!model.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
        QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

        // The owner's writes show without a copy; update_data resets the view.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // One cell of each kind. The frame has no link back to the model, so the reset counted
        // below comes from update_data.
        frame.append_row({qlonglong(1), 2.0, "x", QVariant(), true, std::nan("")});
        model.update_data(&frame);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0, 1)).toString(), QString("2.0"));
        // This write has no update_data after it, yet the next read returns "y": the model looks
        // into the frame on each call and keeps no texts of its own.
        frame.set(0, 2, "y");
        QCOMPARE(model.data(model.index(0, 2)).toString(), QString("y"));
        QCOMPARE(model.data(model.index(0, 3)).toString(), QString("None"));
        QVERIFY(!model.data(model.index(0, 1), Qt::ForegroundRole).isValid());
        QVERIFY(!model.data(QModelIndex()).isValid());
    }

    void check_column()
    {
        // Column 0 holds a different kind of value in each row, to pin which of them count as
        // ticked.
        DataFrame frame(QStringList{"自选", "代码"},
                        {{true, "a"}, {false, "b"}, {QVariant(), "c"}, {qlonglong(1), "d"}, {"", "e"}});
        ButtonTableModel model(&frame);
        // The check column has no display text; otherwise the word for the boolean would appear
        // beside the box.
        QVERIFY(!model.data(model.index(0, 0)).isValid());
        QCOMPARE(model.data(model.index(0, 1)).toString(), QString("a"));
        // By row: true and the integer 1 are checked; false, null and the empty string are
        // unchecked.
        const Qt::CheckState states[] = {Qt::Checked, Qt::Unchecked, Qt::Unchecked, Qt::Checked, Qt::Unchecked};
        for (int r = 0; r < 5; ++r)
            QCOMPARE(model.data(model.index(r, 0), Qt::CheckStateRole).toInt(), int(states[r]));
        QVERIFY(!model.data(model.index(0, 1), Qt::CheckStateRole).isValid());

        // Compared as a whole, so an added flag such as ItemIsEditable fails here.
        QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const Qt::ItemFlags text_flags = model.flags(model.index(0, 1));
        QVERIFY(text_flags.testFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        QVERIFY(!text_flags.testAnyFlags(Qt::ItemIsEditable | Qt::ItemIsUserCheckable));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Refusals: another role, another column.
        QVERIFY(!model.setData(model.index(1, 0), Qt::Checked, Qt::EditRole));
        QVERIFY(!model.setData(model.index(1, 1), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(frame.at(1, 0), QVariant(false));
        QCOMPARE(frame.at(1, 1), QVariant("b"));

        // A tick lands in the owner's frame with one signal for that cell.
        QVERIFY(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(changed.count(), 1);
        // The arguments of dataChanged are the top-left and bottom-right index; both being the
        // ticked cell means that nothing else is announced.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), model.index(1, 0));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), model.index(1, 0));
        QCOMPARE(frame.at(1, 0), QVariant(true));
        // A partial check stores false.
        QVERIFY(model.setData(model.index(0, 0), Qt::PartiallyChecked, Qt::CheckStateRole));
        // Qt::PartiallyChecked is 1 and Qt::Checked is 2, so a plain non-zero test would store
        // true here. The cell must be compared with Checked.
        QCOMPARE(frame.at(0, 0), QVariant(false));
    }

    void colours_data()
    {
        QTest::addColumn<QVariant>("change");
        QTest::addColumn<bool>("dark");
        // A QVariant and not a QColor, so that an invalid value can stand for "no brush at all".
        QTest::addColumn<QVariant>("color");
        QTest::newRow("rise text") << QVariant("1.5") << false << QVariant(kRed);
        QTest::newRow("rise number") << QVariant(1.5) << false << QVariant(kRed);
        QTest::newRow("fall") << QVariant("-0.5") << false << QVariant(kGreen);
        QTest::newRow("zero light") << QVariant("0") << false << QVariant(kLightText);
        QTest::newRow("zero dark") << QVariant("0") << true << QVariant(kDarkText);
        QTest::newRow("0.00") << QVariant("0.00") << false << QVariant(kLightText);
        // Negative zero must count as zero, not as a fall, even though its text begins with a
        // minus sign.
        QTest::newRow("-0") << QVariant("-0") << true << QVariant(kDarkText);
        // Not-a-number is neither above nor below zero and takes the neutral colour, whereas text
        // that does not parse, such as "__" or "1.2%", gets no brush.
        QTest::newRow("nan") << QVariant("nan") << false << QVariant(kLightText);
        QTest::newRow("missing number") << QVariant(std::nan("")) << false << QVariant(kLightText);
        QTest::newRow("empty") << QVariant("") << false << QVariant();
        QTest::newRow("gap") << QVariant("__") << false << QVariant();
        QTest::newRow("per cent") << QVariant("1.2%") << false << QVariant();
        QTest::newRow("null") << QVariant() << false << QVariant();
    }

    void colours()
    {
        QFETCH(QVariant, change);
        QFETCH(bool, dark);
        QFETCH(QVariant, color);
        // The theme has to be set before the model is built, because the model keeps the text
        // colour it found at that time.
        fluent::setTheme(dark ? fluent::Theme::Dark : fluent::Theme::Light);
        DataFrame frame = board_with_change(change);
        MainTableModel model(&frame);
        // No colour before the first update_data, whatever the frame holds.
        for (int c = 0; c < 12; ++c)
            QVERIFY(!brush_color(model, 0, c).isValid());
        // Ends the uncoloured state; the same cells that gave no brush above are coloured from
        // here on.
        model.update_data(&frame);
        QCOMPARE(brush_color(model, 0, 3), color);
        // Position 7 follows position 3, not its own -2.5.
        QCOMPARE(brush_color(model, 0, 7), color);
        // Position 10 is still coloured and position 11, the quote time, is not, which marks the
        // right edge of the coloured columns on this board.
        QCOMPARE(brush_color(model, 0, 10), color);
        for (int c : {0, 1, 2, 11})
            QVERIFY(!brush_color(model, 0, c).isValid());
        QVERIFY(!model.data(model.index(0, 0)).isValid());
        QCOMPARE(model.data(model.index(0, 3), Qt::CheckStateRole), QVariant());
    }

    void index_model_colours_through_16()
    {
        QStringList headings;
        QVariantList row;
        for (int c = 0; c < 18; ++c) {
            headings << QString("h%1").arg(c);
            // Only position 3 holds a number. Column 16 contains "x", so its green can come from
            // nowhere but the -1.25.
            row << (c == 3 ? QVariant("-1.25") : QVariant("x"));
        }
        DataFrame frame(headings, {row});
        IndexTableModel model(&frame);
        model.update_data(&frame);
        QCOMPARE(brush_color(model, 0, 16), QVariant(kGreen));
        QVERIFY(!brush_color(model, 0, 17).isValid());
    }

    void theme_is_read_once()
    {
        DataFrame frame = board_with_change("0");
        MainTableModel model(&frame);
        model.update_data(&frame);
        // The switch comes after construction, so the model keeps its light colour. A board that
        // should follow a theme change needs a new model.
        fluent::setTheme(fluent::Theme::Dark);
        QCOMPARE(model.textColor(), kLightText);
        QCOMPARE(brush_color(model, 0, 3), QVariant(kLightText));
    }

    void notify_cells_announces_changed_rows_but_never_the_check_column()
    {
        DataFrame frame = board_with_change("1");
        // A second row, so that the announced rectangles can span rows 0 and 1.
        frame.append_row({false, "600001", "b", "", "", "", "", "", "", "", "", ""});
        MainTableModel model(&frame);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The first one ends the uncoloured state for every cell.
        model.notify_cells({{0, 5}});
        QVERIFY(!model.is_initializing());
        QCOMPARE(changed.count(), 1);
        // Although just (0, 5) was passed, the signal runs from (0, 1) to (1, 11): leaving the
        // uncoloured state changes the look of both rows, apart from the check column.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), model.index(0, 1));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), model.index(1, 11));
        changed.clear();
        // One rectangle around the changes, widened to the coloured columns when the
        // colour cell changed, never reaching column 0.
        model.notify_cells({{0, 3}, {0, 11}, {1, 0}, {1, 6}});
        QCOMPARE(changed.count(), 1);
        // Traced: (0, 3) is the colour cell and widens the columns to 3 through 10, (0, 11)
        // stretches them to 11, (1, 0) is dropped, and (1, 6) brings in row 1.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), model.index(0, 3));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), model.index(1, 11));
        changed.clear();
        // No colour cell is among these, so the rectangle stays tight: row 1, columns 6 to 7.
        model.notify_cells({{1, 6}, {1, 7}});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), model.index(1, 6));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), model.index(1, 7));
        changed.clear();
        // With nothing but the check column left there is no rectangle, and no signal may be sent.
        model.notify_cells({{1, 0}});
        QCOMPARE(changed.count(), 0);
    }

private:
    SharedScope m_shared; // the settings the widgets follow
};

// Supplies main() with an application object. The moc include after it is needed because a
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstTableModels)
#include "tst_table_models.moc"
