// The chart view's left half by hand: the watchlist panel beside the chart card, on a
// fresh data folder, against a running data server and feed (the demo service by
// default). The code lists are downloaded first, as the login does, so double-clicks find
// their digits; the user starts with an empty watchlist, as a new user does.
//
//   panel_harness [--data URL] [--feed URL] [--user NAME] [--dark] [--walk DIR]
//
// --data is the data server's base address (default http://127.0.0.1:9091/), --feed the
// feed address (default: ws:// on the data server's host and port, path /ws). With --walk
// the harness does what a new user would (search "XAU", tick the first result, go back,
// double-click the new row onto the chart), saves a picture after each step into DIR and
// quits. WebEngine refuses to run as root with its sandbox on: run it with
// QTWEBENGINE_DISABLE_SANDBOX=1 in that case; without a display, under xvfb-run.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include "../chart/chart_harness_window.h"
#include "backend/request_launcher.h"
#include "chart/chart_interface.h"
#include "core/resources.h"
#include "fluent/line_edit.h"
#include "fluent/table_view.h"
#include "fluent/theme.h"
#include "fluent/tool_button.h"
#include "panels/page_search.h"
#include "panels/page_select.h"
#include "panels/select_interface.h"
#include "panels_fixture.h"
#include "store/user_info.h"

namespace {

// The chart view's arrangement: panel, then chart; only the chart stretches.
class PanelHarnessWindow final : public QWidget
{
public:
    PanelHarnessWindow()
    {
        setWindowTitle(QStringLiteral("panel_harness"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(0);
        auto *splitter = new QSplitter(Qt::Horizontal, this);
        splitter->setHandleWidth(0);
        select = new SelectInterface(this);
        select->setMinimumWidth(300);
        chart = new ChartInterface(this);
        splitter->addWidget(select);
        splitter->addWidget(chart);
        splitter->setSizes({420, 1});
        splitter->setStretchFactor(1, 1);
        layout->addWidget(splitter);
    }

    SelectInterface *select = nullptr;
    ChartInterface *chart = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), fluent::isDarkTheme() ? QColor(39, 39, 39) : QColor(249, 249, 249));
    }
};

void save(QWidget &window, const QString &dir, const QString &name)
{
    QTest::qWait(800);
    const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
    if (!window.grab().save(file))
        qWarning("could not save %s", qPrintable(file));
    else
        qInfo("saved %s", qPrintable(file));
}

// The scripted visit of a new user.
void walk(PanelHarnessWindow &window, const QString &dir)
{
    if (!QTest::qWaitFor([&] { return window.chart->is_page_loaded(); }, 20000))
        qWarning("the chart page did not load");
    QTest::qWait(3000); // the first history
    save(window, dir, QStringLiteral("1_watchlist"));

    PageSelect *select = window.select->page_select();
    QTest::mouseClick(select->search_button(), Qt::LeftButton);
    PageSearch *search = window.select->page_search();
    search->headerLabel()->setText(QStringLiteral("XAU"));
    QTest::mouseClick(search->headerLabel()->searchButton(), Qt::LeftButton);
    save(window, dir, QStringLiteral("2_search"));

    panelstest::click_check(search->tableView(), 0);
    save(window, dir, QStringLiteral("3_ticked"));
    QTest::mouseClick(search->pushButton(), Qt::LeftButton);
    save(window, dir, QStringLiteral("4_back"));

    const int row = select->tableView()->model()->rowCount() - 1;
    panelstest::double_click(select->tableView(), row, 1);
    QTest::qWait(3000);
    save(window, dir, QStringLiteral("5_opened"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption data_opt(QStringLiteral("data"), QStringLiteral("Data server base address."),
                                      QStringLiteral("url"), QStringLiteral("http://127.0.0.1:9091/"));
    const QCommandLineOption feed_opt(QStringLiteral("feed"), QStringLiteral("Feed address."), QStringLiteral("url"));
    const QCommandLineOption user_opt(QStringLiteral("user"), QStringLiteral("User name."), QStringLiteral("name"),
                                      QStringLiteral("demo"));
    const QCommandLineOption dark_opt(QStringLiteral("dark"), QStringLiteral("Dark theme."));
    const QCommandLineOption walk_opt(QStringLiteral("walk"), QStringLiteral("Walk through and save pictures."),
                                      QStringLiteral("dir"));
    parser.addOptions({data_opt, feed_opt, user_opt, dark_opt, walk_opt});
    parser.process(app);

    register_resources();

    QString data_url = parser.value(data_opt);
    if (!data_url.endsWith(QLatin1Char('/')))
        data_url += QLatin1Char('/');
    QString feed_url = parser.value(feed_opt);
    if (feed_url.isEmpty()) {
        const QUrl data(data_url);
        feed_url = QStringLiteral("ws://%1:%2/ws").arg(data.host()).arg(data.port(80));
    }
    const QString username = parser.value(user_opt);

    QTemporaryDir data_dir;
    chartharness::ChartEnv env(data_dir.path(), feed_url, username);
    UserInfo user;
    user.set_username(username);
    set_user_info(&user);
    BackendSettings settings = BackendSettings::from_build();
    settings.data_url = data_url;
    RequestLauncher qx(settings, {&user, &env.db}, data_dir.path());
    set_qx(&qx);
    const QString codes = qx.request(QStringLiteral("fetch_all_codes")).toString();
    qInfo("code lists: %s", qPrintable(codes));
    SelectSymbolManager selects(env.db);
    set_s_symbol(&selects);

    int status = 0;
    {
        PanelHarnessWindow window;
        // After the chart card, whose web view applies the settings file's theme.
        if (parser.isSet(dark_opt))
            fluent::setTheme(fluent::Theme::Dark);
        window.resize(1280, 760);
        window.show();
        if (parser.isSet(walk_opt)) {
            walk(window, parser.value(walk_opt));
        } else {
            status = app.exec();
        }
    }
    set_s_symbol(nullptr);
    set_qx(nullptr);
    set_user_info(nullptr);
    return status;
}
