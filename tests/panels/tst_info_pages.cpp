// The info panel's tab bar and pages with real clicks: the check moves with the page and
// never leaves the bar empty, the pages never scroll, and each case page keeps the case
// opened on it across page switches.

#include <QApplication>
#include <QButtonGroup>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "board/base_pandas_model.h"
#include "fluent/check_box.h"
#include "fluent/label.h"
#include "fluent/strong_body_label.h"
#include "fluent/push_buttons.h"
#include "fluent/table_view.h"
#include "info_fixture.h"
#include "panels/button_widget.h"
#include "panels/info_interface.h"
#include "panels/page_me.h"
#include "panels/page_study.h"
#include "panels/page_symbol.h"
#include "panels/page_teach.h"
#include "panels/real_table.h"
#include "panels/symbol_table.h"
#include "teaching/study_widget.h"
#include "teaching/symbol_detail.h"
#include "teaching/teach_widget.h"

using namespace infotest;
using testsupport::AdminPeer;
using testsupport::PeerReply;

namespace {

// Only the four parameters differ between records. Every other field is the same in each, so a
// test that tells two cases apart has to look at the symbol, the name or the picture.
QJsonObject case_row(int id, const QString &symbol, const QString &name, const QString &image)
{
    return {{"id", id},
            {"symbol", symbol},
            {"prion", "D1"},
            {"name", name},
            {"market", "stock"},
            {"method", "箱体测量法"},
            {"imageUrl", image},
            {"content", "回踩"},
            {"pointATime", "2024-05-06 00:00:00"},
            {"pointAValue", 10.2},
            {"pointBTime", "2024-05-08 00:00:00"},
            {"pointBValue", 11.0},
            {"startTime", "2024-05-01 00:00"},
            {"endTime", "2024-06-01 00:00"},
            {"score", ""},
            {"username", "甲"},
            {"userRole", "普通角色"}};
}

// One solid colour fills the picture, so a single pixel is enough to tell whose picture a page
// shows.
QByteArray png(const QColor &color)
{
    return testsupport::png_of(320, 200, color);
}

// visualRect gives viewport coordinates, which is why both events go to the viewport and not to
// the view. The row must exist and be in sight. The single click comes first, as it does when a
// user double-clicks.
void double_click(QAbstractItemView *view, int row)
{
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// Returns a list and not one button, so an empty bar and a bar with two checked buttons both fail
// a comparison with a one-button list.
QList<QAbstractButton *> checked(const ButtonWidget *bar)
{
    QList<QAbstractButton *> out;
    for (QAbstractButton *b : bar->button_group()->buttons())
        if (b->isChecked())
            out << b;
    return out;
}

} // namespace

// All tests share one panel, and Qt Test runs the slots in declaration order, so state carries
// over. The starting-page test must come before any tab click, and the case test must be the first
// to open a case because it begins by finding both pages empty.
class TstInfoPages final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_t = std::make_unique<InfoEnv>();
        // The image path in each record must equal a path registered below. Case 1 leads to
        // /profile/a.png, which is red, and case 2 to /profile/b.png, which is blue.
        m_t->admin.set_reply(QStringLiteral("system/teachernews/list"),
                             PeerReply::json(AdminPeer::list_reply({case_row(1, "600000", "浦发银行", "/profile/a.png")})));
        m_t->admin.set_reply(QStringLiteral("system/studentnews/list"),
                             PeerReply::json(AdminPeer::list_reply({case_row(2, "000001", "平安银行", "/profile/b.png")})));
        m_t->admin.set_reply(QStringLiteral("/profile/a.png"), PeerReply::bytes(png(Qt::red), 200, "image/png"));
        m_t->admin.set_reply(QStringLiteral("/profile/b.png"), PeerReply::bytes(png(Qt::blue), 200, "image/png"));
        m_t->make_selects();
        m_view = std::make_unique<QWidget>();
        m_view->resize(420, 900);
        // The host widget owns the panel as its parent. It has no layout, so the panel is given
        // the host's size by hand.
        m_panel = new InfoInterface(m_view.get());
        m_panel->resize(m_view->size());
        m_view->show();
        // Mouse clicks and geometry checks need a window that is really on screen. A failure here
        // keeps the test functions from running.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void cleanupTestCase()
    {
        // The widgets go first, while the environment they were built on still exists. m_panel is
        // deleted along with its parent and must not be used after this.
        m_view.reset();
        m_t.reset();
    }

    void tab_bar_starts_on_the_quote_page()
    {
        ButtonWidget *bar = m_panel->bottom_widget();
        QCOMPARE(bar->parentWidget(), m_panel);
        QCOMPARE(bar->height(), 50);
        // An exclusive group unchecks the old button when another is clicked and keeps a checked
        // button checked when it is clicked again. The rows that click one tab twice depend on
        // this.
        QVERIFY(bar->button_group()->exclusive());
        const QList<fluent::TransparentTogglePushButton *> buttons{bar->button_1(), bar->button_2(), bar->button_3(),
                                                                   bar->button_4()};
        QStringList labels;
        for (auto *b : buttons) {
            labels << b->text();
            QCOMPARE(b->height(), 25);
            QVERIFY(b->minimumWidth() >= 50);
        }
        // The extra parentheses stop the macro from taking the commas inside the braces as
        // argument separators.
        QCOMPARE(labels, (QStringList{"明细", "教学", "案例库", "我的"}));
        // Left to right in order, with no stretch after them.
        QVERIFY(bar->button_1()->x() < bar->button_2()->x() && bar->button_3()->x() < bar->button_4()->x());
        // The first button is checked and the first page is current before any click, so bar and
        // stack agree from the start.
        QCOMPARE(checked(bar), QList<QAbstractButton *>{bar->button_1()});
        QCOMPARE(m_panel->stackedWidget()->currentWidget(), m_panel->page_symbol());
        // The pages are in stack order and hold what the panel relies on.
        QCOMPARE(m_panel->stackedWidget()->indexOf(m_panel->page_study()), 1);
        QCOMPARE(m_panel->stackedWidget()->indexOf(m_panel->page_teach()), 2);
        QCOMPARE(m_panel->stackedWidget()->indexOf(m_panel->page_me()), 3);
        QCOMPARE(m_panel->page_symbol()->symbol_widget()->head_label()->text(), QStringLiteral("报价"));
        QCOMPARE(m_panel->page_symbol()->real_widget()->head_label()->text(), QStringLiteral("交易明细"));
        // Each inner widget must point back to the very page that holds it, not just to a page of
        // the same kind.
        QCOMPARE(m_panel->page_study()->study_widget()->page_study(), m_panel->page_study());
        QCOMPARE(m_panel->page_teach()->teach_widget()->page(), m_panel->page_teach());
        QCOMPARE(m_panel->page_me()->me_widget()->page(), m_panel->page_me());
    }

    void check_moves_with_the_page_data()
    {
        // Clicks count buttons from 1, while page is a stack index from 0. Clicks {3, 4} therefore
        // end on page 3.
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<int>("page");
        QTest::newRow("案例库 then 我的") << QList<int>{3, 4} << 3;
        QTest::newRow("教学") << QList<int>{2} << 1;
        // The second click lands on a button that is already checked: it must stay checked and the
        // page must stay at 0.
        QTest::newRow("明细 clicked while checked") << QList<int>{1, 1} << 0;
        QTest::newRow("我的 twice") << QList<int>{4, 4} << 3;
        QTest::newRow("back to 明细") << QList<int>{2, 3, 1} << 0;
    }

    // The panel is not reset between data rows, so a row starts on the page the last one ended on.
    // That does no harm, since the outcome of a click does not depend on the page before it.
    void check_moves_with_the_page()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(int, page);
        ButtonWidget *bar = m_panel->bottom_widget();
        const QList<fluent::TransparentTogglePushButton *> buttons{bar->button_1(), bar->button_2(), bar->button_3(),
                                                                   bar->button_4()};
        for (int n : clicks) {
            QTest::mouseClick(buttons.at(n - 1), Qt::LeftButton);
            // Page and check are compared after every click, not just at the end. For {2, 3, 1}
            // the index goes 1, 2, 0 and the checked button follows it.
            QCOMPARE(m_panel->stackedWidget()->currentIndex(), n - 1);
            QCOMPARE(checked(bar), QList<QAbstractButton *>{buttons.at(n - 1)});
        }
        QCOMPARE(m_panel->stackedWidget()->currentIndex(), page);
    }

    void pages_never_scroll()
    {
        const QList<fluent::ScrollArea *> pages{m_panel->page_symbol(), m_panel->page_study(), m_panel->page_teach(),
                                                m_panel->page_me()};
        for (fluent::ScrollArea *page : pages) {
            // The scroll area has no content widget. Its layout is set on the area itself, so
            // there is no content whose height could give the scroll bar a range.
            QVERIFY(page->widget() == nullptr);
            QVERIFY(qobject_cast<QVBoxLayout *>(page->layout()) != nullptr);
            QCOMPARE(page->verticalScrollBar()->maximum(), 0);
            // Children sit on the area itself, laid out over it.
            QCOMPARE(page->layout()->itemAt(0)->widget()->parentWidget(), page);
        }
        // Children far taller than the page still give no scroll range.
        m_panel->show_page_symbol();
        // 3000 pixels is far more than the 900 of the host window, so a page that scrolled its
        // children would get a range here.
        m_panel->page_symbol()->real_widget()->setMinimumHeight(3000);
        // A new minimum height takes effect through posted layout events. Without this wait the
        // maximum would be read before the layout had run.
        QTest::qWait(50);
        QCOMPARE(m_panel->page_symbol()->verticalScrollBar()->maximum(), 0);
        QTest::mouseClick(m_panel->bottom_widget()->button_1(), Qt::LeftButton);
        // Wheel angles count 120 for one notch, so -480 is four notches downwards. The position is
        // given in both local and global coordinates.
        QWheelEvent wheel(QPointF(50, 50), m_panel->page_symbol()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -480),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // A scroll area gets its wheel events through its viewport, so the event is sent there.
        QApplication::sendEvent(m_panel->page_symbol()->viewport(), &wheel);
        // An animated scroll would move the bar only after sendEvent returns, so the value is read
        // after a pause.
        QTest::qWait(400);
        QCOMPARE(m_panel->page_symbol()->verticalScrollBar()->value(), 0);
        // The later tests use the same panel, so the forced height is taken off again.
        m_panel->page_symbol()->real_widget()->setMinimumHeight(0);
    }

    void case_pages_keep_their_own_case()
    {
        PageTeach *teach = m_panel->page_teach();
        PageMe *me = m_panel->page_me();
        // Empty until a case is opened.
        for (CaseListPage *page : {static_cast<CaseListPage *>(teach), static_cast<CaseListPage *>(me)}) {
            // Both pages are checked through their common base, so the loop covers image, text and
            // layout alike. Label 2 is the one that receives the text of the opened case.
            QCOMPARE(page->image_label()->text(), QString());
            QVERIFY(page->image_label()->pixmap().isNull());
            QCOMPARE(page->content()->label(2)->text(), QString());
            QVERIFY(page->layout()->itemAt(3)->spacerItem() != nullptr);
        }
        QTest::mouseClick(m_panel->bottom_widget()->button_3(), Qt::LeftButton);
        QCOMPARE(teach->teach_widget()->model()->rowCount(), 1);
        double_click(teach->teach_widget()->tableView(), 0);
        // Nothing waits between the double-click and this check: the picture and the text must be
        // in place when the click returns.
        QVERIFY(!teach->image_label()->pixmap().isNull());
        // Kept to compare the whole text later, after another case has been opened and other pages
        // visited.
        const QString teach_detail = teach->content()->label(2)->text();
        QVERIFY(teach_detail.contains(QStringLiteral("浦发银行")));
        // Opening a case on one page must leave the other untouched. A case shared by both pages
        // would show up here.
        QVERIFY(me->image_label()->pixmap().isNull());
        QCOMPARE(me->content()->label(2)->text(), QString());
        // Opening the case moved the chart: the panel follows it.
        QCOMPARE(m_panel->check_box()->text(), QStringLiteral("浦发银行 | 600000"));

        QTest::mouseClick(m_panel->bottom_widget()->button_4(), Qt::LeftButton);
        double_click(me->me_widget()->tableView(), 0);
        QVERIFY(me->content()->label(2)->text().contains(QStringLiteral("平安银行")));
        // Pixel (5, 5) stands for the whole solid picture. Blue means the second record's picture
        // was loaded and not the first one's.
        QCOMPARE(me->image_label()->pixmap().toImage().pixelColor(5, 5), QColor(Qt::blue));

        // Visits elsewhere reload nothing: each page still shows its own case.
        QTest::mouseClick(m_panel->bottom_widget()->button_1(), Qt::LeftButton);
        QTest::mouseClick(m_panel->bottom_widget()->button_3(), Qt::LeftButton);
        // By now the other page has opened its own case and two more tabs have been clicked. The
        // text must be identical to the one kept above, and the picture still red.
        QCOMPARE(teach->content()->label(2)->text(), teach_detail);
        QCOMPARE(teach->image_label()->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));
        QTest::mouseClick(m_panel->bottom_widget()->button_4(), Qt::LeftButton);
        QVERIFY(me->content()->label(2)->text().contains(QStringLiteral("平安银行")));
    }

private:
    std::unique_ptr<InfoEnv> m_t;
    // Declared after m_t, so it is also destroyed before it if cleanupTestCase never runs.
    std::unique_ptr<QWidget> m_view;
    InfoInterface *m_panel = nullptr;
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included below it.
QTEST_MAIN(TstInfoPages)
#include "tst_info_pages.moc"
