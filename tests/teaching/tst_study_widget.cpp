// The prediction composer against a real chart card on a loopback feed, the admin peer
// and a real store: screenshot, range, lookup, upload, the case shown, its submission,
// every notice, and the mends (file names, instrument switches, resets, odd drawings).

#include <QtTest>

#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>

#include "chart/chart_interface.h"
#include "chart/frameless_web_engine_view.h"
#include "fluent/strong_body_label.h"
#include <QLayout>
#include <QWebEnginePage>
#include "support/screens/chart_env.h"
#include "core/signal_bus.h"
#include "fluent/label.h"
#include "fluent/push_buttons.h"
#include "fluent/text_edit.h"
#include "settings/theme.h"
#include "support/feed_peer.h"
#include "support/log_capture.h"
#include "teaching/symbol_detail.h"
#include "teaching/study_widget.h"
#include "teaching_fixture.h"
#include "teaching_host.h"

using namespace teachingtest;
using testsupport::AdminPeer;
using testsupport::PeerReply;

namespace {

// The three values that tie a drawing to an instrument and open it on the chart. Drawings are
// stored and deleted by code and market, the name is for display.
struct Instrument
{
    QString code;
    QString name;
    QString market;
};
// The pair differs in what SYMBOL() knows of it: the stock has a number of digits, the future has
// none. values_rounded_by_digits() relies on that difference.
const Instrument kStock{QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("stock")};
const Instrument kFuture{QStringLiteral("ZZ2412"), QStringLiteral("未收录合约"), QStringLiteral("future")};

// Builds a drawing record in the form the store takes. "key" is the period it was drawn on, such
// as D1, and "name" is the tool. Those two and the number of complete points decide whether a
// drawing counts as a measurement of the current period.
QJsonObject drawing(const QString &id, const QString &name, const QString &key, const QJsonArray &points)
{
    return {{QStringLiteral("key"), key}, {QStringLiteral("id"), id}, {QStringLiteral("name"), name},
            {QStringLiteral("mode"), QStringLiteral("weak_magnet")}, {QStringLiteral("points"), points},
            {QStringLiteral("styles"), QJsonObject()}, {QStringLiteral("extendData"), QJsonValue()}};
}

QJsonObject pt(qint64 ms, double value)
{
    return {{QStringLiteral("timestamp"), ms}, {QStringLiteral("value"), value}, {QStringLiteral("dataIndex"), 1}};
}

// 2024-05-06 09:30:00 and the next day, local (the tests run in Asia/Shanghai).
constexpr qint64 kA = 1714959000000;
// Exactly 86,400,000 ms after kA, so the two points of a case have the same time of day on
// neighbouring dates.
constexpr qint64 kB = 1715045400000;

} // namespace

// One window with its chart, one store and one admin peer serve the whole run, because loading the
// chart page is slow. init() brings them back to a known state before each test, so whatever a new
// test changes must be undone there or in the test itself.
class TestStudyWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void panel_at_construction_and_after_reset();
    void case_built_shown_and_submitted_data();
    void case_built_shown_and_submitted();
    void values_rounded_by_digits_data();
    void values_rounded_by_digits();
    void notices_data();
    void notices();
    void unreadable_drawings_are_skipped();
    void submission_refused_keeps_the_case();
    void silent_peer_ends_in_notices();
    void hostile_code_stays_in_screenshot_folder();
    void data_folder_read_at_each_screenshot();
    void no_chart_card_no_picture();
    void switch_before_the_answer_builds_nothing();
    void reset_then_submit_sends_nothing();
    void range_texts();
    void picture_label_sizes_data();
    void picture_label_sizes();
    void screenshots();

private:
    // Opens an instrument on the shared chart and returns once its bars are loaded. A failed check
    // in this helper or in seed() marks the test as failed but returns from the helper alone.
    void open(const Instrument &instrument, const QString &prion = QStringLiteral("D1"));
    // Writes straight to the store, after init() has opened the chart. The composer must therefore
    // look the drawings up when the screenshot is taken.
    void seed(const QJsonObject &r, const Instrument &instrument = kStock)
    {
        QVERIFY(m_env->db.insert_overlays(instrument.code, instrument.market, r));
    }
    // Seeds what a successful case needs: a single measurement on D1 with two complete points. The
    // code is part of the id, so boxes for both instruments can stand side by side. The default
    // 10.126 needs rounding, which the case test uses.
    void seed_case(const Instrument &instrument = kStock, double a = 10.126, double b = 11.5)
    {
        seed(drawing(QStringLiteral("box-") + instrument.code, QStringLiteral("tamkXiang"), QStringLiteral("D1"),
                     {pt(kA, a), pt(kB, b)}),
             instrument);
    }
    // "截图", then waits until the attempt ended: a case held or a notice seen.
    bool shoot_and_wait();
    StudyWidget *study() const { return m_host->study(); }

    TeachingEnv *m_t = nullptr;
    std::unique_ptr<TeachingEnv> m_teach;
    std::unique_ptr<testsupport::FeedPeer> m_peer;
    // Built on *m_peer and declared after it, so it is destroyed first.
    std::unique_ptr<testsupport::DemoFeed> m_feed;
    // Holds a reference and so can't exist before the store does, which is why it sits behind a
    // pointer filled in initTestCase().
    struct ChartStore
    {
        DBMain &db;
    };
    std::unique_ptr<ChartStore> m_env;
    std::unique_ptr<StudyHost> m_host;
    // Records the notices as "title|text" in the order they open. Tests compare whole lists, so an
    // unexpected notice fails them too.
    std::unique_ptr<DialogCatcher> m_dialogs;
};

// The order matters: the environment owns the store and the connection, the feed must be connected
// before a chart can ask for bars, and the instrument row and the dialog catcher are in place
// before the window exists. The last wait lets init() run scripts in the loaded page.
void TestStudyWidget::initTestCase()
{
    m_teach = std::make_unique<TeachingEnv>();
    m_t = m_teach.get();
    m_env = std::make_unique<ChartStore>(ChartStore{m_t->db});
    m_peer = std::make_unique<testsupport::FeedPeer>();
    m_feed = std::make_unique<testsupport::DemoFeed>(*m_peer, 24 * 3600 * 1000);
    m_t->connect_feed(m_peer->url().toString());
    QVERIFY(m_peer->wait_for_connection());
    m_t->db.insert_select({{QVariant(), QStringLiteral("tester"), kStock.code, kStock.name, kStock.market, QVariant()}});
    m_dialogs = std::make_unique<DialogCatcher>();
    m_host = std::make_unique<StudyHost>();
    m_host->resize(1280, 800);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_host->chart()->is_page_loaded(), 30000);
}

// The window goes before the environment, since its chart and composer work with the store and the
// connections that the environment owns.
void TestStudyWidget::cleanupTestCase()
{
    m_host.reset();
    m_teach.reset();
}

// Switches the instrument, then asks the page again and again how many bars it holds. The macro
// runs the event loop between tries, which the feed's answer needs to get through, and gives up
// after 15 seconds.
void TestStudyWidget::open(const Instrument &instrument, const QString &prion)
{
    SYMBOL().set_chart_symbol(instrument.code, instrument.name, prion, instrument.market);
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::run_script(m_host->chart()->webView()->page(),
                                                       QStringLiteral("chart.getDataList().length"))
                                  .toInt(),
                              300, 15000);
}

// Runs before each test. Drawings of both instruments go before the chart is opened, so that it
// starts without them. The peer's replies, the time limits, the role and the theme are set again
// because single tests change them.
void TestStudyWidget::init()
{
    m_t->db.del_overlays(kStock.code, kStock.market);
    m_t->db.del_overlays(kFuture.code, kFuture.market);
    m_t->admin.clear_requests();
    m_t->admin.answer_as_service();
    m_t->qx.set_settings(m_t->settings());
    m_t->set_role(QStringLiteral("普通角色"));
    fluent::setTheme(fluent::Theme::Light);
    open(kStock);
    // Leftover pictures would spoil the file count: the case test expects exactly one for this
    // code.
    QDir(m_t->env.data_dir() + QStringLiteral("/Screenshot")).removeRecursively();
    // Drops a case held from the previous test. The notices are cleared last, so one opened during
    // the reset doesn't count for the test.
    study()->init_obj_text();
    m_dialogs->clear();
}

// Takes a screenshot and returns true once the attempt has ended, in a case or in a notice, and
// false after 10 seconds. Callers must check which of the two happened.
bool TestStudyWidget::shoot_and_wait()
{
    // Both counts are taken before the click, so results of an earlier attempt in the same test
    // can't end this wait.
    const int seen = m_dialogs->seen().size();
    const int uploads = m_t->admin.request_count(QStringLiteral("common/upload"));
    study()->button_1()->click();
    // The upload blocks the GUI thread: once it is recorded and this loop runs again, the
    // case has been built (or the notice is open).
    return QTest::qWaitFor(
        [&] {
            // A held case alone proves nothing, since one may remain from an earlier attempt. It
            // counts together with a new upload. Failures before the upload, such as a missing
            // drawing, end through the notice.
            return m_dialogs->seen().size() > seen
                || (m_t->admin.request_count(QStringLiteral("common/upload")) > uploads && study()->data().has_value());
        },
        10000);
}

// A new composer differs from a reset one: it has no placeholder text and its third button is
// checkable. init_obj_text() changes both, so the two states are checked in turn on one object.
void TestStudyWidget::panel_at_construction_and_after_reset()
{
    QWidget page;
    StudyWidget fresh(&page);
    QCOMPARE(fresh.parentWidget(), &page);
    QCOMPARE(fresh.page_study(), &page);
    QCOMPARE(fresh.layout()->itemAt(0)->widget(), fresh.head_widget());
    QCOMPARE(fresh.layout()->itemAt(1)->widget(), fresh.label());
    QCOMPARE(fresh.layout()->itemAt(2)->widget(), fresh.label_widget());
    QCOMPARE(fresh.layout()->itemAt(3)->widget(), fresh.text_edit());
    QVERIFY(fresh.layout()->itemAt(5)->spacerItem() != nullptr);
    QCOMPARE(fresh.head_label()->text(), QStringLiteral("我的预测"));
    QCOMPARE(fresh.head_widget()->height(), 35);
    QCOMPARE(fresh.label()->maximumHeight(), 300);
    QCOMPARE(fresh.text_edit()->maximumHeight(), 150);
    QCOMPARE(fresh.text_edit()->placeholderText(), QString());
    QCOMPARE(fresh.button_1()->text(), QStringLiteral("截图"));
    QCOMPARE(fresh.button_3()->text(), QStringLiteral("提交"));
    QCOMPARE(fresh.button_2()->text(), QStringLiteral("重试"));
    // isHidden() is used because this panel is never shown. isVisible() would be false for its
    // children whatever the composer had done.
    QVERIFY(fresh.button_2()->isHidden());
    QVERIFY(fresh.button_2()->isCheckable());
    QVERIFY(fresh.button_1()->isEnabled() && fresh.button_3()->isEnabled());

    fresh.init_obj_text();
    QCOMPARE(fresh.text_edit()->placeholderText(), QStringLiteral("请先测量后再点截图，这里可输入你的分析"));
    QVERIFY(!fresh.button_2()->isCheckable());
    QVERIFY(fresh.button_2()->isHidden());
    QVERIFY(!fresh.text_edit()->isHidden());
}

// The role decides the route and the kind announced on the bus. Pairing each role with another
// theme covers both choices in two runs.
void TestStudyWidget::case_built_shown_and_submitted_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("kind");
    QTest::newRow("student, light") << "普通角色" << false << "system/studentnews" << "study";
    QTest::newRow("teacher, dark") << "讲师" << true << "system/teachernews" << "tech";
}

void TestStudyWidget::case_built_shown_and_submitted()
{
    QFETCH(QString, role);
    QFETCH(bool, dark);
    QFETCH(QString, route);
    QFETCH(QString, kind);
    m_t->set_role(role);
    fluent::setTheme(dark ? fluent::Theme::Dark : fluent::Theme::Light);
    // One box among other tools, a measurement of another period and time marks.
    seed(drawing(QStringLiteral("line"), QStringLiteral("segment"), QStringLiteral("D1"), {pt(kA, 10), pt(kB, 11)}));
    // The same tool on D1 would count as a measurement and, next to the box, raise the notice
    // about several methods. Its H1 key alone keeps it out.
    seed(drawing(QStringLiteral("h1"), QStringLiteral("tamkDan"), QStringLiteral("H1"), {pt(kA, 10), pt(kA, 9)}));
    seed(drawing(QStringLiteral("marks"), QStringLiteral("iNong"), QStringLiteral("D1"), {pt(kA, 10)}));
    seed_case();
    study()->text_edit()->setPlainText(QStringLiteral("箱体上沿突破"));
    const QString folder = m_t->env.data_dir() + QStringLiteral("/Screenshot");
    QVERIFY(shoot_and_wait());
    QCOMPARE(m_dialogs->seen(), QStringList());

    // The picture: in "Screenshot" under code + stamp, opaque in the theme's colour.
    const QStringList files = QDir(folder).entryList({QStringLiteral("600000_*.png")});
    QCOMPARE(files.size(), 1);
    // The stamp is a four-digit year and five two-digit groups, joined by underscores.
    QVERIFY(QRegularExpression(QStringLiteral("^600000_\\d{4}(_\\d\\d){5}\\.png$")).match(files.first()).hasMatch());
    QCOMPARE(*study()->filepath(), folder + QLatin1Char('/') + files.first());
    const QImage picture(*study()->filepath());
    QCOMPARE(picture.size(), m_host->chart()->size());
    QCOMPARE(picture.pixelColor(2, 2).name(), dark ? QStringLiteral("#272727") : QStringLiteral("#f9f9f9"));
    QCOMPARE(picture.pixelColor(2, 2).alpha(), 255);
    // Whatever colours the background for the picture must not stay on the card, so its own style
    // sheet has to be in force again.
    QCOMPARE(m_host->chart()->styleSheet(), ChartInterface::kOwnStyleSheet);
    QCOMPARE(QApplication::clipboard()->image().size(), picture.size());
    QVERIFY(!study()->button_2()->isHidden());

    // The upload.
    const auto upload = m_t->admin.last_request(QStringLiteral("common/upload"));
    QVERIFY(upload);
    QCOMPARE(upload->parts.size(), 1);
    QCOMPARE(upload->parts.first().name, QStringLiteral("file"));

    // The case shown.
    const CaseRecord &r = *study()->data();
    QCOMPARE(r.symbol, kStock.code);
    QCOMPARE(r.name, kStock.name);
    QCOMPARE(r.prion, QStringLiteral("D1"));
    QCOMPARE(r.method, QStringLiteral("箱体测量法"));
    QCOMPARE(r.imageUrl, QStringLiteral("/profile/upload/case.png"));
    QCOMPARE(r.content, QStringLiteral("箱体上沿突破"));
    QCOMPARE(r.pointATime, QStringLiteral("2024-05-06 09:30:00"));
    QCOMPARE(r.pointBTime, QStringLiteral("2024-05-07 09:30:00"));
    // The stored 10.126 is already rounded to the stock's two digits in the case shown, not just
    // in the body sent.
    QCOMPARE(r.pointAValue, 10.13);
    QCOMPARE(r.username, QStringLiteral("演示用户"));
    QCOMPARE(r.phone, QStringLiteral("13800000000"));
    QCOMPARE(r.userRole, role);
    QCOMPARE(r.deptName, QStringLiteral("研发部门"));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$")).match(r.startTime).hasMatch());
    // Comparing the texts compares the times, because both run from year to minute with leading
    // zeros.
    QVERIFY(r.startTime < r.endTime);
    QVERIFY(study()->text_edit()->isHidden());
    QVERIFY(!study()->label()->pixmap().isNull());
    QCOMPARE(study()->label_widget()->label(4)->text(), QStringLiteral("箱体测量法"));
    // Label 12 is shown to the student and hidden for the teacher.
    QCOMPARE(study()->label_widget()->label(12)->isHidden(), kind == QLatin1String("tech"));

    // "提交".
    QSignalSpy announced(&signalBus(), &SignalBus::techDataSignal);
    study()->button_3()->click();
    QCOMPARE(m_dialogs->seen().value(0), QStringLiteral("提示|提交成功"));
    // Both buttons are locked after a success, so a second click can't send the same case again.
    QVERIFY(!study()->button_1()->isEnabled());
    QVERIFY(!study()->button_3()->isEnabled());
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.first(), QVariantList({kind, QStringLiteral("箱体测量法")}));
    const auto post = m_t->admin.last_request(route);
    QVERIFY(post);
    QStringList keys;
    const QByteArray body = post->body;
    // The keys are read from the raw text because QJsonObject sorts them and would lose the order
    // sent. The pattern also fixes the form of the body, with one space after the colon.
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("\"(\\w+)\": ")).globalMatch(QString::fromUtf8(body));
    while (it.hasNext())
        keys.append(it.next().captured(1));
    QCOMPARE(keys, CaseRecord::keys());
    const QJsonObject sent = QJsonDocument::fromJson(body).object();
    // A missing key would give an undefined value, which is not equal to null. The id must
    // therefore be present and null.
    QCOMPARE(sent.value(QStringLiteral("id")), QJsonValue(QJsonValue::Null));
    QCOMPARE(sent.value(QStringLiteral("content")).toString(), QStringLiteral("箱体上沿突破"));
    QCOMPARE(sent.value(QStringLiteral("pointAValue")).toDouble(), 10.13);
    QCOMPARE(sent.value(QStringLiteral("score")).toString(), QString());
    m_t->set_role(QStringLiteral("普通角色"));
}

void TestStudyWidget::values_rounded_by_digits_data()
{
    QTest::addColumn<bool>("stock");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("sent");
    QTest::newRow("stock: 10.126 to 10.13") << true << 10.126 << 10.13;
    // The double nearest to 2.675 lies slightly below it, so two digits give 2.67. By contrast
    // 0.125 is exact, a true tie, and goes to the even neighbour 0.12.
    QTest::newRow("stock: 2.675 held below the half") << true << 2.675 << 2.67;
    QTest::newRow("stock: 0.125 half to even") << true << 0.125 << 0.12;
    // Without known digits the value is rounded to a whole number, with ties going to the even
    // one: 2.5 gives 2.
    QTest::newRow("no digits: 10.6 to 11") << false << 10.6 << 11.0;
    QTest::newRow("no digits: 2.5 to 2") << false << 2.5 << 2.0;
}

void TestStudyWidget::values_rounded_by_digits()
{
    QFETCH(bool, stock);
    QFETCH(double, value);
    QFETCH(double, sent);
    const Instrument &instrument = stock ? kStock : kFuture;
    // init() has already opened the stock, so only the future needs a switch.
    if (!stock)
        open(kFuture);
    // Checks the premise of the rows: the stock must have digits and the future none, or the
    // expected values would mean nothing.
    QCOMPARE(SYMBOL().digits().has_value(), stock);
    seed_case(instrument, value, value);
    QVERIFY(shoot_and_wait());
    study()->button_3()->click();
    // init() sets the ordinary role, so the case goes to the student route.
    const QJsonObject body = m_t->admin.last_request(QStringLiteral("system/studentnews"))->json().toObject();
    QCOMPARE(body.value(QStringLiteral("pointAValue")).toDouble(), sent);
    QCOMPARE(body.value(QStringLiteral("pointBValue")).toDouble(), sent);
}

// Each row leaves the composer without a case. "uploaded" separates the attempts stopped by the
// drawings, which must not reach the peer, from the one the peer refuses.
void TestStudyWidget::notices_data()
{
    QTest::addColumn<QList<QJsonObject>>("drawings");
    QTest::addColumn<bool>("refuse_upload");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("uploaded");
    const QJsonArray two{pt(kA, 10), pt(kB, 11)};
    QTest::newRow("no drawing") << QList<QJsonObject>{} << false << "提示|没有找到测量方法" << false;
    QTest::newRow("other period only")
        << QList<QJsonObject>{drawing("d", "tamkDan", "H1", two)} << false << "提示|没有找到测量方法" << false;
    // Two different tools, both complete and both on D1: the composer must not choose between
    // them.
    QTest::newRow("two drawings")
        << QList<QJsonObject>{drawing("d", "tamkDan", "D1", two), drawing("y", "tamkYing", "D1", two)} << false
        << "提示|同一周期只支持画一个测量方法" << false;
    QTest::newRow("one point only")
        << QList<QJsonObject>{drawing("d", "tamkDan", "D1", {pt(kA, 10)})} << false << "提示|没有找到测量方法" << false;
    // There are two points, but the second has a time and no value, so the drawing counts as
    // incomplete and gets the same notice as a missing one.
    QTest::newRow("a point without value")
        << QList<QJsonObject>{drawing("d", "tamkDan", "D1", {pt(kA, 10), QJsonObject{{"timestamp", kB}}})} << false
        << "提示|没有找到测量方法" << false;
    QTest::newRow("upload refused")
        << QList<QJsonObject>{drawing("d", "tamkDan", "D1", two)} << true << "错误|图片上传失败" << true;
}

void TestStudyWidget::notices()
{
    QFETCH(QList<QJsonObject>, drawings);
    QFETCH(bool, refuse_upload);
    QFETCH(QString, notice);
    QFETCH(bool, uploaded);
    for (const QJsonObject &d : drawings)
        seed(d);
    // This reply stays set on the shared peer. answer_as_service() in init() replaces it before
    // the next test.
    if (refuse_upload)
        m_t->admin.set_reply(QStringLiteral("common/upload"), PeerReply::json(AdminPeer::refusal(500, "文件过大")));
    QVERIFY(shoot_and_wait());
    QCOMPARE(m_dialogs->seen(), QStringList{notice});
    QCOMPARE(m_t->admin.request_count(QStringLiteral("common/upload")), uploaded ? 1 : 0);
    QVERIFY(!study()->data());
    // The text box stays open after a failure, so the user's analysis can still be edited for
    // another try.
    QVERIFY(!study()->text_edit()->isHidden());
}

// The rows go in by plain SQL, since insert_overlays() takes a JSON object and could not store
// broken text. Beside one good box they must neither stop the lookup nor count as a second method.
void TestStudyWidget::unreadable_drawings_are_skipped()
{
    // Rows that are no drawing record: not JSON, a list, an object without "key" or "name".
    const QString sql = QStringLiteral("INSERT INTO \"chart_tester\" (id, code, market, data) VALUES (?, ?, ?, ?)");
    for (const auto &[id, text] : QList<std::pair<QString, QString>>{
             {QStringLiteral("broken"), QStringLiteral("{\"name\": ")},
             {QStringLiteral("list"), QStringLiteral("[\"tamkDan\", \"D1\"]")},
             {QStringLiteral("keyless"), QStringLiteral("{\"id\": \"keyless\", \"name\": \"tamkDan\"}")},
             {QStringLiteral("nameless"), QStringLiteral("{\"id\": \"nameless\", \"key\": \"D1\"}")}})
        QVERIFY(m_t->db.db().insert_one(sql, {id, kStock.code, kStock.market, text}));
    seed_case();
    testsupport::LogCapture log(QtCriticalMsg, true);
    QVERIFY(shoot_and_wait());
    QCOMPARE(m_dialogs->seen(), QStringList());
    QVERIFY(study()->data());
    QCOMPARE(study()->data()->method, QStringLiteral("箱体测量法"));
    // One line for each of the four bad rows, which also shows that one attempt reads the store
    // once. A second read would double the count.
    QCOMPARE(log.lines_with(QStringLiteral("get_overlay:跳过无法识别的画线记录")).size(), 4);
}

// Follows one case through a refused submission, a failed new screenshot and an accepted
// submission. Neither failure may drop it.
void TestStudyWidget::submission_refused_keeps_the_case()
{
    seed_case();
    QVERIFY(shoot_and_wait());
    m_t->admin.set_reply(QStringLiteral("system/studentnews"), PeerReply::json(AdminPeer::refusal(500, "格式错误")));
    QSignalSpy announced(&signalBus(), &SignalBus::techDataSignal);
    study()->button_3()->click();
    QCOMPARE(m_dialogs->seen(), QStringList{QStringLiteral("错误|提交失败，请检查数据格式")});
    // Unlike after a success, the buttons stay usable, so the user can submit again.
    QVERIFY(study()->button_1()->isEnabled() && study()->button_3()->isEnabled());
    QVERIFY(study()->data());
    QCOMPARE(announced.size(), 0);
    // A failed upload later leaves the case shown and held: "提交" sends it.
    m_t->admin.set_reply(QStringLiteral("common/upload"), PeerReply::json(AdminPeer::refusal(500, "x")));
    m_t->admin.set_reply(QStringLiteral("system/studentnews"), PeerReply::json(AdminPeer::ok()));
    // The case from the first screenshot is still held here, so the check that follows looks at
    // the latest notice to tell that this attempt failed.
    QVERIFY(shoot_and_wait());
    QCOMPARE(m_dialogs->seen().last(), QStringLiteral("错误|图片上传失败"));
    study()->button_3()->click();
    QCOMPARE(m_dialogs->seen().last(), QStringLiteral("提示|提交成功"));
    // The refused post and the accepted one. The failed upload in between sent no case.
    QCOMPARE(m_t->admin.request_count(QStringLiteral("system/studentnews")), 2);
}

// A peer that accepts a call and never answers must lead to the same notices as a refusal, for the
// upload and for the submission.
void TestStudyWidget::silent_peer_ends_in_notices()
{
    // Short limits end the unanswered upload well within the 10 seconds that shoot_and_wait()
    // allows.
    m_t->use_short_limits();
    seed_case();
    m_t->admin.set_reply(QStringLiteral("common/upload"), PeerReply::never_answer());
    QVERIFY(shoot_and_wait());
    QCOMPARE(m_dialogs->seen(), QStringList{QStringLiteral("错误|图片上传失败")});
    m_t->admin.set_reply(QStringLiteral("common/upload"), PeerReply::json(AdminPeer::ok({{"fileName", "/p/a.png"}})));
    m_dialogs->clear();
    m_t->qx.set_settings(m_t->settings()); // the answered calls do not race the short limit
    QVERIFY(shoot_and_wait());
    m_t->use_short_limits();
    m_t->admin.set_reply(QStringLiteral("system/studentnews"), PeerReply::never_answer());
    study()->button_3()->click();
    QCOMPARE(m_dialogs->seen(), QStringList{QStringLiteral("错误|提交失败，请检查数据格式")});
}

void TestStudyWidget::hostile_code_stays_in_screenshot_folder()
{
    // Each dot of a pair and each separator becomes one underscore: "../../" turns into six,
    // followed by "etc_x" and the stamp.
    QCOMPARE(StudyWidget::screenshot_name(QStringLiteral("../../etc/x"), QStringLiteral("S")),
             QStringLiteral("______etc_x_S.png"));
    QCOMPARE(StudyWidget::screenshot_name(QStringLiteral("a\\b\nc:d..e"), QStringLiteral("S")),
             QStringLiteral("a_b_c_d__e_S.png"));
    QCOMPARE(StudyWidget::screenshot_name(QStringLiteral("IF2406"), QStringLiteral("2024_05_06_14_03_27")),
             QStringLiteral("IF2406_2024_05_06_14_03_27.png"));

    const Instrument hostile{QStringLiteral("../../../evil"), QStringLiteral("x"), QStringLiteral("stock")};
    SYMBOL().set_chart_symbol(hostile.code, hostile.name, QStringLiteral("D1"), hostile.market);
    // The click alone is enough: the picture is written and its path set before click() returns.
    // No drawing is seeded, as the test is about the file and not about a case.
    study()->button_1()->click();
    const QString folder = m_t->env.data_dir() + QStringLiteral("/Screenshot");
    QVERIFY(study()->filepath());
    QCOMPARE(QFileInfo(*study()->filepath()).absolutePath(), QFileInfo(folder).absoluteFilePath());
    QVERIFY(QFileInfo::exists(*study()->filepath()));
    QVERIFY(QDir(folder).entryList({QStringLiteral("*evil_*.png")}).size() >= 1);
    // Lets the chart's answer to this screenshot arrive here, not in the middle of the next test.
    QTest::qWait(300);
}

// The folder is changed while the composer already exists. A path remembered at construction would
// put the picture in the old place.
void TestStudyWidget::data_folder_read_at_each_screenshot()
{
    const QString other = m_t->env.root() + QStringLiteral("/elsewhere");
    // The setting belongs to the whole process, so the old value is kept and put back at the end.
    const QVariant before = cfg().get(cfg().downloadFolder);
    cfg().set(cfg().downloadFolder, other, false);
    seed_case();
    QVERIFY(shoot_and_wait()); // the "Screenshot" folder is made there
    QCOMPARE(QFileInfo(*study()->filepath()).absolutePath(), other + QStringLiteral("/Screenshot"));
    QVERIFY(QFileInfo::exists(*study()->filepath()));
    cfg().set(cfg().downloadFolder, before, false);
}

void TestStudyWidget::no_chart_card_no_picture()
{
    // A composer whose window has no chart view grabs nothing: no file, no question to the
    // chart, "重试" stays hidden.
    QWidget page;
    StudyWidget lone(&page);
    // The spy shows that no range was asked for: without a picture there is nothing for an answer
    // to belong to.
    QSignalSpy asked(&signalBus(), &SignalBus::rangeSignal);
    lone.button_1()->click();
    QVERIFY(!lone.filepath());
    QCOMPARE(asked.size(), 0);
    QVERIFY(lone.button_2()->isHidden());
}

// The range arrives some time after the click. If the instrument has changed by then, the picture
// shows one instrument and the lookup would find another, so the waiting screenshot must be
// dropped without a notice.
void TestStudyWidget::switch_before_the_answer_builds_nothing()
{
    // Both instruments have a valid box. A lookup for either would lead to an upload, so the
    // absence of one can't be due to a missing drawing.
    seed_case();
    seed_case(kFuture);
    study()->button_1()->click();
    // Before the chart's answer arrives, the user opens another instrument.
    SYMBOL().set_chart_symbol(kFuture.code, kFuture.name, QStringLiteral("D1"), kFuture.market);
    QTest::qWait(1500);
    QCOMPARE(m_t->admin.request_count(QStringLiteral("common/upload")), 0);
    QCOMPARE(m_dialogs->seen(), QStringList());
    QVERIFY(!study()->data());
    // An answer with no screenshot waiting builds nothing either.
    emit signalBus().sendRangeSignal(QStringLiteral("1714959000000"), QStringLiteral("1715045400000"));
    QCOMPARE(m_t->admin.request_count(QStringLiteral("common/upload")), 0);
    QCOMPARE(m_dialogs->seen(), QStringList());
}

// Submitting needs a held case. The same notice must come from a composer that never had one and
// from one whose case was dropped by "重试", and nothing may reach the peer.
void TestStudyWidget::reset_then_submit_sends_nothing()
{
    QWidget page;
    StudyWidget fresh(&page); // before any case
    fresh.button_3()->click();
    QCOMPARE(m_dialogs->seen(), QStringList{QStringLiteral("错误|提交失败，请检查数据格式")});
    m_dialogs->clear();

    seed_case();
    QVERIFY(shoot_and_wait());
    study()->button_2()->click(); // "重试"
    QVERIFY(!study()->data());
    QVERIFY(!study()->text_edit()->isHidden());
    QVERIFY(study()->button_2()->isHidden());
    QVERIFY(study()->label()->pixmap().isNull());
    QCOMPARE(study()->label_widget()->label(1)->text(), QString());
    study()->button_3()->click();
    QCOMPARE(m_dialogs->seen(), QStringList{QStringLiteral("错误|提交失败，请检查数据格式")});
    QCOMPARE(m_t->admin.request_count(QStringLiteral("system/studentnews")), 0);
}

void TestStudyWidget::range_texts()
{
    seed_case();
    // Not numbers, not finite: a silent stop; the picture stays on disk and the clipboard.
    for (const auto &[from, to] : QList<std::pair<QString, QString>>{
             {QString(), QString()}, {QStringLiteral("nan"), QStringLiteral("1")}, {QStringLiteral("1"), QStringLiteral("inf")}}) {
        // The test's own answer is emitted right after the click, before the event loop can
        // deliver the chart's. It uses up the waiting screenshot.
        study()->button_1()->click();
        emit signalBus().sendRangeSignal(from, to);
        QVERIFY(!study()->button_2()->isHidden());
        QVERIFY(!QApplication::clipboard()->image().isNull());
    }
    QCOMPARE(m_t->admin.request_count(QStringLiteral("common/upload")), 0);
    // Exponent notation and fractions: the same minutes as plain digits; an hour apart.
    study()->button_1()->click();
    // The first text equals 1714959000000. The second is 3,600,000 ms later with its fraction
    // dropped, so 09:30 becomes 10:30.
    emit signalBus().sendRangeSignal(QStringLiteral("1.714959e12"), QStringLiteral("1714962600000.7"));
    QTRY_VERIFY(study()->data().has_value());
    QCOMPARE(*study()->from_time(), QStringLiteral("2024-05-06 09:30"));
    QCOMPARE(*study()->to_time(), QStringLiteral("2024-05-06 10:30"));
    QTest::qWait(500); // the chart's own answers to those screenshots find nothing waiting
    // Four screenshots were taken, but the one with a readable range is the only one uploaded.
    QCOMPARE(m_t->admin.request_count(QStringLiteral("common/upload")), 1);
}

// The height follows the width: 320 * 900 / 1600 = 180. The upright picture would need 568 and is
// held at 300, the label's greatest height.
void TestStudyWidget::picture_label_sizes_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("label");
    QTest::newRow("1600x900") << QSize(1600, 900) << QSize(320, 180);
    QTest::newRow("900x1600") << QSize(900, 1600) << QSize(320, 300);
}

void TestStudyWidget::picture_label_sizes()
{
    QFETCH(QSize, image);
    QFETCH(QSize, label);
    QCOMPARE(StudyWidget::picture_label_size(image, 320), label);
    QCOMPARE(StudyWidget::picture_label_size(QSize(), 320), QSize()); // no picture: no size
    // The shown case: the label takes that size for the chart's picture and the picture
    // fills it within its proportions.
    seed_case();
    // An earlier case may have left the label with a size of its own. Lifting the limits lets the
    // layout give it the full width again.
    study()->label()->setMinimumSize(0, 0);
    study()->label()->setMaximumSize(QWIDGETSIZE_MAX, 300);
    // The chart card held at 800 x 500: its picture shown in the composer's label, 364
    // wide beside it, makes the label 364 x 227 (227.5, cut to whole pixels).
    m_host->chart()->setFixedSize(800, 500);
    // The chart is shared by the tests. The guard frees its size even when a failed check leaves
    // the function early.
    const auto restore = qScopeGuard([this] {
        m_host->chart()->setMinimumSize(0, 0);
        m_host->chart()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    });
    QTRY_COMPARE(m_host->chart()->size(), QSize(800, 500));
    QVERIFY(shoot_and_wait());
    QCOMPARE(study()->label()->width(), 364);
    const QSize expected(364, 227);
    QCOMPARE(study()->label()->size(), expected);
    const QSize shown = study()->label()->pixmap().size();
    QVERIFY(shown.width() <= expected.width() && shown.height() <= expected.height());
    // At least one side must fill the label. Without this a picture far too small would pass the
    // check above.
    QVERIFY(shown.width() == expected.width() || shown.height() == expected.height());
}

void TestStudyWidget::screenshots()
{
    // Both passes run inside one test and init() is not called between them. The loop therefore
    // clears the drawings and resets the composer itself, or the second pass would start with the
    // box and the case of the first.
    for (const bool dark : {false, true}) {
        fluent::setTheme(dark ? fluent::Theme::Dark : fluent::Theme::Light);
        m_t->db.del_overlays(kStock.code, kStock.market);
        seed_case();
        study()->init_obj_text();
        study()->text_edit()->setPlainText(QStringLiteral("箱体上沿突破后回踩确认"));
        QVERIFY(shoot_and_wait());
        QTest::qWait(200);
        // The window and the label's picture are brought to the same format without alpha, so they
        // can be compared pixel by pixel below.
        const QImage picture = m_host->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(picture.save(QStringLiteral(VORN_STUDY_SCREENSHOT_DIR) + QStringLiteral("/study_widget_")
                             + (dark ? QStringLiteral("dark") : QStringLiteral("light")) + QStringLiteral(".png")));
        // What the picture shows: the case in place of the text box, and in the label the
        // chart's screenshot, on the theme's background, with its bars and drawings.
        QVERIFY(study()->text_edit()->isHidden());
        QVERIFY(study()->label_widget()->label(4)->isVisible());
        QCOMPARE(study()->label_widget()->label(4)->text(), QStringLiteral("箱体测量法"));
        const QImage shown = study()->label()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(!shown.isNull());
        // The picture sits at the left edge of the label and is centred in its height. Its corner
        // is mapped to window coordinates to cut the same area out of the grab.
        const QRect cell(study()->label()->mapTo(m_host.get(), QPoint(0, (study()->label()->height() - shown.height()) / 2)),
                         shown.size());
        QCOMPARE(picture.copy(cell), shown);
        QCOMPARE(shown.pixelColor(2, 2).name(), dark ? QStringLiteral("#272727") : QStringLiteral("#f9f9f9"));
        // A chart without bars would show few colours. Every second pixel in both directions is
        // enough to tell, and more than 20 colours must be found.
        QSet<QRgb> colours;
        for (int y = 0; y < shown.height(); y += 2)
            for (int x = 0; x < shown.width(); x += 2)
                colours.insert(shown.pixel(x, y));
        QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
    }
}

QTEST_MAIN(TestStudyWidget)
#include "tst_study_widget.moc"
