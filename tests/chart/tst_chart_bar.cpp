// The chart tool bar: its buttons in flow order, menus built from the tool tables, one
// command per chosen item, period clicks through SYMBOL and the bar following chartSignal,
// the teaching toggle reaching the chart view through the top-level window, and pictures
// of the bar in both themes.

#include <memory>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "chart/chart_bar.h"
#include "chart/chart_vocabulary.h"
#include "fluent/command_separator.h"
#include "fluent/flow_layout.h"
#include "fluent/push_buttons.h"
#include "fluent/round_menu.h"
#include "settings/qconfig.h"
#include "settings/shared_scope.h"
#include "settings/theme.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "support/test_env.h"

namespace {

// The chart view as the toggle sees it: it only records which of its methods ran.
class FakeViewWindow final : public QObject
{
    Q_OBJECT
public:
    QStringList calls;

public slots:
    void show_info() { calls << QStringLiteral("show_info"); }
    void close_info() { calls << QStringLiteral("close_info"); }
};

// A top-level window standing in for the main window: a chart card with the bar on top,
// the theme's window background, and (optionally) the chart view as "view_window".
class FakeMainWindow final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(FakeViewWindow *view_window READ view_window CONSTANT)
public:
    explicit FakeMainWindow(bool with_view)
    {
        if (with_view)
            m_view = std::make_unique<FakeViewWindow>();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        card = new QWidget(this);
        layout->addWidget(card);
        auto *card_layout = new QVBoxLayout(card);
        card_layout->setContentsMargins(0, 0, 0, 0);
        bar = new ChartBar(card);
        card_layout->addWidget(bar);
        card_layout->addStretch(1);
    }

    FakeViewWindow *view_window() const { return m_view.get(); }

    QWidget *card = nullptr;
    ChartBar *bar = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), fluent::isDarkTheme() ? QColor(39, 39, 39) : QColor(249, 249, 249));
    }

private:
    std::unique_ptr<FakeViewWindow> m_view;
};

QStringList texts(const QList<QAction *> &actions)
{
    QStringList out;
    for (const QAction *a : actions)
        out << a->text();
    return out;
}

QStringList labels(const Vocabulary &table)
{
    QStringList out;
    for (const Vocabulary::Entry &row : table)
        out << row.first;
    return out;
}

} // namespace

class TstChartBar final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void flow_order_and_initial_state();
    void menu_commands_data();
    void menu_commands();
    void period_click_data();
    void period_click();
    void clicking_the_checked_period_reloads();
    void unlisted_period_keeps_the_button();
    void teaching_toggle();
    void teaching_toggle_without_view_window();
    void dropdown_opens_its_menu();
    void screenshots();

private:
    QAbstractButton *period_button(const QString &label) const;
    QString checked_period() const;
    fluent::RoundMenu *menu_named(const QString &name) const;

    std::unique_ptr<testsupport::TestEnv> m_env;
    std::unique_ptr<SharedScope> m_shared;
    DBMain *m_db = nullptr;
    ChartSymbolManager *m_symbol = nullptr;
    std::unique_ptr<FakeMainWindow> m_window;
    ChartBar *m_bar = nullptr;
};

void TstChartBar::initTestCase()
{
    m_env = std::make_unique<testsupport::TestEnv>();
    m_shared = std::make_unique<SharedScope>();
    m_shared->install(std::make_unique<fluent::QConfig>());
    m_db = &m_shared->install(std::make_unique<DBMain>(m_env->data_dir()), [](DBMain &db) { db.stop_db(); });
    QVERIFY(m_db->init_db(QStringLiteral("tester")));
    m_symbol = &m_shared->install(std::make_unique<ChartSymbolManager>(*m_db));
}

void TstChartBar::init()
{
    // Every case starts from the instrument the chart opens with, before the bar exists.
    m_symbol->set_chart_symbol(QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("D1"),
                               QStringLiteral("stock"));
    m_window = std::make_unique<FakeMainWindow>(true);
    m_bar = m_window->bar;
    m_window->resize(1200, 120);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TstChartBar::cleanup()
{
    m_window.reset();
    m_bar = nullptr;
    fluent::setTheme(fluent::Theme::Light);
}

void TstChartBar::cleanupTestCase()
{
    m_shared.reset();
    m_symbol = nullptr;
    m_db = nullptr;
    m_env.reset();
}

QAbstractButton *TstChartBar::period_button(const QString &label) const
{
    for (QAbstractButton *b : m_bar->buttonGroup()->buttons())
        if (b->text() == label)
            return b;
    return nullptr;
}

QString TstChartBar::checked_period() const
{
    QAbstractButton *b = m_bar->buttonGroup()->checkedButton();
    return b == nullptr ? QString() : b->text();
}

fluent::RoundMenu *TstChartBar::menu_named(const QString &name) const
{
    const QList<std::pair<QString, fluent::RoundMenu *>> menus{
        {QStringLiteral("k"), m_bar->k_menu()},         {QStringLiteral("vorn"), m_bar->vorn_menu()},
        {QStringLiteral("ruxi"), m_bar->ruxi_menu()},   {QStringLiteral("line"), m_bar->line_menu()},
        {QStringLiteral("channel"), m_bar->channel_menu()}, {QStringLiteral("shape"), m_bar->shape_menu()},
        {QStringLiteral("fibo"), m_bar->fibo_menu()},   {QStringLiteral("wave"), m_bar->wave_menu()},
        {QStringLiteral("del"), m_bar->del_menu()},
    };
    for (const auto &[n, m] : menus)
        if (n == name)
            return m;
    return nullptr;
}

void TstChartBar::flow_order_and_initial_state()
{
    // The flow, left to right: labels, "|" for a separator, and each drop-down's menu.
    QStringList flow;
    QList<QMenu *> menus;
    fluent::FlowLayout *layout = m_bar->flowlayout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *w = layout->itemAt(i)->widget();
        QVERIFY(w != nullptr);
        if (qobject_cast<fluent::CommandSeparator *>(w) != nullptr) {
            flow << QStringLiteral("|");
        } else if (auto *drop = qobject_cast<fluent::TransparentDropDownPushButton *>(w)) {
            flow << drop->text();
            menus << drop->menu();
            QVERIFY(!drop->isCheckable());
        } else if (auto *toggle = qobject_cast<fluent::TransparentTogglePushButton *>(w)) {
            flow << toggle->text();
            QVERIFY(toggle->isCheckable());
        } else {
            QFAIL("unexpected widget in the flow");
        }
    }
    QCOMPARE(flow, QString::fromUtf8("K线图 1分 5分 15分 30分 1时 4时 日K 周K 月K | 岚 枢 | 形 线 通 婓 浪 删")
                       .split(QLatin1Char(' ')));
    const QList<QMenu *> expected_menus{m_bar->k_menu(),     m_bar->vorn_menu(),    m_bar->ruxi_menu(),
                                        m_bar->shape_menu(), m_bar->line_menu(),    m_bar->channel_menu(),
                                        m_bar->fibo_menu(),  m_bar->wave_menu(),    m_bar->del_menu()};
    QCOMPARE(menus, expected_menus);
    QCOMPARE(layout->itemAt(13)->widget(), m_bar->separator()); // the second of the two

    // The period buttons are the flow's toggles, in the group in flow order, all exclusive.
    QStringList group;
    for (QAbstractButton *b : m_bar->buttonGroup()->buttons())
        group << b->text();
    QCOMPARE(group, labels(BASE_PRION()));
    QVERIFY(m_bar->buttonGroup()->exclusive());

    // Before the first chartSignal: no period is on and every time tool may be chosen.
    QCOMPARE(checked_period(), QString());
    QVERIFY(m_bar->shu_action()->isEnabled());
    QVERIFY(m_bar->nong_action()->isEnabled());
    QVERIFY(m_bar->shi_action()->isEnabled());

    // The teaching toggle sits at the right, off.
    QCOMPARE(m_bar->open_button()->text(), QStringLiteral("教学"));
    QVERIFY(!m_bar->open_button()->isChecked());
    QCOMPARE(m_bar->open_button()->size(), QSize(60, 25));
    QCOMPARE(m_bar->right_layout()->indexOf(m_bar->open_button()), 0);
    const QRect toggle = m_bar->open_button()->geometry().translated(m_bar->right_widget()->pos());
    QVERIFY(toggle.left() > m_bar->left_widget()->geometry().right());
}

void TstChartBar::menu_commands_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("label"); // one item, with what it must send
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("arg");

    auto row = [](const char *menu, const char *table, const char *label, const char *signal, const char *verb,
                  const char *arg) {
        QTest::newRow(menu) << QString::fromUtf8(menu) << QString::fromUtf8(table) << QString::fromUtf8(label)
                            << QString::fromUtf8(signal) << QString::fromUtf8(verb) << QString::fromUtf8(arg);
    };
    row("k", "CHART_TYPE", "分时图", "style", "change_k", "area");
    row("vorn", "VORN_TYPE", "箱体", "overlay", "add", "tamkXiang");
    row("ruxi", "RUXI_TYPE", "时间之窗", "overlay", "add", "shijian");
    row("line", "LINE_TYPE", "价格线", "overlay", "add", "priceLine");
    row("channel", "CHANNEL_TYPE", "平行通道线", "overlay", "add", "parallelStraightLine");
    row("shape", "SHAPE_TYPE", "平行四边形", "overlay", "add", "parallelogram");
    row("fibo", "FIBO_TYPE", "江恩箱", "overlay", "add", "gannBox");
    row("wave", "WAVE_TYPE", "任意浪", "overlay", "add", "anyWaves");
    row("del", "DEL_TYPE", "删除本周期", "overlay", "del", "prion");
}

void TstChartBar::menu_commands()
{
    QFETCH(QString, menu);
    QFETCH(QString, table);
    QFETCH(QString, label);
    QFETCH(QString, signal);
    QFETCH(QString, verb);
    QFETCH(QString, arg);

    static const QList<std::pair<QString, const Vocabulary *>> tables{
        {QStringLiteral("CHART_TYPE"), &CHART_TYPE()},     {QStringLiteral("VORN_TYPE"), &VORN_TYPE()},
        {QStringLiteral("RUXI_TYPE"), &RUXI_TYPE()},       {QStringLiteral("LINE_TYPE"), &LINE_TYPE()},
        {QStringLiteral("CHANNEL_TYPE"), &CHANNEL_TYPE()}, {QStringLiteral("SHAPE_TYPE"), &SHAPE_TYPE()},
        {QStringLiteral("FIBO_TYPE"), &FIBO_TYPE()},       {QStringLiteral("WAVE_TYPE"), &WAVE_TYPE()},
        {QStringLiteral("DEL_TYPE"), &DEL_TYPE()},
    };
    const Vocabulary *vocabulary = nullptr;
    for (const auto &[n, t] : tables)
        if (n == table)
            vocabulary = t;
    QVERIFY(vocabulary != nullptr);
    fluent::RoundMenu *m = menu_named(menu);
    QVERIFY(m != nullptr);

    // The items are the table's labels, in table order, text only.
    QCOMPARE(texts(m->actions()), labels(*vocabulary));
    for (const QAction *a : m->actions())
        QVERIFY(a->icon().isNull());

    QSignalSpy overlay(m_bar, &ChartBar::overlaySignal);
    QSignalSpy style(m_bar, &ChartBar::styleSignal);
    QSignalSpy &wanted = signal == QLatin1String("style") ? style : overlay;
    QSignalSpy &other = signal == QLatin1String("style") ? overlay : style;

    // The sample item sends exactly its command.
    QAction *sample = nullptr;
    for (QAction *a : m->actions())
        if (a->text() == label)
            sample = a;
    QVERIFY(sample != nullptr);
    sample->trigger();
    QCOMPARE(wanted.size(), 1);
    QCOMPARE(wanted.at(0), (QVariantList{verb, arg}));
    QCOMPARE(other.size(), 0);

    // Every item sends one command with its own id, on the same signal.
    wanted.clear();
    for (QAction *a : m->actions()) {
        a->trigger();
        QCOMPARE(wanted.size(), 1);
        QCOMPARE(wanted.takeFirst(), (QVariantList{verb, vocabulary->value(a->text()).value()}));
    }
    QCOMPARE(other.size(), 0);

    // No drop-down takes the chosen item's text: the chart-type button still reads "K线图".
    QCOMPARE(qobject_cast<QAbstractButton *>(m_bar->flowlayout()->itemAt(0)->widget())->text(),
             QStringLiteral("K线图"));
}

void TstChartBar::period_click_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("prion");
    QTest::addColumn<bool>("date_tools");
    QTest::newRow("1分") << QStringLiteral("1分") << QStringLiteral("M1") << false;
    QTest::newRow("4时") << QStringLiteral("4时") << QStringLiteral("H4") << false;
    QTest::newRow("日K") << QStringLiteral("日K") << QStringLiteral("D1") << true;
    QTest::newRow("周K") << QStringLiteral("周K") << QStringLiteral("W1") << false;
    QTest::newRow("月K is N1, not M1") << QStringLiteral("月K") << QStringLiteral("N1") << false;
}

void TstChartBar::period_click()
{
    QFETCH(QString, label);
    QFETCH(QString, prion);
    QFETCH(bool, date_tools);

    QSignalSpy chart(m_symbol, &ChartSymbolManager::chartSignal);
    QAbstractButton *button = period_button(label);
    QVERIFY(button != nullptr);
    QTest::mouseClick(button, Qt::LeftButton);

    // Only the period changes; the instrument stays.
    QCOMPARE(chart.size(), 1);
    QCOMPARE(m_symbol->prion(), prion);
    QCOMPARE(m_symbol->code(), QStringLiteral("600000"));
    QCOMPARE(m_symbol->name(), QStringLiteral("浦发银行"));
    QCOMPARE(m_symbol->market(), QStringLiteral("stock"));

    QCOMPARE(checked_period(), label);
    QVERIFY(m_bar->shu_action()->isEnabled());
    QCOMPARE(m_bar->nong_action()->isEnabled(), date_tools);
    QCOMPARE(m_bar->shi_action()->isEnabled(), date_tools);

    // Back to the day: the date-bound tools come back.
    QTest::mouseClick(period_button(QStringLiteral("日K")), Qt::LeftButton);
    QCOMPARE(checked_period(), QStringLiteral("日K"));
    QVERIFY(m_bar->nong_action()->isEnabled());
    QVERIFY(m_bar->shi_action()->isEnabled());
}

void TstChartBar::clicking_the_checked_period_reloads()
{
    QAbstractButton *day = period_button(QStringLiteral("日K"));
    QTest::mouseClick(day, Qt::LeftButton);
    QVERIFY(day->isChecked());

    QSignalSpy chart(m_symbol, &ChartSymbolManager::chartSignal);
    QTest::mouseClick(day, Qt::LeftButton);
    QCOMPARE(chart.size(), 1); // the chart reloads
    QVERIFY(day->isChecked()); // and the button stays on
    QCOMPARE(m_symbol->prion(), QStringLiteral("D1"));
}

void TstChartBar::unlisted_period_keeps_the_button()
{
    QTest::mouseClick(period_button(QStringLiteral("日K")), Qt::LeftButton);
    QVERIFY(m_bar->nong_action()->isEnabled());

    // A period with no button (set elsewhere): the day button stays on, the date tools go.
    m_symbol->set_chart_symbol(std::nullopt, std::nullopt, QStringLiteral("J1"));
    QCOMPARE(checked_period(), QStringLiteral("日K"));
    QVERIFY(!m_bar->nong_action()->isEnabled());
    QVERIFY(!m_bar->shi_action()->isEnabled());
    QVERIFY(m_bar->shu_action()->isEnabled());

    // A change of instrument on the same period changes nothing on the bar.
    QTest::mouseClick(period_button(QStringLiteral("周K")), Qt::LeftButton);
    m_symbol->set_chart_symbol(QStringLiteral("rb2405"), QStringLiteral("螺纹钢"), std::nullopt,
                               QStringLiteral("future"));
    QCOMPARE(checked_period(), QStringLiteral("周K"));
    QVERIFY(!m_bar->nong_action()->isEnabled());
}

void TstChartBar::teaching_toggle()
{
    FakeViewWindow *view = m_window->view_window();
    fluent::TransparentTogglePushButton *toggle = m_bar->open_button();

    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(toggle->isChecked());
    QCOMPARE(toggle->text(), QStringLiteral("关闭"));
    QCOMPARE(view->calls, QStringList{QStringLiteral("show_info")});

    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!toggle->isChecked());
    QCOMPARE(toggle->text(), QStringLiteral("教学"));
    QCOMPARE(view->calls, (QStringList{QStringLiteral("show_info"), QStringLiteral("close_info")}));
}

void TstChartBar::teaching_toggle_without_view_window()
{
    // No main window yet (or one without a chart view): the toggle only flips its text.
    FakeMainWindow plain(false);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    QTest::mouseClick(plain.bar->open_button(), Qt::LeftButton);
    QCOMPARE(plain.bar->open_button()->text(), QStringLiteral("关闭"));

    // A bar standing alone is its own top-level window.
    ChartBar alone;
    alone.open_button()->click();
    QCOMPARE(alone.open_button()->text(), QStringLiteral("关闭"));
}

void TstChartBar::dropdown_opens_its_menu()
{
    auto *button = qobject_cast<QPushButton *>(m_bar->flowlayout()->itemAt(15)->widget()); // "线"
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), QStringLiteral("线"));

    // The click runs the menu's own event loop; look at it from inside, then close it.
    bool seen = false;
    QPoint menu_pos;
    QTimer::singleShot(0, this, [&] {
        seen = QTest::qWaitFor([&] { return m_bar->line_menu()->isVisible(); });
        menu_pos = m_bar->line_menu()->pos();
        m_bar->line_menu()->close(); // always, so a failure cannot leave the click hanging
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(seen);
    const QPoint below = button->mapToGlobal(QPoint(0, button->height()));
    QCOMPARE(menu_pos.y(), below.y());
}

void TstChartBar::screenshots()
{
    // Pictures under the build folder for looking at the bar by eye: both themes, wide and
    // narrow, the day period on, and one with the line menu open under its button.
    QTest::mouseClick(period_button(QStringLiteral("日K")), Qt::LeftButton);
    const QString dir = QStringLiteral(VORN_CHART_BAR_SCREENSHOT_DIR);
    for (const fluent::Theme theme : {fluent::Theme::Light, fluent::Theme::Dark}) {
        fluent::setTheme(theme);
        const QString name = theme == fluent::Theme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        int wide_height = 0;
        for (const int width : {900, 400}) {
            m_window->resize(width, m_window->heightForWidth(width));
            QTRY_COMPARE(m_window->width(), width); // the server's answer to the resize
            if (width == 900)
                wide_height = m_bar->height();
            else
                QVERIFY2(m_bar->height() > wide_height, "a narrow bar wraps onto more rows");
            const QImage image = m_window->grab().toImage();
            QVERIFY(image.save(QStringLiteral("%1/chart_bar_%2_%3.png").arg(dir, name).arg(width)));
            // The window's background is the theme's: dark in the dark theme.
            QCOMPARE(fluent::isDarkTheme(), qGray(image.pixel(image.width() - 2, image.height() - 2)) < 100);
        }

        // The line menu, open below its button with its second item under the mouse,
        // painted into a picture of the window; the teaching toggle on.
        m_window->resize(900, 420);
        QTest::mouseClick(m_bar->open_button(), Qt::LeftButton);
        QTest::qWait(50);
        auto *button = qobject_cast<QWidget *>(m_bar->flowlayout()->itemAt(15)->widget());
        fluent::RoundMenu *menu = m_bar->line_menu();
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        QTRY_VERIFY(menu->isVisible());
        menu->setActiveAction(menu->actions().at(1));
        QImage canvas = m_window->grab().toImage();
        {
            QPainter painter(&canvas);
            painter.drawPixmap(m_window->mapFromGlobal(menu->pos()), menu->grab());
        }
        menu->hide();
        QTest::mouseClick(m_bar->open_button(), Qt::LeftButton);
        QVERIFY(canvas.save(QStringLiteral("%1/chart_bar_%2_menu.png").arg(dir, name)));
    }
}

QTEST_MAIN(TstChartBar)
#include "tst_chart_bar.moc"
