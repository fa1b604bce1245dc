// Opening a case from a list with a real chart card on a loopback feed: the chart takes
// the case's instrument and period, the page its picture and grid, and the chart lands on
// the case's end time, also when that lies before the first history batch.

#include <QtTest>

#include <QDateTime>
#include <QLabel>
#include <QWebEnginePage>

#include "board/base_pandas_model.h"
#include "chart/chart_interface.h"
#include "chart/frameless_web_engine_view.h"
#include "support/screens/chart_env.h"
#include "fluent/label.h"
#include "fluent/table_view.h"
#include "settings/theme.h"
#include "support/feed_peer.h"
#include "teaching/teach_widget.h"
#include "teaching_fixture.h"
#include "teaching_host.h"

using namespace teachingtest;
using testsupport::AdminPeer;
using testsupport::PeerReply;

class TestCaseOpen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_t = std::make_unique<TeachingEnv>(QStringLiteral("讲师"));
        m_peer = std::make_unique<testsupport::FeedPeer>();
        m_feed = std::make_unique<testsupport::DemoFeed>(*m_peer, 24 * 3600 * 1000);
        m_t->connect_feed(m_peer->url().toString());
        QVERIFY(m_peer->wait_for_connection());
        m_t->db.insert_select(
            {{QVariant(), QStringLiteral("tester"), QStringLiteral("600000"), QStringLiteral("浦发银行"), QStringLiteral("stock"), QVariant()}});
        // The library lists a case of another instrument that ends 420 days ago, on hour bars.
        m_end = QDateTime::currentDateTime().addDays(-420);
        m_end.setTime(QTime(10, 0));
        QJsonObject row{{"id", 11},
                        {"symbol", "IF2406"},
                        {"prion", "H1"},
                        {"name", "沪深主连"},
                        {"market", "future"},
                        {"method", "箱体测量法"},
                        {"imageUrl", "/profile/upload/open.png"},
                        {"content", "回踩"},
                        {"pointATime", "2024-05-06 00:00:00"},
                        {"pointAValue", 3650.2},
                        {"pointBTime", "2024-05-08 00:00:00"},
                        {"pointBValue", 3701.0},
                        {"startTime", m_end.addDays(-20).toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
                        {"endTime", m_end.toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
                        {"score", ""},
                        {"username", "讲师甲"},
                        {"userRole", "讲师"}};
        m_t->admin.set_reply(QStringLiteral("system/teachernews/list"), PeerReply::json(AdminPeer::list_reply({row})));
        m_t->admin.set_reply(QStringLiteral("/profile/upload/open.png"),
                             PeerReply::bytes(png_of(1280, 800, QColor(40, 90, 160)), 200, "image/png"));
        m_host = std::make_unique<ListsHost>();
        m_host->resize(1600, 900);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        QTRY_VERIFY_WITH_TIMEOUT(m_host->chart()->is_page_loaded(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(bar_count() >= 300, 15000);
    }

    void cleanupTestCase()
    {
        m_host.reset();
        m_t.reset();
    }

    void double_click_lands_on_the_end_time()
    {
        TeachWidget *list = m_host->teach_page()->teach_widget();
        QCOMPARE(list->model()->rowCount(), 1);
        m_feed->set_history_delay(400);
        const QRect cell = list->tableView()->visualRect(list->model()->index(0, 0));
        // As a mouse does it: press, release, then the second press as a double click.
        QTest::mouseClick(list->tableView()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->tableView()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(SYMBOL().code(), QStringLiteral("IF2406"));
        QCOMPARE(SYMBOL().prion(), QStringLiteral("H1"));
        QCOMPARE(SYMBOL().market(), QStringLiteral("future"));
        QVERIFY(!m_host->teach_page()->image_label()->pixmap().isNull());
        QCOMPARE(m_host->teach_page()->content()->label(2)->text(), QStringLiteral("沪深主连 | 代码：IF2406 | 周期：小时线"));
        // The new series arrives after the scroll was asked for (a slow server: the first
        // scroll steps find the chart empty); older pages follow until
        // the end time is in view.
        const qint64 end_ms = m_end.toMSecsSinceEpoch();
        QTRY_VERIFY_WITH_TIMEOUT(in_view(end_ms), 30000);
        grab(QStringLiteral("case_lists_light.png"));
        fluent::setTheme(fluent::Theme::Dark);
        QTest::qWait(500);
        grab(QStringLiteral("case_lists_dark.png"));
        fluent::setTheme(fluent::Theme::Light);
    }

private:
    QVariant js(const QString &script)
    {
        return testsupport::run_script(m_host->chart()->webView()->page(), script);
    }
    int bar_count() { return js(QStringLiteral("chart.getDataList().length")).toInt(); }
    bool in_view(qint64 ms)
    {
        const QVariantList r = js(QStringLiteral("(function () { var l = chart.getDataList(); var v = chart.getVisibleRange();"
                                                 " if (!l.length) return [0, 0]; return [l[Math.max(v.from, 0)].timestamp,"
                                                 " l[Math.min(v.to, l.length) - 1].timestamp]; })()"))
                                   .toList();
        return r.size() == 2 && r.at(0).toLongLong() <= ms && ms <= r.at(1).toLongLong() && r.at(0).toLongLong() > 0;
    }
    void grab(const QString &name)
    {
        QTest::qWait(300);
        m_host->grab().save(QStringLiteral(VORN_LISTS_SCREENSHOT_DIR) + QLatin1Char('/') + name);
    }

    std::unique_ptr<TeachingEnv> m_t;
    std::unique_ptr<testsupport::FeedPeer> m_peer;
    std::unique_ptr<testsupport::DemoFeed> m_feed;
    std::unique_ptr<ListsHost> m_host;
    QDateTime m_end;
};

QTEST_MAIN(TestCaseOpen)
#include "tst_case_open.moc"
