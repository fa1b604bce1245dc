// The cards, the search field, the tool button and the check cells of a Fluent table.

#include <QLabel>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QVBoxLayout>

#include "fluent/card_widget.h"
#include "fluent/fluent_icon.h"
#include "fluent/line_edit.h"
#include "fluent/table_view.h"
#include "fluent/tool_button.h"
#include "settings/qconfig.h"
#include "settings/shared_scope.h"
#include "settings/theme.h"

using namespace fluent;

// Drives the widgets with simulated keys and clicks, then reads back signals, text, geometry and
// rendered pixels. For a slot with a partner ending in _data, Qt Test calls the partner first and
// then runs the slot once per row, which fetches its columns by name. The QConfig installed before
// the first test serves all of them, so a theme switched by one test would carry over to the next
// without the reset in cleanup().
class TstCardsAndSearch final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_shared.install(std::make_unique<fluent::QConfig>()); }
    // Runs after each test and each data row, also when a check failed, so a dark row cannot
    // colour the next one.
    void cleanup() { setTheme(Theme::Light); }

    void search_button_sends_the_stripped_text_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("blanks around") << "  a&b c  " << QStringList{"a&b c"};
        QTest::newRow("full-width blanks") << QStringLiteral("\u3000黄金\u3000") << QStringList{"黄金"};
        // An empty list stands for no signal at all, which differs from one signal carrying an
        // empty string.
        QTest::newRow("blank") << " \t " << QStringList();
        QTest::newRow("empty") << "" << QStringList();
    }
    void search_button_sends_the_stripped_text()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, sent);
        SearchLineEdit field;
        field.resize(240, 33);
        field.show();
        QSignalSpy spy(&field, &SearchLineEdit::searchSignal);
        field.setText(typed);
        QTest::keyClick(&field, Qt::Key_Return); // never a search
        QCOMPARE(spy.count(), 0);
        QTest::mouseClick(field.searchButton(), Qt::LeftButton);
        // Collecting the first argument of each emission checks number and text together: a single
        // empty search would give a list with one empty string, not the empty list the blank rows
        // expect.
        QStringList got;
        for (const QList<QVariant> &args : spy)
            got << args.at(0).toString();
        QCOMPARE(got, sent);
        // Only the sent text is stripped; the field keeps the blanks as typed.
        QCOMPARE(field.text(), typed);
    }

    void clear_button_shows_with_text_and_empties_the_field()
    {
        SearchLineEdit field;
        field.resize(240, 33);
        // isVisible() is false for a child of a hidden parent, so without show() the check after
        // setText would fail.
        field.show();
        QVERIFY(!field.clearButton()->isVisible());
        field.setText(QStringLiteral("浦发"));
        QVERIFY(field.clearButton()->isVisible());
        QSignalSpy spy(&field, &SearchLineEdit::searchSignal);
        QTest::mouseClick(field.clearButton(), Qt::LeftButton);
        QCOMPARE(field.text(), QString());
        QVERIFY(!field.clearButton()->isVisible());
        QCOMPARE(spy.count(), 0);
        // The buttons sit at the right end, inside the field, the search button last.
        QVERIFY(field.searchButton()->geometry().right() < field.width());
        // In the 240 px field the button's left edge must lie beyond x = 120.
        QVERIFY(field.searchButton()->x() > field.width() / 2);
    }

    void tool_button_takes_the_theme_variant_of_its_icon()
    {
        TransparentToolButton button(FluentIcon(FluentIcon::SEARCH));
        QCOMPARE(button.iconPath(), QStringLiteral(":/tamk/icons/Search_black.svg"));
        // The button already exists here, so its path has to follow the current theme rather than
        // the one at construction.
        setTheme(Theme::Dark);
        QCOMPARE(button.iconPath(), QStringLiteral(":/tamk/icons/Search_white.svg"));
        // A theme passed in wins over the current one: dark is still set, yet the black file is
        // expected.
        QCOMPARE(FluentIcon(FluentIcon::CLOSE).path(Theme::Light), QStringLiteral(":/tamk/icons/Close_black.svg"));
    }

    void header_card_stacks_header_separator_and_body()
    {
        HeaderCardWidget card;
        card.setTitle(QStringLiteral("我的自选"));
        QCOMPARE(card.headerLabel()->text(), QStringLiteral("我的自选"));
        QCOMPARE(card.headerView()->height(), 48);
        QCOMPARE(card.vBoxLayout()->count(), 3);
        QCOMPARE(card.vBoxLayout()->itemAt(0)->widget(), card.headerView());
        QCOMPARE(card.vBoxLayout()->itemAt(1)->widget(), static_cast<QWidget *>(card.separator()));
        QCOMPARE(card.vBoxLayout()->itemAt(2)->widget(), card.view());
        QCOMPARE(card.viewLayout()->contentsMargins(), QMargins(24, 24, 24, 24));
    }

    void check_cells_are_fluent_boxes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void check_cells_are_fluent_boxes()
    {
        QFETCH(bool, dark);
        setTheme(dark ? Theme::Dark : Theme::Light);
        // Declared before the view, so it is destroyed after it; setItem() hands each item to the
        // model, which deletes it.
        QStandardItemModel model(2, 2);
        for (int row = 0; row < 2; ++row) {
            auto *item = new QStandardItem;
            item->setCheckable(true);
            item->setCheckState(row == 0 ? Qt::Checked : Qt::Unchecked);
            model.setItem(row, 0, item);
            model.setItem(row, 1, new QStandardItem(QStringLiteral("600000")));
        }
        TableView view;
        view.setModel(&model);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage image = view.viewport()->grab().toImage();
        // Asks the view's own style where the box of a column 0 cell lies, so no position is
        // hard-coded. The result is in viewport coordinates, which suit both the grabbed image and
        // the mouse click.
        const auto box_center = [&](int row) {
            QStyleOptionViewItem option;
            option.initFrom(view.viewport());
            option.rect = view.visualRect(model.index(row, 0));
            option.features = QStyleOptionViewItem::HasCheckIndicator;
            return view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &view).center();
        };
        // Ticked: the theme colour around the mark; unticked: no theme colour at all.
        const QPoint ticked = box_center(0);
        // The sample lies 5 px left of and 5 px below the centre, still in the box but off its
        // middle, where the mark would hide the fill.
        QCOMPARE(image.pixelColor(ticked + QPoint(-5, 5)).rgb(), themeColor().rgb());
        const QPoint clear = box_center(1);
        QVERIFY(image.pixelColor(clear + QPoint(-5, 5)).rgb() != themeColor().rgb());
        // A click on the box toggles it.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, clear);
        // The toggle has to reach the model, not just the painting: row 1 started unticked.
        QCOMPARE(model.item(1, 0)->checkState(), Qt::Checked);
    }

private:
    SharedScope m_shared; // the settings the widgets follow
};

QTEST_MAIN(TstCardsAndSearch)
#include "tst_cards_and_search.moc"
