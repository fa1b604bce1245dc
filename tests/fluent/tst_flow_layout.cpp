// The flow layout: items in the order added, a new row when the next one does not fit,
// and a height-for-width that makes the holder grow as the rows wrap.

#include <QTest>
#include <QVBoxLayout>

#include "fluent/flow_layout.h"

namespace {

// A holder with a flow of `count` blocks of 50 x 30 px, spaced 4 px both ways.
struct Flow
{
    explicit Flow(int count)
    {
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        holder = new QWidget(&window);
        outer->addWidget(holder);
        outer->addStretch(1);
        layout = new fluent::FlowLayout(holder, false);
        layout->setHorizontalSpacing(4);
        layout->setVerticalSpacing(4);
        for (int i = 0; i < count; ++i) {
            auto *block = new QWidget(holder);
            block->setFixedSize(50, 30);
            layout->addWidget(block);
            blocks.append(block);
        }
    }

    void show_at_width(int width)
    {
        window.resize(width, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.layout()->activate();
        QTRY_COMPARE(holder->width(), width);
    }

    QWidget window;
    QWidget *holder = nullptr;
    fluent::FlowLayout *layout = nullptr;
    QList<QWidget *> blocks;
};

} // namespace

class TstFlowLayout final : public QObject
{
    Q_OBJECT

private slots:
    void wraps_in_order_data();
    void wraps_in_order();
    void holder_grows_when_wrapping();
    void hidden_and_oversized_items();
};

void TstFlowLayout::wraps_in_order_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<QPoint>>("places"); // top-left corner of each of the five blocks
    QTest::newRow("one row") << 400 << QList<QPoint>{{0, 0}, {54, 0}, {108, 0}, {162, 0}, {216, 0}};
    // 3 blocks need 158 px: the fourth starts the second row.
    QTest::newRow("three a row") << 170 << QList<QPoint>{{0, 0}, {54, 0}, {108, 0}, {0, 34}, {54, 34}};
    // Exactly two fit (104 px); one px less and each block has a row.
    QTest::newRow("two a row, exact") << 104 << QList<QPoint>{{0, 0}, {54, 0}, {0, 34}, {54, 34}, {0, 68}};
    QTest::newRow("one a row") << 103 << QList<QPoint>{{0, 0}, {0, 34}, {0, 68}, {0, 102}, {0, 136}};
}

void TstFlowLayout::wraps_in_order()
{
    QFETCH(int, width);
    QFETCH(QList<QPoint>, places);
    Flow flow(5);
    flow.show_at_width(width);
    QList<QPoint> got;
    for (const QWidget *b : flow.blocks)
        got.append(b->pos());
    QCOMPARE(got, places);
}

void TstFlowLayout::holder_grows_when_wrapping()
{
    Flow flow(5);
    QVERIFY(flow.layout->hasHeightForWidth());
    QCOMPARE(flow.layout->heightForWidth(400), 30);
    QCOMPARE(flow.layout->heightForWidth(170), 64);
    QCOMPARE(flow.layout->heightForWidth(60), 5 * 30 + 4 * 4);
    QCOMPARE(flow.layout->sizeHint(), QSize(5 * 50 + 4 * 4, 30));
    QCOMPARE(flow.layout->minimumSize(), QSize(50, 30));

    // The holder in a vertical layout takes the height its rows need.
    flow.show_at_width(400);
    QCOMPARE(flow.holder->height(), 30);
    flow.window.resize(170, 400);
    QTRY_COMPARE(flow.holder->height(), 64);
    flow.window.resize(400, 400);
    QTRY_COMPARE(flow.holder->height(), 30);
}

void TstFlowLayout::hidden_and_oversized_items()
{
    Flow flow(3);
    flow.blocks[1]->hide();
    auto *wide = new QWidget(flow.holder);
    wide->setFixedSize(300, 20);
    flow.layout->addWidget(wide);
    // The hidden block takes no room.
    flow.show_at_width(320);
    QCOMPARE(flow.blocks[0]->pos(), QPoint(0, 0));
    QCOMPARE(flow.blocks[2]->pos(), QPoint(54, 0));
    QCOMPARE(wide->pos(), QPoint(0, 34));
    // The holder never gets narrower than the widest item; asked anyway, the layout gives
    // that item a row of its own rather than dropping it or wrapping forever.
    QCOMPARE(flow.layout->minimumSize(), QSize(300, 30));
    QCOMPARE(flow.layout->heightForWidth(120), 34 + 20);
}

QTEST_MAIN(TstFlowLayout)
#include "tst_flow_layout.moc"
