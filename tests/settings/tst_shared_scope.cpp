// The installer of the shared objects: reachable for the scope, taken down newest first
// (teardown, then forgotten, then destroyed when owned), and a configuration is the one
// fluent::qconfig().

#include <memory>

#include <QStringList>
#include <QTest>

#include "settings/qconfig.h"
#include "settings/shared_scope.h"

namespace {

// Exercises SharedScope's lifetime rules through shared::installed and shared::get. Teardown
// callbacks and the destructors of Store and Feed append to g_events, and the tests compare that
// list with the expected order. Where the end of a scope matters, an inner block destroys it
// before the log is read.
QStringList g_events;

// Two kinds of shared object that record their end.
struct Store
{
    explicit Store(QString name)
        : name(std::move(name))
    {
    }
    ~Store() { g_events << QStringLiteral("destroy ") + name; }
    QString name;
};

struct Feed
{
    ~Feed() { g_events << QStringLiteral("destroy feed"); }
};

// Adds nothing to its base. It shows that a derived object, installed as itself, is found under
// fluent::QConfig.
class DerivedConfig final : public fluent::QConfig
{
};

} // namespace

class TestSharedScope final : public QObject
{
    Q_OBJECT

private slots:
    // Locals such as a borrowed Store are destroyed after a test's last check and still write to
    // the log, so it has to be emptied before the next test.
    void init() { g_events.clear(); }

    void installed_for_the_scope_and_taken_down_newest_first()
    {
        QVERIFY(!shared::installed<Store>());
        {
            SharedScope scope;
            // A failing QVERIFY inside the callback returns from the lambda only, so the test
            // function carries on, with the failure recorded.
            Store &store = scope.install(std::make_unique<Store>(QStringLiteral("db")), [](Store &s) {
                g_events << QStringLiteral("stop ") + s.name;
                QVERIFY(shared::installed<Store>()); // still reachable while it stops
            });
            scope.install(std::make_unique<Feed>(), [](Feed &) {
                g_events << QStringLiteral("stop feed");
                QVERIFY(shared::installed<Store>()); // older objects outlive newer ones
            });
            QCOMPARE(&shared::get<Store>("DB"), &store);
            QVERIFY(shared::installed<Feed>());
            QVERIFY(g_events.isEmpty());
        }
        // Feed was installed last, so both of its entries come first. The extra parentheses keep
        // the commas in the braces from splitting the macro's arguments.
        QCOMPARE(g_events, (QStringList{QStringLiteral("stop feed"), QStringLiteral("destroy feed"),
                                        QStringLiteral("stop db"), QStringLiteral("destroy db")}));
        QVERIFY(!shared::installed<Store>());
        QVERIFY(!shared::installed<Feed>());
    }

    void borrowed_objects_are_not_destroyed()
    {
        Store outside(QStringLiteral("outside"));
        {
            SharedScope scope;
            scope.install(outside, [](Store &s) { g_events << QStringLiteral("stop ") + s.name; });
            QCOMPARE(&shared::get<Store>("DB"), &outside);
        }
        // The borrowed store is still alive here, so no "destroy outside" has been logged yet.
        QCOMPARE(g_events, QStringList{QStringLiteral("stop outside")});
        QVERIFY(!shared::installed<Store>());
    }

    void clear_takes_down_at_once_and_the_kind_can_come_again()
    {
        SharedScope scope;
        // Installed without a callback, so its destruction is the one event that clear() leaves in
        // the log.
        scope.install(std::make_unique<Store>(QStringLiteral("first")));
        scope.clear();
        QCOMPARE(g_events, QStringList{QStringLiteral("destroy first")});
        Store &second = scope.install(std::make_unique<Store>(QStringLiteral("second")));
        QCOMPARE(&shared::get<Store>("DB"), &second);
    }

    void a_configuration_is_the_one_qconfig()
    {
        QVERIFY(!shared::installed<fluent::QConfig>());
        {
            SharedScope scope;
            DerivedConfig &config = scope.install(std::make_unique<DerivedConfig>());
            QCOMPARE(&fluent::qconfig(), static_cast<fluent::QConfig *>(&config));
            // Loading a file binds it; it never re-points the installed configuration.
            DerivedConfig other;
            other.load(QStringLiteral("/nonexistent/system.json"));
            QCOMPARE(&fluent::qconfig(), static_cast<fluent::QConfig *>(&config));
        }
        QVERIFY(!shared::installed<fluent::QConfig>());
    }
};

QTEST_GUILESS_MAIN(TestSharedScope)
#include "tst_shared_scope.moc"
