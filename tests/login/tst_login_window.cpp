// The login window driven for real: its form, the checks with their dialogs, the pre-fill,
// each path of the login sequence against loopback peers (with the requests they
// received, in order), the update offer and the hand-over, the environment override, and
// closing at each stage. Pictures of the entry page, the busy page and an error dialog, in
// both themes, are checked for what they show and saved (in VORN_SHOT_DIR when it is set).

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "fluent/check_box.h"
#include "fluent/combo_box.h"
#include "fluent/label.h"
#include "fluent/line_edit.h"
#include "fluent/progress_ring.h"
#include "fluent/round_menu.h"
#include "fluent/strong_body_label.h"
#include "login/login_window.h"
#include "login/setting_user.h"
#include "mainwindow/main_window.h"
#include "mainwindow/title_bar.h"
#include "mainwindow/update_avatar.h"
#include "mainwindow/update_pwd.h"
#include "login_fixture.h"
#include "settings/theme.h"
#include "support/log_capture.h"

using namespace logintest;

namespace {

const QString kPhone = QStringLiteral("13800000000");
const QString kPassword = QStringLiteral("demo123456");

QString today_time()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString yesterday_time()
{
    return QDateTime::currentDateTime().addDays(-1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Types the two fields and clicks the login button.
void attempt(LoginWindow &window, const QString &username, const QString &password)
{
    window.lineEdit_10->setText(username);
    window.lineEdit_9->setText(password);
    QTest::mouseClick(window.pushButton_3, Qt::LeftButton);
}

// Waits until `count` dialogs have been answered and the attempt has settled: the entry
// page is back, or the main window is open.
// How many pixels of a region of a picture have a colour, and how many stand out from the
// region's background (text, dots).
int pixels_of(const QImage &picture, const QRect &region, const QColor &colour)
{
    int n = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                         + std::abs(c.blue() - colour.blue()) < 30 ? 1 : 0;
        }
    return n;
}

int ink_in(const QImage &picture, const QRect &region)
{
    const int ground = qGray(picture.pixel(region.center().x(), region.top() + 2));
    int n = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            n += std::abs(qGray(picture.pixel(x, y)) - ground) > 60 ? 1 : 0;
    return n;
}

bool settle(LoginWindow &window, DialogWatcher &dialogs, int count)
{
    return QTest::qWaitFor(
        [&] {
            return dialogs.seen.size() >= count
                && (window.stackedWidget->currentIndex() == 0 || window.home_window() != nullptr);
        },
        15000);
}

} // namespace

class TstLoginWindow final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<LoginEnv>();
    }
    void cleanup()
    {
        // A hand-over to the main window leaves the setting of a logged-in program.
        QApplication::setQuitOnLastWindowClosed(true);
        m_env.reset();
        qunsetenv("LOGIN_USERNAME");
        qunsetenv("LOGIN_PASSWORD");
    }

    void form_tree_and_texts();
    void size_limits_and_picture_cover();
    void checks_data();
    void checks();
    void enter_starts_nothing();
    void prefill_from_latest_stored_user();
    void sequence_data();
    void sequence();
    void stop_before_start_reports_nothing();
    void update_offer_declined_opens_main_window();
    void update_offer_confirmed_starts_updater_without_logout();
    void missing_updater_is_shown_and_login_goes_on();
    void environment_override_sends_its_values_only();
    void closing_before_login_sends_nothing();
    void closing_with_a_token_logs_out_bounded();
    void closing_during_download_ends_cleanly();
    void hidden_in_the_tray_a_closed_pop_up_keeps_running_data();
    void hidden_in_the_tray_a_closed_pop_up_keeps_running();
    void pictures();

private:
    std::unique_ptr<LoginEnv> m_env;
};

void TstLoginWindow::form_tree_and_texts()
{
    // The bare form first: its own title, before a window sets another.
    QWidget bare;
    Ui_Form form;
    form.setupUi(&bare);
    QCOMPARE(bare.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(bare.objectName(), QStringLiteral("Form"));
    QCOMPARE(bare.size(), QSize(750, 500));

    LoginWindow window;
    QCOMPARE(window.objectName(), QStringLiteral("Form"));
    QCOMPARE(window.windowTitle(), QStringLiteral("岚枢律动行情系统"));
    QCOMPARE(window.size(), QSize(750, 500));
    QCOMPARE(window.stackedWidget->currentIndex(), 0);
    QCOMPARE(window.stackedWidget->widget(0), window.page);
    QCOMPARE(window.stackedWidget->widget(1), window.page_2);
    QVERIFY(window.checkBox_3->isChecked());
    QVERIFY(!window.label->hasScaledContents());

    // The entry column's items, in order.
    QList<QWidget *> items;
    for (int i = 0; i < window.verticalLayout->count(); ++i)
        items << window.verticalLayout->itemAt(i)->widget();
    const QList<QWidget *> expected{nullptr,           window.label_10,   window.widget_3,    window.label_12,
                                    window.comboBox,   window.label_14,   window.lineEdit_10, window.label_13,
                                    window.lineEdit_9, window.checkBox_3, window.pushButton_3, static_cast<QWidget *>(nullptr)};
    QCOMPARE(items, expected);
    QCOMPARE(window.verticalLayout->spacing(), 8);
    QCOMPARE(window.verticalLayout->contentsMargins(), QMargins(30, 0, 30, 0));
    QCOMPARE(window.horizontalLayout_3->contentsMargins(), QMargins(0, 0, 0, 15));
    QCOMPARE(window.verticalLayout_4->spacing(), 30);

    const QString greeting = QStringLiteral("Hi\uFF0C欢迎使用岚枢律动");
    QCOMPARE(window.label_10->text(), greeting);
    QCOMPARE(window.label_15->text(), greeting);
    QCOMPARE(window.label_12->text(), QStringLiteral("服务器"));
    QCOMPARE(window.comboBox->count(), 2);
    QCOMPARE(window.comboBox->itemText(0), QStringLiteral("岚枢数据分析服务器"));
    QCOMPARE(window.comboBox->itemText(1), QStringLiteral("岚枢服务器2"));
    QCOMPARE(window.label_14->text(), QStringLiteral("用户名"));
    QVERIFY(window.lineEdit_10->placeholderText().contains(QLatin1Char('@')));
    QVERIFY(window.lineEdit_10->isClearButtonEnabled());
    QCOMPARE(window.label_13->text(), QStringLiteral("密码"));
    QCOMPARE(window.lineEdit_9->placeholderText(), QString(12, QChar(0x2022)));
    QCOMPARE(window.lineEdit_9->echoMode(), QLineEdit::Password);
    QCOMPARE(window.checkBox_3->text(), QStringLiteral("记住密码"));
    QCOMPARE(window.pushButton_3->text(), QStringLiteral("登录"));
    QCOMPARE(window.label_16->text(), QStringLiteral("登录中"));

    // The ring has no name: only the member reaches it.
    QVERIFY(window.spinner->objectName().isEmpty());
    QCOMPARE(window.findChild<QWidget *>(QStringLiteral("spinner")), nullptr);
    QCOMPARE(window.spinner->parentWidget(), window.widget_2);

    // The title bar lies over the content with only its close button.
    auto *bar = qobject_cast<fluent::SplitTitleBar *>(window.titleBar());
    QVERIFY(bar != nullptr);
    QVERIFY(bar->minBtn->isHidden() && bar->maxBtn->isHidden() && !bar->closeBtn->isHidden());
    QCOMPARE(window.styleSheet(), QStringLiteral("LoginWindow{background: #f9f9f9}"));
}

void TstLoginWindow::size_limits_and_picture_cover()
{
    LoginWindow window;
    QCOMPARE(window.minimumSize(), QSize(700, 500));
    QCOMPARE(window.maximumSize(), QSize(1198, 1024));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const QSize size : {QSize(700, 500), QSize(750, 500), QSize(900, 700), QSize(1198, 1024), QSize(1198, 500),
                             QSize(2000, 2000), QSize(300, 200)}) {
        window.resize(size);
        QTest::qWait(20);
        QVERIFY(window.width() >= 700 && window.width() <= 1198);
        QCOMPARE(window.widget->width(), 360);
        // The picture covers the label: one side matches, the other is at least as large.
        const QSize picture = window.label->pixmap().size();
        const QSize label = window.label->size();
        QVERIFY2(picture.width() >= label.width() && picture.height() >= label.height(),
                 qPrintable(QStringLiteral("%1x%2 over %3x%4").arg(picture.width()).arg(picture.height())
                                .arg(label.width()).arg(label.height())));
        QVERIFY(picture.width() == label.width() || picture.height() == label.height());
        QCOMPARE(label.width() + 360, window.width());
    }
}

void TstLoginWindow::checks_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    // The dialog's content; empty: accepted (the attempt goes to the backend).
    QTest::addColumn<QString>("message");

    const QString empty = QStringLiteral("请输入用户名密码");
    const QString phone = QStringLiteral("请输入正确的手机号");
    const QString short_pw = QStringLiteral("密码不能少于6位");
    QTest::newRow("empty name") << "" << "abcdef" << empty;
    QTest::newRow("empty password") << "13800000000" << "" << empty;
    QTest::newRow("spaces are not empty") << "   " << "abcdef" << phone;
    QTest::newRow("admin") << "admin" << "abcdef" << "";
    QTest::newRow("Admin") << "Admin" << "abcdef" << phone;
    QTest::newRow("leading space admin") << " admin" << "abcdef" << phone;
    QTest::newRow("second digit 2") << "12800000000" << "abcdef" << phone;
    QTest::newRow("second digit 3") << "13800000000" << "abcdef" << "";
    QTest::newRow("second digit 9") << "19912345678" << "abcdef" << "";
    QTest::newRow("ten digits") << "1380000000" << "abcdef" << phone;
    QTest::newRow("twelve digits") << "138000000001" << "abcdef" << phone;
    QTest::newRow("plus one") << "+11234567890" << "abcdef" << "";
    QTest::newRow("trailing space") << "13800000000 " << "abcdef" << phone;
    QTest::newRow("plus one trailing space") << "+11234567890 " << "abcdef" << phone;
    QTest::newRow("full-width digits") << "１３８００００００００" << "abcdef" << phone;
    QTest::newRow("five characters") << "13800000000" << "abcde" << short_pw;
    QTest::newRow("six characters") << "13800000000" << "abcdef" << "";
    // Five emoji are ten UTF-16 units but five characters.
    QTest::newRow("five emoji") << "13800000000" << "😀😀😀😀😀" << short_pw;
    QTest::newRow("six emoji") << "13800000000" << "😀😀😀😀😀😀" << "";
    QTest::newRow("name before length") << "12800000000" << "abc" << phone;
}

void TstLoginWindow::checks()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, message);
    // An accepted attempt is refused by the service, so each row ends on the entry page.
    m_env->admin.set_reply(QStringLiteral("login"),
                           PeerReply::json(AdminPeer::refusal(500, QStringLiteral("用户不存在/密码错误"))));
    LoginWindow window;
    DialogWatcher dialogs;
    attempt(window, username, password);
    QVERIFY(settle(window, dialogs, 1));
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen.first().title, QStringLiteral("错误"));
    QVERIFY(!dialogs.seen.first().cancel_shown);
    if (message.isEmpty()) {
        QCOMPARE(dialogs.seen.first().content, QStringLiteral("用户不存在/密码错误"));
        QCOMPARE(m_env->admin_routes(), QStringList{QStringLiteral("login")});
        QCOMPARE(window.username(), username);
    } else {
        QCOMPARE(dialogs.seen.first().content, message);
        QCOMPARE(m_env->admin.request_count(), 0);
        QCOMPARE(window.thread(), nullptr);
    }
    QCOMPARE(window.lineEdit_10->text(), username);
    QCOMPARE(window.lineEdit_9->text(), password);
}

void TstLoginWindow::enter_starts_nothing()
{
    LoginWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    DialogWatcher dialogs;
    window.lineEdit_10->setText(kPhone);
    window.lineEdit_9->setText(kPassword);
    QTest::keyClick(window.lineEdit_10, Qt::Key_Return);
    QTest::keyClick(window.lineEdit_9, Qt::Key_Enter);
    QTest::qWait(200);
    QVERIFY(dialogs.seen.isEmpty());
    QCOMPARE(window.thread(), nullptr);
    QCOMPARE(window.stackedWidget->currentIndex(), 0);
    QCOMPARE(m_env->admin.request_count(), 0);
}

void TstLoginWindow::prefill_from_latest_stored_user()
{
    m_env->store_user(QStringLiteral("13900000000"), QStringLiteral("older-pass"), QStringLiteral("2024-01-01 09:00:00"));
    m_env->store_user(kPhone, kPassword, QStringLiteral("2024-03-01 09:00:00"));
    LoginWindow window;
    QCOMPARE(window.lineEdit_10->text(), kPhone);
    QCOMPARE(window.lineEdit_9->text(), kPassword);
    QCOMPARE(window.username(), kPhone);
    // The remember box is read once, while the window is built.
    window.checkBox_3->setChecked(false);
    QCOMPARE(window.lineEdit_9->text(), kPassword);

    // Nothing stored: the fields stay empty.
    m_env.reset();
    m_env = std::make_unique<LoginEnv>();
    LoginWindow fresh;
    QVERIFY(fresh.lineEdit_10->text().isEmpty());
    QVERIFY(fresh.lineEdit_9->text().isEmpty());
}

void TstLoginWindow::sequence_data()
{
    QTest::addColumn<QString>("stored_time"); // empty: no stored row; "-": row without tables
    QTest::addColumn<bool>("tables");
    QTest::addColumn<QString>("script");      // what the peers do differently
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("routes");
    QTest::addColumn<int>("downloads");       // code-list requests (four per download)

    const QStringList full{"login", "getInfo", "heartbeat", "system/update/list"};
    const QString write_failed = QStringLiteral("写入码表失败，请检查网络和写入权限，再重试");
    QTest::newRow("backend unreachable")
        << "" << false << "unreachable" << "网络连接失败" << "请检查网络" << QStringList{} << 0;
    QTest::newRow("no stored row: download")
        << "" << false << "" << "登陆提示" << "登陆成功" << full << 4;
    QTest::newRow("stored today, tables there: no download")
        << "today" << true << "" << "登陆提示" << "登陆成功" << full << 0;
    QTest::newRow("stored yesterday: download")
        << "yesterday" << true << "" << "登陆提示" << "登陆成功" << full << 4;
    QTest::newRow("stored today, tables missing: download")
        << "today" << false << "" << "登陆提示" << "登陆成功" << full << 4;
    QTest::newRow("slashes in update_time")
        << "2024/03/01 09:00:00" << true << "" << "错误" << write_failed << QStringList{"login", "logout"} << 0;
    QTest::newRow("empty update_time")
        << "empty" << true << "" << "错误" << write_failed << QStringList{"login", "logout"} << 0;
    QTest::newRow("one market lists nothing: fresh store")
        << "" << false << "foreign-empty" << "登陆提示" << "登陆成功" << full << 4;
    QTest::newRow("one market lists nothing: stored lists kept")
        << "yesterday" << true << "foreign-empty" << "登陆提示" << "登陆成功" << full << 4;
    QTest::newRow("failed download logs out")
        << "" << false << "codes-fail" << "错误" << "future 码表下载失败，请检查数据服务器连接"
        << QStringList{"login", "logout"} << 2;
    QTest::newRow("user record refused stays logged in")
        << "today" << true << "getinfo-fail" << "错误" << "网络连接失败" << QStringList{"login", "getInfo"} << 0;
    QTest::newRow("heartbeat refused stays logged in")
        << "today" << true << "heartbeat-fail" << "错误" << "心跳失败"
        << QStringList{"login", "getInfo", "heartbeat"} << 0;
    QTest::newRow("no version listed")
        << "today" << true << "no-version" << "错误" << "网络连接失败" << full << 0;
    QTest::newRow("duplicate login")
        << "today" << true << "duplicate" << "错误" << "用户重复登陆，如果上次异常退出请等待2分钟" << QStringList{"login"} << 0;
}

void TstLoginWindow::sequence()
{
    QFETCH(QString, stored_time);
    QFETCH(bool, tables);
    QFETCH(QString, script);
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QStringList, routes);
    QFETCH(int, downloads);

    LoginEnv &env = *m_env;
    if (!stored_time.isEmpty()) {
        const QString time = stored_time == QLatin1String("today")       ? today_time()
                             : stored_time == QLatin1String("yesterday") ? yesterday_time()
                             : stored_time == QLatin1String("empty")     ? QString()
                                                                         : stored_time;
        env.store_user(kPhone, kPassword, time);
    }
    if (tables)
        env.store_code_tables();
    if (script == QLatin1String("unreachable")) {
        // Nothing listens there: the login gives no text at all.
        BackendSettings nowhere = env.settings();
        testsupport::AdminPeer closed;
        nowhere.web_url = closed.base_url();
        env.qx->set_settings(nowhere);
    }
    else if (script == QLatin1String("foreign-empty"))
        env.data.set_codes_reply(QStringLiteral("foreign"), PeerReply::bytes("[]", 200, "application/json"));
    else if (script == QLatin1String("codes-fail"))
        env.data.set_codes_reply(QStringLiteral("future"), PeerReply::bytes("gone", 500));
    else if (script == QLatin1String("getinfo-fail"))
        env.admin.set_reply(QStringLiteral("getInfo"), PeerReply::json(AdminPeer::refusal(401, QStringLiteral("未登录"))));
    else if (script == QLatin1String("heartbeat-fail"))
        env.admin.set_reply(QStringLiteral("heartbeat"), PeerReply::json(AdminPeer::refusal(500, QStringLiteral("心跳失败"))));
    else if (script == QLatin1String("no-version"))
        env.admin.set_reply(QStringLiteral("system/update/list"), PeerReply::json(AdminPeer::list_reply({})));
    else if (script == QLatin1String("duplicate"))
        env.admin.set_reply(QStringLiteral("login"),
                            PeerReply::json(AdminPeer::refusal(500, QStringLiteral("用户重复登陆"))));

    LoginWindow window;
    DialogWatcher dialogs;
    attempt(window, kPhone, kPassword);
    QCOMPARE(window.stackedWidget->currentIndex(), 1); // busy while the attempt runs
    QVERIFY(settle(window, dialogs, 1));
    QTest::qWait(50); // a second report would have arrived by now
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen.first().title, title);
    QCOMPARE(dialogs.seen.first().content, content);
    const bool success = title == QStringLiteral("登陆提示");
    // After a login the main window makes requests of its own (avatar, heartbeat).
    // A refusal's logout may reach the peer after the message was answered: wait for it.
    QTRY_COMPARE_WITH_TIMEOUT(success ? env.admin_routes().mid(0, routes.size()) : env.admin_routes(), routes, 30000);
    QCOMPARE(env.code_downloads(), downloads);

    QCOMPARE(window.home_window() != nullptr, success);
    QCOMPARE(window.isVisible(), false);
    if (success) {
        auto *home = qobject_cast<MainWindow *>(window.home_window());
        QVERIFY(home != nullptr && home->isVisible());
        QCOMPARE(home->username, kPhone);
        QVERIFY(!window.thread()->running()); // stopped once the main window took over
        // The stored row now dates from today, so the next attempt downloads nothing.
        const auto row = env.db->query_current_user();
        QVERIFY(row && row->value(QStringLiteral("update_time")).toString().startsWith(
                           QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    } else {
        QCOMPARE(window.stackedWidget->currentIndex(), 0);
    }
}

void TstLoginWindow::stop_before_start_reports_nothing()
{
    SettingUser worker(kPhone, kPassword);
    QSignalSpy reports(&worker, &SettingUser::finished);
    worker.stop();
    worker.start();
    QVERIFY(worker.wait(60000));
    QTest::qWait(50);
    QCOMPARE(reports.size(), 0);
    QCOMPARE(m_env->admin.request_count(), 0);
    QCOMPARE(m_env->user->username(), kPhone); // the constructor's "init" did run
}

void TstLoginWindow::update_offer_declined_opens_main_window()
{
    m_env->set_server_version(QStringLiteral("2.50"));
    LoginWindow window;
    DialogWatcher dialogs;
    dialogs.confirm = false;
    attempt(window, kPhone, kPassword);
    QVERIFY(QTest::qWaitFor([&] { return window.home_window() != nullptr; }, 15000));
    QCOMPARE(dialogs.seen.size(), 1); // no "登陆提示" after a declined offer
    QCOMPARE(dialogs.seen.first().title, QStringLiteral("版本更新"));
    QCOMPARE(dialogs.seen.first().content, QStringLiteral("有新版本，是否更新？"));
    QVERIFY(dialogs.seen.first().cancel_shown);
}

void TstLoginWindow::update_offer_confirmed_starts_updater_without_logout()
{
    // A stand-in updater in the working directory records where and how it was started.
    QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("updater"));
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nprintf '%s\\n%s\\n' \"$(pwd)\" \"$#\" > \"$(dirname \"$0\")/ran.tmp\"\n"
                   "mv \"$(dirname \"$0\")/ran.tmp\" \"$(dirname \"$0\")/ran.txt\"\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString old_dir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));

    m_env->set_server_version(QStringLiteral("2.4"));
    LoginWindow window;
    window.show();
    DialogWatcher dialogs;
    attempt(window, kPhone, kPassword);
    const bool ran = QTest::qWaitFor([&] { return QFile::exists(folder.filePath(QStringLiteral("ran.txt"))); }, 15000);
    // Ending the program's event loop also asks the windows to close: that close must not
    // run the quit path (no logout).
    window.close();
    QDir::setCurrent(old_dir);
    QVERIFY(ran);
    QFile record(folder.filePath(QStringLiteral("ran.txt")));
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(QDir(lines.value(0)).canonicalPath(), QDir(folder.path()).canonicalPath());
    QCOMPARE(lines.value(1), QStringLiteral("0")); // no arguments

    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(window.home_window(), nullptr);
    QTest::qWait(100);
    QCOMPARE(m_env->admin.request_count(QStringLiteral("logout")), 0);
    QVERIFY(!window.thread()->running());
}

void TstLoginWindow::missing_updater_is_shown_and_login_goes_on()
{
    QTemporaryDir empty_folder;
    const QString old_dir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(empty_folder.path()));
    m_env->set_server_version(QStringLiteral("2.6"));
    LoginWindow window;
    DialogWatcher dialogs;
    attempt(window, kPhone, kPassword);
    const bool opened = QTest::qWaitFor([&] { return window.home_window() != nullptr; }, 15000);
    QDir::setCurrent(old_dir);
    QVERIFY(opened);
    QCOMPARE(dialogs.seen.size(), 2);
    QCOMPARE(dialogs.seen.at(0).title, QStringLiteral("版本更新"));
    QCOMPARE(dialogs.seen.at(1).title, QStringLiteral("错误"));
    QVERIFY(dialogs.seen.at(1).content.contains(QStringLiteral("updater")));
    QCOMPARE(m_env->admin.request_count(QStringLiteral("logout")), 0);
}

void TstLoginWindow::environment_override_sends_its_values_only()
{
    const QString env_name = QStringLiteral("19911112222");
    const QString env_password = QStringLiteral("env-secret-7731");
    const QString typed_password = QStringLiteral("typed-secret-5520");
    qputenv("LOGIN_USERNAME", env_name.toUtf8());
    qputenv("LOGIN_PASSWORD", env_password.toUtf8());
    testsupport::LogCapture log(QtInfoMsg);
    {
        LoginWindow window;
        DialogWatcher dialogs;
        attempt(window, kPhone, typed_password);
        QVERIFY(QTest::qWaitFor([&] { return window.home_window() != nullptr; }, 15000));
        window.close();
    }
    const QJsonObject body = m_env->admin.last_request(QStringLiteral("login"))->json().toObject();
    QCOMPARE(body.value(QStringLiteral("username")).toString(), env_name);
    QCOMPARE(body.value(QStringLiteral("password")).toString(), env_password);
    // The store and the user record keep what was typed.
    LoginEnv &env = *m_env;
    QCOMPARE(env.user->username(), kPhone);
    const auto saved = DBMain(env.env.data_dir()).query_save_user();
    QVERIFY(saved.has_value());
    QCOMPARE(saved->username, kPhone);
    QCOMPARE(saved->password, typed_password);
    QVERIFY(!log.lines().isEmpty());
    for (const QString &secret : {env_name, env_password, typed_password})
        QVERIFY2(log.lines_with(secret).isEmpty(), qPrintable(secret));
}

void TstLoginWindow::closing_before_login_sends_nothing()
{
    LoginWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
    QTest::qWait(50);
    QCOMPARE(m_env->admin.request_count(), 0);
    // The store is closed: the last step of the short quit path.
    QVERIFY(!m_env->db->query_save_user().has_value());
}

void TstLoginWindow::closing_with_a_token_logs_out_bounded()
{
    // A failed heartbeat leaves the account logged in; the service then stops answering.
    m_env->store_user(kPhone, kPassword, today_time());
    m_env->store_code_tables();
    m_env->admin.set_reply(QStringLiteral("heartbeat"), PeerReply::json(AdminPeer::refusal(500, QStringLiteral("心跳失败"))));
    BackendSettings slow = m_env->settings();
    slow.admin_timeout = 120s; // the service's own limit, far beyond the bound checked below
    m_env->qx->set_settings(slow);

    LoginWindow window;
    window.show();
    DialogWatcher dialogs;
    attempt(window, kPhone, kPassword);
    QVERIFY(settle(window, dialogs, 1));
    QCOMPARE(dialogs.seen.first().content, QStringLiteral("心跳失败"));
    m_env->admin.set_reply(QStringLiteral("logout"), PeerReply::never_answer());

    QElapsedTimer clock;
    clock.start();
    window.close();
    const qint64 took = clock.elapsed();
    QCOMPARE(m_env->admin.request_count(QStringLiteral("logout")), 1);
    QVERIFY2(took < 60000, qPrintable(QString::number(took))); // the logout's own short limit, not the service's
}

void TstLoginWindow::closing_during_download_ends_cleanly()
{
    // An older code list is in the store; the new one never comes.
    m_env->store_code_tables();
    m_env->data.set_codes_reply(QStringLiteral("stock"), PeerReply::never_answer());
    auto window = std::make_unique<LoginWindow>();
    window->show();
    DialogWatcher dialogs;
    attempt(*window, kPhone, kPassword);
    QVERIFY(m_env->data.wait_for_requests(1, QStringLiteral("market_codes"), 10000));

    window->close();
    QVERIFY(window->thread() == nullptr || !window->thread()->isRunning());
    QTest::qWait(200);
    QVERIFY(dialogs.seen.isEmpty()); // a stopped attempt reports nothing
    QCOMPARE(m_env->admin.request_count(QStringLiteral("logout")), 1);
    window.reset();

    // The store kept the older lists whole.
    DBMain reopened(m_env->env.data_dir());
    for (const QString &market : kMarkets) {
        const auto frame = reopened.sql_to_df(market + QStringLiteral("_codes"));
        QVERIFY(frame.has_value());
        QCOMPARE(frame->row_count(), 3);
    }
}

void TstLoginWindow::hidden_in_the_tray_a_closed_pop_up_keeps_running_data()
{
    QTest::addColumn<QString>("choice");
    QTest::newRow("password dialog") << QStringLiteral("修改密码");
    QTest::newRow("avatar dialog") << QStringLiteral("修改头像");
}

void TstLoginWindow::hidden_in_the_tray_a_closed_pop_up_keeps_running()
{
    QFETCH(QString, choice);
    LoginWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The login window keeps Qt's default: closing it ends the program.
    QVERIFY(QApplication::quitOnLastWindowClosed());
    DialogWatcher dialogs;
    attempt(window, kPhone, kPassword);
    QVERIFY(settle(window, dialogs, 1));
    auto *home = qobject_cast<MainWindow *>(window.home_window());
    QVERIFY(home != nullptr && home->is_constructed());

    // "隐藏" in the tray, then a parentless dialog of the account menu, opened and closed.
    home->hide_action->trigger();
    QVERIFY(home->isHidden());
    auto *bar = qobject_cast<CustomTitleBar *>(home->titleBar());
    QVERIFY(bar != nullptr);
    QAction *entry = nullptr;
    for (QAction *action : bar->menu->actions())
        entry = action->text() == choice ? action : entry;
    QVERIFY(entry != nullptr);
    entry->trigger();
    QPointer<QWidget> pop_up = choice == QStringLiteral("修改密码") ? QPointer<QWidget>(bar->update_pwd.data())
                                                                   : QPointer<QWidget>(bar->update_avatar.data());
    QVERIFY(pop_up && pop_up->isVisible() && pop_up->parentWidget() == nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(pop_up));

    // Closed in the program's own event loop. A program that ends leaves the loop with 0;
    // one that goes on reaches the mark posted once the dialog is gone, after anything
    // its closing posted.
    QObject::connect(pop_up, &QObject::destroyed, qApp, [] {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(7); });
    });
    QTimer::singleShot(0, pop_up, [pop_up] { pop_up->close(); });
    QCOMPARE(QApplication::exec(), 7);
    QVERIFY(pop_up.isNull());
    QVERIFY(home->isHidden());
    QCOMPARE(home->quit_count(), 0);
    QVERIFY(home->tray_icon->isVisible());
    QCOMPARE(m_env->admin.request_count(QStringLiteral("logout")), 0);

    // "退出" runs the quit path: one logout, and the loop ends.
    QTimer::singleShot(0, home, [home] { home->quit_action->trigger(); });
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(home->quit_count(), 1);
    QCOMPARE(m_env->admin.request_count(QStringLiteral("logout")), 1);
}

void TstLoginWindow::pictures()
{
    // The pictures go to VORN_SHOT_DIR, for looking at by eye, or else to a folder of their
    // own; either way each is checked for what it must show.
    QTemporaryDir own;
    const QString dir = qEnvironmentVariableIsEmpty("VORN_SHOT_DIR") ? own.path() : qEnvironmentVariable("VORN_SHOT_DIR");
    QVERIFY(QDir().mkpath(dir));
    for (const QString &mode : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
        m_env.reset();
        m_env = std::make_unique<LoginEnv>();
        m_env->write_theme(mode);
        // The refusal comes late enough for the busy page to be pictured, whatever the load,
        // and far inside the service's limit.
        BackendSettings patient = m_env->settings();
        patient.admin_timeout = 120s;
        m_env->qx->set_settings(patient);
        m_env->admin.set_reply(QStringLiteral("login"),
                               PeerReply::json(AdminPeer::refusal(500, QStringLiteral("用户不存在/密码错误"))).with_delay(6000));
        LoginWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const bool dark = mode == QStringLiteral("Dark");
        const QString tag = mode.toLower();
        const QColor accent = fluent::themeColor();
        const auto in = [&window](const QWidget *w) { return QRect(w->mapTo(&window, QPoint()), w->size()); };
        window.lineEdit_10->setText(kPhone);
        window.lineEdit_9->setText(kPassword);
        QTest::qWait(100);
        const QImage entry = window.grab().toImage();
        QVERIFY(entry.save(dir + QStringLiteral("/login_entry_%1.png").arg(tag)));
        // The entry page: the form on the theme's background, the typed name and the
        // password's dots, "记住密码" ticked and "登录" in the accent colour.
        QCOMPARE(qGray(entry.pixel(entry.width() - 20, entry.height() - 20)) < 100, dark);
        QVERIFY(ink_in(entry, in(window.lineEdit_10)) > 50);
        QVERIFY(ink_in(entry, in(window.lineEdit_9)) > 50);
        QVERIFY(pixels_of(entry, in(window.checkBox_3), accent) > 20);
        const QRect button = in(window.pushButton_3);
        QVERIFY(pixels_of(entry, button, accent) > button.width() * button.height() / 2);

        DialogWatcher dialogs;
        QImage error;
        QString error_text;
        dialogs.on_open = [&](fluent::MessageBox *box) {
            QTest::qWait(100);
            error = box->grab().toImage();
            error_text = box->contentLabel->text();
            error.save(dir + QStringLiteral("/login_error_%1.png").arg(tag));
        };
        QTest::mouseClick(window.pushButton_3, Qt::LeftButton);
        QTest::qWait(400);
        QCOMPARE(window.stackedWidget->currentIndex(), 1);
        const QImage busy = window.grab().toImage();
        QVERIFY(busy.save(dir + QStringLiteral("/login_busy_%1.png").arg(tag)));
        // The busy page: the ring turning in the accent colour where the form was, no button.
        QVERIFY(pixels_of(busy, in(window.spinner), accent) > 20);
        QCOMPARE(pixels_of(busy, button, accent), 0);
        QCOMPARE(qGray(busy.pixel(busy.width() - 20, busy.height() - 20)) < 100, dark);
        QVERIFY(settle(window, dialogs, 1));
        // The refusal: its text on a box in the theme, with the accent "确定".
        QCOMPARE(error_text, QStringLiteral("用户不存在/密码错误"));
        QVERIFY(!error.isNull());
        QCOMPARE(qGray(error.pixel(10, 10)) < 100, dark);
        QVERIFY(pixels_of(error, error.rect(), accent) > 500);
    }
}

int main(int argc, char **argv)
{
    // A login opens the main window, whose chart is a web view: set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TstLoginWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_login_window.moc"
