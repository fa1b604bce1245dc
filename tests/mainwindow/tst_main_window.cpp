// The main window and its account pieces on real widgets against loopback peers: the
// pixmap helpers, the password checks, the avatar dialog, the settings page's failed
// writes, navigation with its feed commands, the splash, the quit path and the heartbeat.

#include <optional>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

#include "backend/heartbeat_worker.h"
#include "backend/request_launcher.h"
#include "chart/chart_bar.h"
#include "chart/chart_interface.h"
#include "fluent/push_buttons.h"
#include "core/config.h"
#include "core/resources.h"
#include "core/signal_bus.h"
#include "feed/ws_main.h"
#include "fluent/message_box.h"
#include "fluent/round_menu.h"
#include "fluent/setting_card.h"
#include "fluent/splash_screen.h"
#include "fluent/tool_button.h"
#include "fluent/label.h"
#include "mainwindow/main_pages.h"
#include "mainwindow/main_window.h"
#include "mainwindow/model_defs.h"
#include "mainwindow/setting_window.h"
#include "mainwindow/title_bar.h"
#include "mainwindow/update_avatar.h"
#include "mainwindow/update_pwd.h"
#include "mainwindow/view_window.h"
#include "panels/info_interface.h"
#include "panels/select_interface.h"
#include "settings/shared_scope.h"
#include "settings/theme.h"
#include "store/db_main.h"
#include "store/symbol_managers.h"
#include "store/user_info.h"
#include "support/admin_peer.h"
#include "support/data_peer.h"
#include "support/feed_peer.h"
#include "support/log_capture.h"
#include "support/screens/chart_env.h"
#include "support/screens/dialog_watcher.h"
#include "support/test_env.h"

using namespace std::chrono_literals;
using testsupport::AdminPeer;
using testsupport::PeerReply;

namespace {

// The world after a login on loopback peers: settings bound to a file, store, user record
// (with the peer's sample user), request service, a connected feed serving demo bars, and
// the session objects.
struct World
{
    testsupport::TestEnv env;
    AdminPeer admin;
    testsupport::DataPeer data;
    testsupport::FeedPeer feed;
    std::optional<testsupport::DemoFeed> demo;
    SharedScope shared;
    Config *config = nullptr;
    DBMain *db = nullptr;

    // serve_feed false: the feed accepts the connection and answers nothing.
    explicit World(bool serve_feed = true)
    {
        if (serve_feed)
            demo.emplace(feed, 300);
        admin.answer_as_service();
        config = &shared.install(std::make_unique<Config>());
        config->load(CONFIG_PATH());
        db = &shared.install(std::make_unique<DBMain>(env.data_dir()), [](DBMain &d) { d.stop_db(); });
        auto &user = shared.install(std::make_unique<UserInfo>());
        BackendSettings s;
        s.web_url = admin.base_url();
        s.data_url = data.base_url();
        s.ca_path = testsupport::TestEnv::ca_cert();
        s.admin_timeout = 5000ms;
        s.data_timeout = 5000ms;
        s.data_retries = 0;
        auto &qx = shared.install(std::make_unique<RequestLauncher>(s, RequestServices{user, *db}, env.data_dir()),
                                  [](RequestLauncher &r) { r.stop(); });
        auto &ws = shared.install(std::make_unique<WSMain>(feed.url().toString()), [](WSMain &w) {
            w.stop();
            w.wait(2000);
        });
        db->query_save_user();
        qx.request(QStringLiteral("init"), {QStringLiteral("13800000000"), QStringLiteral("demo123456")});
        qx.request(QStringLiteral("login"));
        qx.request(QStringLiteral("user_info"));
        db->init_db(QStringLiteral("13800000000"));
        ws.init_ws(QStringLiteral("13800000000"));
        shared.install(std::make_unique<ChartSymbolManager>(*db));
        shared.install(std::make_unique<TableSymbolManager>());
        auto &selects = shared.install(std::make_unique<SelectSymbolManager>(*db));
        shared.install(std::make_unique<SignalBus>());
        selects.init_selects(QStringLiteral("13800000000"));
    }
};

QStringList action_names(const testsupport::FeedPeer &feed)
{
    QStringList names;
    for (const QJsonObject &frame : feed.actions())
        names << frame.value(QStringLiteral("action")).toString();
    return names;
}

QPixmap filled(int w, int h, const QColor &color = Qt::red)
{
    QPixmap pixmap(w, h);
    pixmap.fill(color);
    return pixmap;
}

} // namespace

class TstMainWindow final : public QObject
{
    Q_OBJECT
private slots:
    void crop_image_data();
    void crop_image();
    void rounded_pixmap();
    void password_checks_data();
    void password_checks();
    void avatar_dialog();
    void settings_failed_writes();
    void main_window();
    void splash_stays_with_the_feed_down();
    void early_close_splash_waits_for_construction();
    void quit_during_construction();
    void profile_card_with_entries_missing();
    void avatar_download_bounded_as_a_whole();
    void quit_path_bounded_with_admin_silent();
    void heartbeat_status_shown_then_quits();
};

void TstMainWindow::crop_image_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QPoint>("inside");  // a pixel that is the picture
    QTest::addColumn<QPoint>("outside"); // a pixel left transparent (-1: none)
    QTest::newRow("wide") << QSize(301, 200) << QSize(200, 200) << QPoint(199, 199) << QPoint(-1, -1);
    QTest::newRow("tall") << QSize(200, 301) << QSize(200, 200) << QPoint(0, 0) << QPoint(-1, -1);
    QTest::newRow("small scaled up") << QSize(100, 100) << QSize(200, 200) << QPoint(199, 199) << QPoint(-1, -1);
    QTest::newRow("uneven canvas") << QSize(500, 500) << QSize(200, 100) << QPoint(99, 99) << QPoint(150, 50);
    QTest::newRow("null") << QSize(0, 0) << QSize(200, 200) << QPoint(-1, -1) << QPoint(100, 100);
}

void TstMainWindow::crop_image()
{
    QFETCH(QSize, source);
    QFETCH(QSize, target);
    QFETCH(QPoint, inside);
    QFETCH(QPoint, outside);
    QPixmap pixmap;
    if (!source.isEmpty()) {
        // The centred square red, the rest blue: only red may reach the canvas.
        QImage image(source, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        const int side = qMin(source.width(), source.height());
        QPainter(&image).fillRect(QRect((source.width() - side) / 2, (source.height() - side) / 2, side, side), Qt::red);
        pixmap = QPixmap::fromImage(image);
    }
    const QImage result = ::crop_image(pixmap, target.width(), target.height()).toImage();
    QCOMPARE(result.size(), target);
    if (inside.x() >= 0)
        QCOMPARE(result.pixelColor(inside), QColor(Qt::red));
    if (outside.x() >= 0)
        QCOMPARE(result.pixelColor(outside).alpha(), 0);
    for (int y = 0; y < result.height(); y += 7)
        for (int x = 0; x < result.width(); x += 7)
            QVERIFY(result.pixelColor(x, y).blue() < 128);
}

void TstMainWindow::rounded_pixmap()
{
    const QImage round = create_rounded_pixmap(filled(30, 30)).toImage();
    for (const QPoint corner : {QPoint(0, 0), QPoint(29, 0), QPoint(0, 29), QPoint(29, 29)})
        QCOMPARE(round.pixelColor(corner).alpha(), 0);
    QCOMPARE(round.pixelColor(15, 15), QColor(Qt::red));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            QVERIFY(round.pixelColor(x, y).alpha() == 0 || round.pixelColor(x, y).alpha() == 255);
    const QImage ellipse = create_rounded_pixmap(filled(60, 30)).toImage();
    QCOMPARE(ellipse.size(), QSize(60, 30));
    QCOMPARE(ellipse.pixelColor(2, 15).alpha(), 255); // the ellipse reaches the sides
    QCOMPARE(ellipse.pixelColor(8, 2).alpha(), 0);
    QVERIFY(create_rounded_pixmap(QPixmap()).isNull());
}

void TstMainWindow::password_checks_data()
{
    QTest::addColumn<QString>("old_pw");
    QTest::addColumn<QString>("new_pw");
    QTest::addColumn<QString>("sure_pw");
    QTest::addColumn<QString>("title"); // empty: all checks pass
    QTest::newRow("all empty") << "" << "" << "" << "密码不能为空";
    QTest::newRow("old empty only") << "" << "abcdef" << "abcdef" << "";
    QTest::newRow("new empty") << "abcdef" << "" << "" << "密码长度不足";
    QTest::newRow("same, short") << "abc" << "abc" << "abc" << "密码一致";
    QTest::newRow("five, differing") << "abcdef" << "12345" << "x" << "密码长度不足";
    QTest::newRow("six chinese") << "abcdef" << "六个汉字密码" << "六个汉字密码" << "";
    QTest::newRow("five emoji") << "abcdef" << "😀😀😀😀😀" << "😀😀😀😀😀" << "密码长度不足";
    QTest::newRow("trailing blank") << "abcdef" << "1234567" << "1234567 " << "密码不一致";
    QTest::newRow("case counts") << "Abcdef" << "abcdef" << "abcdef" << "";
}

void TstMainWindow::password_checks()
{
    QFETCH(QString, old_pw);
    QFETCH(QString, new_pw);
    QFETCH(QString, sure_pw);
    QFETCH(QString, title);
    const auto notice = UpdatePwd::check(old_pw, new_pw, sure_pw);
    QCOMPARE(notice ? notice->first : QString(), title);
}

void TstMainWindow::avatar_dialog()
{
    World world;
    CustomTitleBar bar(nullptr);
    QVERIFY(!bar.image_path.isEmpty()); // the peer serves the sample user's picture
    QVERIFY(!bar.avatar->icon().isNull());

    // An unreadable ".png" stores a transparent square.
    const QString junk = world.env.root() + QStringLiteral("/junk.png");
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    UpdateAvatar dialog(bar.avatar, bar.card->avatar);
    dialog.select_file(junk);
    QVERIFY(dialog.filepath.has_value());
    const QImage stored(*dialog.filepath);
    QCOMPARE(stored.size(), QSize(200, 200));
    QCOMPARE(stored.pixelColor(100, 100).alpha(), 0);

    // A square that cannot be stored leaves no picture chosen: "提交" asks for one.
    const QString good = world.env.root() + QStringLiteral("/good.png");
    QVERIFY(filled(400, 200).save(good));
    const QString avatar_dir = QFileInfo(*dialog.filepath).absolutePath();
    QVERIFY(QDir().mkpath(avatar_dir + QStringLiteral("/good.png"))); // a folder where the file goes
    dialog.select_file(good);
    QVERIFY(!dialog.filepath.has_value());
    QVERIFY(dialog.label->pixmap().isNull());
    testsupport::DialogWatcher notices;
    dialog.on_clicked();
    QCOMPARE(notices.seen.value(0).title, QStringLiteral("未选择图片"));

    // Two menu choices: two dialogs, the first still open; the member holds the second.
    QAction *avatar_action = nullptr;
    for (QAction *action : bar.menu->actions())
        if (action->text() == QStringLiteral("修改头像"))
            avatar_action = action;
    QVERIFY(avatar_action != nullptr);
    bar.on_action_triggered(avatar_action);
    QPointer<UpdateAvatar> first = bar.update_avatar;
    bar.on_action_triggered(avatar_action);
    QVERIFY(first && first->isVisible());
    QVERIFY(bar.update_avatar != first);
    first->close();
    QTRY_VERIFY(first.isNull()); // freed once closed
}

void TstMainWindow::settings_failed_writes()
{
    World world;
    SettingWindow page;
    const QString old_folder = cfg().get(cfg().downloadFolder).toString();
    const auto read_file = [] {
        QFile f(CONFIG_PATH());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray file_before = read_file();

    // A folder that cannot be made: old value in cfg and on the card, file unchanged.
    const QString file = world.env.root() + QStringLiteral("/plainfile");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    page.choose_download_folder(file + QStringLiteral("/sub"));
    QCOMPARE(cfg().get(cfg().downloadFolder).toString(), old_folder);
    QCOMPARE(page.downloadFolderCard->content(), old_folder);
    QCOMPARE(read_file(), file_before);

    // A good folder is stored and shown.
    const QString fresh = world.env.root() + QStringLiteral("/fresh");
    page.choose_download_folder(fresh);
    QCOMPARE(cfg().get(cfg().downloadFolder).toString(), fresh);
    QCOMPARE(page.downloadFolderCard->content(), fresh);
    QVERIFY(QFile(CONFIG_PATH()).exists());

    // A settings file that cannot be written: the theme card keeps Light, nothing applied.
    const QString stored_file = cfg().file();
    cfg().load(file + QStringLiteral("/system.json")); // its folder is a plain file
    page.themeCard->buttons().at(1)->click();
    QCOMPARE(cfg().get(cfg().themeMode).value<fluent::Theme>(), fluent::Theme::Light);
    QVERIFY(page.themeCard->buttons().at(0)->isChecked());
    QVERIFY(!fluent::isDarkTheme());
    cfg().load(stored_file);

    // The scale asks for a restart: the notice shows.
    page.zoomCard->buttons().at(1)->click();
    QTRY_VERIFY(page.findChild<QWidget *>(QStringLiteral("infoBar")) != nullptr);
}

void TstMainWindow::main_window()
{
    World world;
    testsupport::DialogWatcher notices;
    MainWindow window(QStringLiteral("13800000000"));
    QVERIFY(window.is_constructed());
    QCOMPARE(window.property("username").toString(), QStringLiteral("13800000000"));
    QCOMPARE(window.property("view_window").value<QObject *>(), window.view_window);
    QCOMPARE(window.minimumWidth(), 960);
    // The splash closes on the first history: teaching page, maximised, "教学" current.
    QTRY_VERIFY_WITH_TIMEOUT(!window.splashScreen->isVisible(), 20000);
    QCOMPARE(window.stackedWidget->currentWidget(), window.teach_window);
    QCOMPARE(window.navigationInterface->currentRouteKey(), QStringLiteral("Study"));
    QTRY_VERIFY(window.isMaximized());
    QVERIFY(window.heartbeat && window.heartbeat->isRunning());
    QTest::qWait(300);

    // Each button: its page and exactly its feed commands.
    struct Row
    {
        QString key;
        QWidget *page;
        QStringList actions;
    };
    const QList<Row> rows{
        {QStringLiteral("Home"), window.view_window, {QStringLiteral("tick.unsubscribe"), QStringLiteral("kline.sync")}},
        {QStringLiteral("Study"), window.teach_window, {QStringLiteral("tick.unsubscribe")}},
        {QStringLiteral("Select"), window.view_window, {}},
        {QStringLiteral("settingWindow"), window.setting_window, {}},
    };
    const auto commands = [&world] {
        QStringList names = action_names(world.feed);
        names.removeAll(QStringLiteral("symbols_list.unsubscribe")); // the board's 101 when it held any
        names.removeAll(QStringLiteral("tick.subscribe"));           // once the history has been drawn
        return names;
    };
    for (const Row &row : rows) {
        QTest::qWait(400);
        world.feed.clear_frames();
        window.navigationInterface->widget(row.key)->click();
        QCOMPARE(window.stackedWidget->currentWidget(), row.page);
        // The commands arrive, however busy the machine; then no others follow.
        QTRY_COMPARE_WITH_TIMEOUT(commands(), row.actions, 10000);
        QTest::qWait(400);
        QCOMPARE(commands(), row.actions);
    }
    QVERIFY(window.view_window->select->isVisibleTo(window.view_window));
    // The chart tool bar's "教学" toggle opens and closes the info panel through the
    // window's view_window; the chart keeps the rest of the width.
    window.navigationInterface->widget(QStringLiteral("Home"))->click();
    auto *toggle = window.view_window->chart->chart_bar()->open_button();
    toggle->click();
    QVERIFY(window.view_window->info->isVisible());
    QTest::qWait(200); // the layout request is handled at the first pass of the loop
    const int with_info = window.view_window->chart->width();
    toggle->click();
    QVERIFY(!window.view_window->info->isVisible());
    QTRY_VERIFY(window.view_window->chart->width() > with_info);
    // Each market button, pressed twice: the board with that market's default filter, and
    // the chart's ticks ended.
    const QList<std::pair<QString, QString>> markets{{QStringLiteral("Stock"), QStringLiteral("stock")},
                                                     {QStringLiteral("Future"), QStringLiteral("future")},
                                                     {QStringLiteral("Foreign"), QStringLiteral("foreign")},
                                                     {QStringLiteral("Index"), QStringLiteral("index")},
                                                     {QStringLiteral("Index"), QStringLiteral("index")}};
    const auto subscribed_after_history = [&world] {
        const QStringList names = action_names(world.feed);
        const qsizetype sync = names.indexOf(QStringLiteral("kline.sync"));
        return sync >= 0 && names.indexOf(QStringLiteral("tick.subscribe"), sync) > sync;
    };
    for (const auto &[key, market] : markets) {
        // From the chart with its ticks followed.
        world.feed.clear_frames();
        window.navigationInterface->widget(QStringLiteral("Home"))->click();
        // The ticks of this history: a follow still on its way from before the click arrives
        // ahead of the click's history request, and a history answered after the market
        // button below would follow the ticks again.
        QTRY_VERIFY_WITH_TIMEOUT(subscribed_after_history(), 30000);
        world.feed.clear_frames();
        window.navigationInterface->widget(key)->click();
        QCOMPARE(window.stackedWidget->currentWidget(), window.table_window);
        QCOMPARE(T_SYMBOL().market().value_or(QString()), market);
        QTRY_VERIFY2_WITH_TIMEOUT(action_names(world.feed).contains(QStringLiteral("tick.unsubscribe")),
                                  qPrintable(key + QLatin1Char(' ') + action_names(world.feed).join(QLatin1Char(','))), 30000);
        QVERIFY(!action_names(world.feed).contains(QStringLiteral("kline.sync")));
    }

    // The tray: "隐藏" hides, a double click brings the window back maximised.
    window.hide_action->trigger();
    QVERIFY(window.isHidden());
    window.on_tray_icon_activated(QSystemTrayIcon::Trigger);
    QVERIFY(window.isHidden());
    window.on_tray_icon_activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(window.isVisible());
    QCOMPARE(window.tray_menu->actions().size(), 3);
    QCOMPARE(window.tray_menu->actions().at(0)->text(), QStringLiteral("最大化"));
    QCOMPARE(window.tray_menu->actions().at(2)->text(), QStringLiteral("退出"));

    // Pictures of the pages, light and dark.
    const QString dir = QStringLiteral(VORN_MAINWINDOW_SCREENSHOT_DIR);
    for (const bool dark : {false, true}) {
        fluent::setTheme(dark ? fluent::Theme::Dark : fluent::Theme::Light);
        for (const QString &key : {QStringLiteral("Home"), QStringLiteral("Study"), QStringLiteral("Stock"),
                                   QStringLiteral("settingWindow")}) {
            window.navigationInterface->widget(key)->click();
            QTest::qWait(800);
            QVERIFY(window.grab().save(dir + QStringLiteral("/main_%1_%2.png").arg(key, dark ? "dark" : "light")));
        }
    }
    fluent::setTheme(fluent::Theme::Light);

    // The tray's "退出": each step once, status of the quit path, no heartbeat left.
    window.quit_action->trigger();
    QCOMPARE(window.quit_count(), 1);
    QVERIFY(!window.heartbeat->isRunning());
    QVERIFY(!window.tray_icon->isVisible());
    bool logged_out = false;
    for (const auto &request : world.admin.requests())
        logged_out = logged_out || request.route == QStringLiteral("logout");
    QVERIFY(logged_out);
}

void TstMainWindow::splash_stays_with_the_feed_down()
{
    World world(false);
    MainWindow window(QStringLiteral("13800000000"));
    QVERIFY(window.is_constructed());
    QTest::qWait(3000);
    QVERIFY(window.splashScreen->isVisible());
    QCOMPARE(window.stackedWidget->currentWidget(), window.view_window);
    // The tray still works: hide, bring back, quit.
    window.hide_action->trigger();
    QVERIFY(window.isHidden());
    window.max_action->trigger();
    QVERIFY(window.isVisible());
    window.quit_action->trigger();
    QCOMPARE(window.quit_count(), 1);
}

void TstMainWindow::early_close_splash_waits_for_construction()
{
    World world;
    // close_splash comes at the first pass of events, long before the pages exist.
    bool called = false;
    QTimer::singleShot(0, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<MainWindow *>(top)) {
                QVERIFY(!window->is_constructed());
                window->close_splash();
                called = true;
            }
        }
    });
    MainWindow window(QStringLiteral("13800000000"));
    QVERIFY(called);
    QVERIFY(window.is_constructed());
    QVERIFY(!window.splashScreen->isVisible());
    QCOMPARE(window.stackedWidget->currentWidget(), window.teach_window);
    QCOMPARE(window.navigationInterface->currentRouteKey(), QStringLiteral("Study"));
    QVERIFY(window.windowState() & Qt::WindowMaximized);
}

void TstMainWindow::quit_during_construction()
{
    World world;
    // "退出" as soon as the tray offers it, while the pages are being built.
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<MainWindow *>(top);
            if (window != nullptr && window->quit_action != nullptr) {
                poll.stop();
                window->quit_action->trigger();
            }
        }
    });
    poll.start();
    MainWindow window(QStringLiteral("13800000000"));
    poll.stop();
    QVERIFY(window.is_quitting());
    QVERIFY(!window.is_constructed());
    QCOMPARE(window.quit_count(), 1);
    QVERIFY(!window.heartbeat); // none started after the quit
    QVERIFY(!window.tray_icon->isVisible());
    window.close(); // a later close only ends the loop again
    QCOMPARE(window.quit_count(), 1);
}

void TstMainWindow::profile_card_with_entries_missing()
{
    World world;
    USER_INFO().set_current_user(QJsonObject{{QStringLiteral("userName"), QStringLiteral("13800000000")}});
    world.admin.clear_requests();
    CustomTitleBar bar(nullptr);
    QVERIFY(bar.image_path.isEmpty());
    QVERIFY(world.admin.requests().isEmpty()); // nothing to download
    QVERIFY(bar.avatar->icon().isNull());
    QCOMPARE(bar.card->nameLabel->text(), QString());
    QCOMPARE(bar.card->deptLabel->text(), QString());
    QCOMPARE(bar.card->phoneLabel->text(), QString());
    QCOMPARE(bar.card->size(), QSize(320, 102));
    QCOMPARE(bar.card->styleSheet(), QStringLiteral("QLabel{color: #000000}"));
    // The avatar button follows the title, a 20 px spacing after it; 32 px high.
    QCOMPARE(bar.layout_box()->indexOf(bar.avatar), 4);
    QCOMPARE(bar.layout_box()->itemAt(5)->spacerItem()->sizeHint().width(), 20);
    QCOMPARE(bar.avatar->height(), 32);
}

void TstMainWindow::avatar_download_bounded_as_a_whole()
{
    World world;
    // The picture a byte every 400 ms: never a second without bytes, 39 s in all.
    world.admin.set_fallback([](const testsupport::PeerRequest &) {
        return PeerReply::bytes(AdminPeer::sample_png(), 200, QByteArrayLiteral("image/png")).with_trickle(1, 400);
    });
    testsupport::LogCapture log(QtCriticalMsg, true);
    QElapsedTimer clock;
    clock.start();
    CustomTitleBar bar(nullptr);
    const qint64 elapsed = clock.elapsed();
    QVERIFY(bar.image_path.isEmpty());
    QVERIFY(bar.avatar->icon().isNull());
    QVERIFY2(elapsed >= 4500, qPrintable(QString::number(elapsed)));
    // Ended by the whole call's limit, not by silence or pace.
    QCOMPARE(log.lines_with(QStringLiteral("time limit of 5000 ms reached")).size(), 1);
}

void TstMainWindow::quit_path_bounded_with_admin_silent()
{
    World world;
    MainWindow window(QStringLiteral("13800000000"));
    QVERIFY(window.is_constructed());
    // The service goes silent, and a heartbeat is stuck in the middle of its beat.
    world.admin.set_reply(QStringLiteral("logout"), PeerReply::never_answer());
    world.admin.set_reply(QStringLiteral("heartbeat"), PeerReply::never_answer());
    // The service's own limit far beyond the wait below: the quit path ends because of the
    // logout's short limit and the heartbeat's abort, not because the service's limit ran
    // out, however busy the machine. (How long it takes is a benchmark figure.)
    BackendSettings settings = QX().settings();
    settings.admin_timeout = 120s;
    QX().set_settings(settings);
    window.heartbeat->stop();
    QVERIFY(window.heartbeat->wait(60000));
    const int beats = world.admin.request_count(QStringLiteral("heartbeat"));
    window.start_heartbeat();
    QVERIFY(world.admin.wait_for_requests(beats + 1, QStringLiteral("heartbeat"), 30000)); // the beat in flight
    QElapsedTimer clock;
    clock.start();
    window.close();
    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(window.quit_count(), 1);
    QVERIFY(!window.heartbeat->isRunning());
}

void TstMainWindow::heartbeat_status_shown_then_quits()
{
    World world;
    testsupport::DialogWatcher notices;
    MainWindow window(QStringLiteral("13800000000"));
    world.admin.set_reply(QStringLiteral("heartbeat"), PeerReply::json(AdminPeer::refusal(500, QStringLiteral("账号已停用"))));
    window.heartbeat->stop();
    QVERIFY(window.heartbeat->wait(60000));
    window.start_heartbeat();
    QTRY_COMPARE_WITH_TIMEOUT(window.quit_count(), 1, 10000);
    QCOMPARE(notices.seen.value(0).title, QStringLiteral("登录提示"));
    QCOMPARE(notices.seen.value(0).content, QStringLiteral("账号已停用"));
}

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    register_resources();
    TstMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_main_window.moc"
