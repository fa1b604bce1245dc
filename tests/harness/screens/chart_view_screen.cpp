// "chartview": the chart view as the main window will hold it, for a new user: the
// watchlist panel, the chart card and the symbol info panel side by side. The window
// stands in for the chart view: it is its own "view_window" (show_info, close_info and
// show_select, which the chart's teaching toggle and the navigation call) and gives the
// composer the chart card as "chart". Both panels start shown here.
//
// --arg walk=DIR does what a new user would once the chart has drawn: open the panel with
// the chart's teaching toggle, watch the ticks arrive, untick and tick the head box, untick
// the instrument on the watchlist page, visit the other three tabs and open a case; a picture of each
// step goes into DIR (1_panel.png … 8_mine.png), and what the panel showed is written to
// standard error.

#include <QAbstractItemView>
#include <QDir>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "../screen_registry.h"
#include "chart_view_parts.h"
#include "chart/chart_bar.h"
#include "chart/chart_interface.h"
#include "fluent/check_box.h"
#include "fluent/push_buttons.h"
#include "fluent/table_view.h"
#include "panels/button_widget.h"
#include "panels/info_interface.h"
#include "panels/page_select.h"
#include "panels/page_symbol.h"
#include "panels/page_teach.h"
#include "panels/real_table.h"
#include "panels/select_interface.h"
#include "panels/symbol_table.h"
#include "store/symbol_managers.h"
#include "board/base_pandas_model.h"
#include "teaching/teach_widget.h"
#include "support/screens/clicks.h"

namespace {

class ChartViewWindow final : public harness::ChartViewParts
{
    Q_OBJECT
    Q_PROPERTY(QObject *view_window READ view_window CONSTANT)
    Q_PROPERTY(QObject *chart READ chart_card CONSTANT)
public:
    explicit ChartViewWindow(const QString &username)
        : ChartViewParts(QStringLiteral("chartview"))
    {
        setProperty("username", username);
        select = new SelectInterface(this);
        chart = new ChartInterface(this);
        info = new InfoInterface(this);
        select->setMinimumWidth(300);
        info->setMinimumWidth(300);
        splitter()->addWidget(select);
        splitter()->addWidget(chart);
        splitter()->addWidget(info);
        splitter()->setSizes({420, 1, 400});
        splitter()->setStretchFactor(1, 1);
        info->hide();
    }

    QObject *view_window() { return this; }
    QObject *chart_card() const { return chart; }
    Q_INVOKABLE void show_info() { info->show(); }
    Q_INVOKABLE void close_info() { info->hide(); }
    Q_INVOKABLE void show_select() { select->show(); }

    SelectInterface *select = nullptr;
    ChartInterface *chart = nullptr;
    InfoInterface *info = nullptr;
};

// What the panel shows, on one line.
void report(ChartViewWindow &window, const char *step)
{
    InfoInterface *info = window.info;
    const QAbstractItemModel *card = info->page_symbol()->symbol_widget()->tableView()->model();
    const QAbstractItemModel *list = info->page_symbol()->real_widget()->tableView()->model();
    const QAbstractItemModel *watch = window.select->page_select()->tableView()->model();
    std::fprintf(stderr, "chartview %s: box \"%s\" %s, bid %s ask %s, %d trades, %d watchlist rows, page %d\n", step,
                 qPrintable(info->check_box()->text()), info->check_box()->isChecked() ? "ticked" : "unticked",
                 qPrintable(card->index(0, 1).data().toString()), qPrintable(card->index(0, 3).data().toString()),
                 list->rowCount(), watch->rowCount(), info->stackedWidget()->currentIndex());
}

void walk(ChartViewWindow &window, const QString &dir)
{
    QDir().mkpath(dir);
    const auto save = [&window, &dir](const char *name, int wait_ms = 800) {
        QTest::qWait(wait_ms);
        report(window, name);
        harness::save_picture(window, dir, name, "chartview");
    };
    fluent::CheckBox *box = window.info->check_box();
    const auto click_box = [box] { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(9, box->height() / 2)); };
    QTest::mouseClick(window.chart->chart_bar()->open_button(), Qt::LeftButton);
    save("1_panel", 4000);
    click_box();
    save("2_box_unticked");
    click_box();
    save("3_box_ticked");
    QAbstractItemView *watch = window.select->page_select()->tableView();
    testsupport::click_check(watch, watch->model()->rowCount() - 1);
    save("4_watchlist_unticked");
    ButtonWidget *tabs = window.info->bottom_widget();
    QTest::mouseClick(tabs->button_2(), Qt::LeftButton);
    save("5_study");
    QTest::mouseClick(tabs->button_3(), Qt::LeftButton);
    save("6_cases");
    // Opening a case moves the chart to its instrument; the panel follows.
    TeachWidget *cases = window.info->page_teach()->teach_widget();
    if (cases->model() != nullptr && cases->model()->rowCount() > 0) {
        testsupport::double_click(cases->tableView(), 0, 0);
    }
    save("7_case_opened", 3000);
    QTest::mouseClick(tabs->button_4(), Qt::LeftButton);
    save("8_mine");
    QTest::mouseClick(tabs->button_1(), Qt::LeftButton);
}

const harness::ScreenRegistration registration({
    QStringLiteral("chartview"),
    QStringLiteral("the chart view: watchlist, chart and symbol info panel, for a new user"),
    harness::Stage::LoggedIn,
    [](harness::World &world) -> std::unique_ptr<QWidget> {
        harness::fetch_codes("chartview");
        auto window = std::make_unique<ChartViewWindow>(world.username);
        window->resize(1280, 800);
        if (world.args.contains(QStringLiteral("walk")))
            window->setProperty("walk", world.args.value(QStringLiteral("walk")));
        else
            window->show_info();
        return window;
    },
    [](QWidget &widget, std::function<void()> ready) {
        auto &window = static_cast<ChartViewWindow &>(widget);
        QObject::connect(window.chart, &ChartInterface::closeSplashSignal, &window, [&window, ready] {
            QTimer::singleShot(1500, &window, [&window, ready] {
                const QString dir = window.property("walk").toString();
                if (!dir.isEmpty())
                    walk(window, dir);
                else
                    QTest::qWait(2500); // a few ticks
                report(window, "ready");
                ready();
            });
        });
    },
});

} // namespace

#include "chart_view_screen.moc"
