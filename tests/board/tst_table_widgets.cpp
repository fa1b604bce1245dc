// The card frame, the titled table, the cell delegates, and the Fluent pieces they sit on
// (style-sheet pairs, the flow layout's takeAllWidgets), in both themes.

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "board/base_frame.h"
#include "board/base_pandas_model.h"
#include "board/base_table.h"
#include "board/main_table_item_delegate.h"
#include "fluent/flow_layout.h"
#include "fluent/strong_body_label.h"
#include "fluent/style_sheet.h"
#include "fluent/table_view.h"
#include "settings/qconfig.h"
#include "settings/shared_scope.h"
#include "settings/theme.h"

namespace {

// Pixels of exactly `color` inside `rect` of the image.
int count_color(const QImage &image, const QRect &rect, const QColor &color)
{
    // Both loop bounds are inclusive, since QRect::right() is left + width - 1. rgb() leaves alpha
    // out, and the match is exact, so blended pixels at the edges of letters are not counted.
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb())
                ++n;
    return n;
}

} // namespace

// The slots check what is painted, where clicks lead and which widget sits where. They share the
// installed settings and the theme; widgets, frames and models are local to each slot.
class TstTableWidgets final : public QObject
{
    Q_OBJECT

private slots:
    // The settings must be in place before the first widget is built, so they are installed once
    // ahead of all slots.
    void initTestCase() { m_shared.install(std::make_unique<fluent::QConfig>()); }
    // Restores the light theme after each row, which the slots that never set a theme at their
    // start rely on.
    void cleanup() { fluent::setTheme(fluent::Theme::Light); }

    void frame_paints_a_rounded_card_per_theme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("edge"); // the faint black outline over the fill, top edge
        // The dark fill is opaque, so the outline darkens it and alpha stays 255. The light fill
        // is translucent: black on top takes 255 down to 240 and lifts alpha from 170 to 173.
        QTest::newRow("dark") << true << QColor(35, 38, 42, 255) << QColor(32, 35, 39, 255);
        QTest::newRow("light") << false << QColor(255, 255, 255, 170) << QColor(240, 240, 240, 173);
    }

    void frame_paints_a_rounded_card_per_theme()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, fill);
        QFETCH(QColor, edge);
        // Set before the frame is built, so the card is painted in the wanted theme from the
        // start.
        fluent::setTheme(dark ? fluent::Theme::Dark : fluent::Theme::Light);
        BaseFrame frame;
        frame.resize(200, 100);
        // A format with an alpha channel, cleared to transparent, so a pixel the frame leaves
        // alone can be recognised by alpha 0.
        QImage image(200, 100, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // DrawWindowBackground is left out of the flags on purpose: with it, render would also
        // fill the window background and the corners would no longer stay transparent.
        frame.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(image.pixelColor(100, 50), fill);
        // The corners lie outside the rounded rectangle: nothing painted there.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        // Two pixels in from the corner is still outside the curve, which rules out a square card
        // or a very small radius.
        QCOMPARE(image.pixelColor(2, 2).alpha(), 0);
        QCOMPARE(image.pixelColor(199, 99).alpha(), 0);
        // The outline: black, faint, on the top edge.
        QCOMPARE(image.pixelColor(100, 1), edge);
    }

    void title_table_puts_its_strip_above_the_table()
    {
        TitleTable table(QStringLiteral("报价"));
        QCOMPARE(table.head_label()->text(), QStringLiteral("报价"));
        QCOMPARE(table.head_widget()->height(), 35);
        QLayout *outer = table.layout();
        QCOMPARE(outer->count(), 2);
        QCOMPARE(outer->itemAt(0)->widget(), table.head_widget());
        // The second item is not the view itself but a widget whose own layout holds the view,
        // hence the extra step.
        QLayout *view_box = outer->itemAt(1)->widget()->layout();
        QCOMPARE(view_box->count(), 1);
        QCOMPARE(view_box->itemAt(0)->widget(), table.tableView());
        QVERIFY(table.tableView()->horizontalHeader()->isHidden());
        QVERIFY(table.tableView()->verticalHeader()->isHidden());
        QCOMPARE(table.tableView()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!table.tableView()->wordWrap());
    }

    void base_table_selects_one_cell_and_ignores_right_clicks()
    {
        TitleTable table(QStringLiteral("交易明细"));
        DataFrame frame(QStringList{"a", "b"}, {{"1", "2"}, {"3", "4"}});
        BasePandasModel model(&frame);
        table.tableView()->setModel(&model);
        // Asked only after setModel, because the header has no section 1 until a model with two
        // columns is attached.
        QCOMPARE(table.tableView()->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
        table.resize(300, 200);
        table.show();
        // The clicks below are aimed with visualRect, so the window must be shown and laid out
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // An item view receives its mouse events through the viewport, and visualRect is in
        // viewport coordinates, so clicks go there and not to the view.
        QWidget *viewport = table.tableView()->viewport();
        const auto centre = [&](int r, int c) {
            return table.tableView()->visualRect(model.index(r, c)).center();
        };
        QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(0, 0));
        QCOMPARE(table.tableView()->selectionModel()->selectedIndexes(), QModelIndexList{model.index(0, 0)});
        QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(1, 1));
        // The second click replaces the first cell; an extended selection would list both.
        QCOMPARE(table.tableView()->selectionModel()->selectedIndexes(), QModelIndexList{model.index(1, 1)});
        QTest::mouseClick(viewport, Qt::RightButton, {}, centre(0, 0));
        // The right click was on (0, 0), but the selection is still (1, 1), the cell of the last
        // left click.
        QCOMPARE(table.tableView()->selectionModel()->selectedIndexes(), QModelIndexList{model.index(1, 1)});
#ifdef VORN_BOARD_SCREENSHOT_DIR
        // Pictures of the titled table in both themes, for looking at.
        for (const fluent::Theme theme : {fluent::Theme::Light, fluent::Theme::Dark}) {
            fluent::setTheme(theme);
            QWidget back;
            // Without this the widget would not paint its palette's Window colour.
            back.setAutoFillBackground(true);
            QPalette pal = back.palette();
            pal.setColor(QPalette::Window, theme == fluent::Theme::Dark ? QColor(39, 39, 39) : QColor(249, 249, 249));
            back.setPalette(pal);
            table.setParent(&back);
            back.resize(table.size());
            back.show();
            QVERIFY(QTest::qWaitForWindowExposed(&back));
            back.grab().save(QStringLiteral(VORN_BOARD_SCREENSHOT_DIR "/title_table_%1.png")
                                 .arg(theme == fluent::Theme::Dark ? "dark" : "light"));
            // The table is a local object. It has to leave the parent before `back` goes out of
            // scope, since a QWidget deletes its children and would delete an object on the stack.
            table.setParent(nullptr);
        }
#endif
    }

    void board_text_keeps_its_colour_while_selected_data()
    {
        // The neutral colours repeat the model's light and dark text colours, for comparison with
        // painted pixels.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("neutral");
        QTest::newRow("light") << false << QColor(43, 87, 154);
        QTest::newRow("dark") << true << QColor(220, 220, 10);
    }

    void board_text_keeps_its_colour_while_selected()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, neutral);
        fluent::setTheme(dark ? fluent::Theme::Dark : fluent::Theme::Light);
        // Both rows show "8888" in column 4, so the glyphs are the same and the rows differ just
        // by the change in column 3: "1.5" rises, the empty text gives no brush.
        DataFrame frame(QStringList{"自选", "代码", "品种", "涨跌", "涨幅"},
                        {{false, "600000", "a", "1.5", "8888"}, {false, "600001", "b", "", "8888"}});
        MainTableModel model(&frame);
        // Needed for the red below: until update_data the model hands out no colours.
        model.update_data(&frame);
        fluent::TableView view;
        // The view does not take ownership of a delegate, so the view is also passed as its
        // parent.
        view.setItemDelegate(new MainTableItemDelegate(&view));
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setModel(&model);
        view.resize(600, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.selectAll();
        // Lets pending paint and selection events run before the picture is taken.
        QApplication::processEvents();
        const QImage image = view.viewport()->grab().toImage();
        const auto cell = [&](int r, int c) { return view.visualRect(model.index(r, c)); };
        // Row 0 rises: red; row 1 has no change: the theme's neutral colour; both selected.
        QVERIFY(count_color(image, cell(0, 4), QColor(217, 76, 88)) > 0);
        // A red row must not contain neutral pixels either, which would mean that the selection
        // had painted over the model's colour.
        QCOMPARE(count_color(image, cell(0, 4), neutral), 0);
        QVERIFY(count_color(image, cell(1, 4), neutral) > 0);
        // The model gives row 1 no brush, as its change is empty, so the neutral colour here does
        // not come from ForegroundRole.
        QVERIFY(count_color(image, cell(1, 1), neutral) > 0);
    }

    void delegates_pick_their_fonts()
    {
        // A model font wins; otherwise 18 px on the board, 16 px in the lists.
        struct FontModel final : BasePandasModel
        {
            using BasePandasModel::BasePandasModel;
            QFont font;
            QVariant data(const QModelIndex &index, int role) const override
            {
                // Just row 1 carries a font, so row 0 shows the delegate's own choice and row 1
                // the model's.
                if (role == Qt::FontRole && index.row() == 1)
                    return font;
                return BasePandasModel::data(index, role);
            }
        };
        DataFrame frame(QStringList{"a"}, {{"x"}, {"y"}});
        FontModel model(&frame);
        // Larger than both 18 and 16, so taking the model's font shows as a taller row with either
        // delegate.
        model.font.setPixelSize(31);
        fluent::TableView view;
        view.setModel(&model);
        const auto font_of = [&](QAbstractItemDelegate *delegate, int row) {
            view.setItemDelegate(delegate);
            // sizeHint goes through initStyleOption; the text height follows the font.
            return delegate->sizeHint(QStyleOptionViewItem(), model.index(row, 0)).height();
        };
        // Both delegates are children of the view. Replacing one with setItemDelegate does not
        // delete it, so they can be swapped back and forth below.
        auto *board = new MainTableItemDelegate(&view);
        auto *list = new BaseTableItemDelegate(&view);
        const int board_h = font_of(board, 0);
        const int list_h = font_of(list, 0);
        QVERIFY2(board_h > list_h, qPrintable(QString("%1 %2").arg(board_h).arg(list_h)));
        QVERIFY(font_of(board, 1) > board_h);
        // With the model's font in use the two delegates must agree, since their own sizes no
        // longer matter.
        QCOMPARE(font_of(list, 1), font_of(board, 1));
    }

    void custom_style_sheet_follows_the_theme()
    {
        QWidget widget;
        fluent::setThemedStyleSheet(&widget, "A{}", "B{}");
        fluent::setCustomStyleSheet(&widget, "QWidget { color: red; }", "QWidget { color: blue; }");
        // The custom part is appended to the themed part and does not replace it; in each pair the
        // light text comes first.
        QCOMPARE(widget.styleSheet(), QString("A{}QWidget { color: red; }"));
        fluent::setTheme(fluent::Theme::Dark);
        QCOMPARE(widget.styleSheet(), QString("B{}QWidget { color: blue; }"));
        fluent::setTheme(fluent::Theme::Light);
        // Going back gives exactly the first text again, so a theme change rebuilds the sheet and
        // does not add to the old one.
        QCOMPARE(widget.styleSheet(), QString("A{}QWidget { color: red; }"));
    }

    void strong_body_label_follows_the_theme()
    {
        fluent::StrongBodyLabel label(QStringLiteral("报价"));
        QCOMPARE(label.font().pixelSize(), 14);
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::black));
        // The label is not touched after this; it has to pick up the new colour from the theme
        // change alone.
        fluent::setTheme(fluent::Theme::Dark);
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::white));
    }

    void take_all_widgets_deletes_later()
    {
        QWidget holder;
        auto *flow = new fluent::FlowLayout(&holder);
        // A QPointer turns null when its object is destroyed, which makes the moment of deletion
        // visible to the checks below.
        QPointer<QPushButton> a = new QPushButton("a", &holder);
        QPointer<QPushButton> b = new QPushButton("b", &holder);
        flow->addWidget(a);
        flow->addWidget(b);
        flow->takeAllWidgets();
        // The layout is empty at once, while the buttons themselves are deleted later.
        QCOMPARE(flow->count(), 0);
        // Still alive until the event loop runs: a click handler may be on its stack.
        QVERIFY(a && b);
        // QTRY_VERIFY runs the event loop while it waits, and that is what lets the postponed
        // deletions happen.
        QTRY_VERIFY(!a && !b);
    }

private:
    // Lives as long as the test object, so it outlasts the widgets local to each slot.
    SharedScope m_shared; // the settings the widgets follow
};

QTEST_MAIN(TstTableWidgets)
#include "tst_table_widgets.moc"
