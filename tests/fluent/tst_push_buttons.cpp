// The flat buttons: a toggle on shows the theme colour and follows a new theme colour,
// a drop-down button opens its menu below itself, and setFont keeps the family.

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "fluent/font.h"
#include "fluent/push_buttons.h"
#include "fluent/round_menu.h"
#include "settings/qconfig.h"
#include "settings/shared_scope.h"
#include "settings/theme.h"

class TstPushButtons final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_shared.install(std::make_unique<fluent::QConfig>()); }
    void toggle_shows_the_theme_colour_when_on();
    void dropdown_opens_menu_below();
    void set_font_keeps_the_family();

private:
    SharedScope m_shared; // the settings the widgets follow
};

void TstPushButtons::toggle_shows_the_theme_colour_when_on()
{
    fluent::TransparentTogglePushButton button(QStringLiteral("日K"));
    button.resize(60, 30);
    QVERIFY(button.isCheckable());
    // A point left of the text, inside the rounded background.
    const auto edge = [&] { return button.grab().toImage().pixelColor(4, 15); };

    // Off: nothing behind the text but the window background.
    QCOMPARE(edge().rgb(), button.palette().window().color().rgb());
    button.click();
    QVERIFY(button.isChecked());
    QCOMPARE(edge().rgb(), fluent::themeColor().rgb());

    const QColor old = fluent::themeColor();
    fluent::setThemeColor(QColor(QStringLiteral("#0078d4")));
    QCOMPARE(edge().rgb(), QColor(QStringLiteral("#0078d4")).rgb());
    fluent::setThemeColor(old);
}

void TstPushButtons::dropdown_opens_menu_below()
{
    QWidget window;
    window.resize(300, 200);
    auto *button = new fluent::TransparentDropDownPushButton(QStringLiteral("线"), &window);
    button->move(40, 20);
    button->setFixedHeight(30);
    fluent::RoundMenu menu;
    menu.addAction(new fluent::Action(QStringLiteral("直线"), &menu));
    button->setMenu(&menu);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The arrow needs room beside the text.
    QVERIFY(button->sizeHint().width() > fluent::TransparentTogglePushButton(QStringLiteral("线")).sizeHint().width());

    QSignalSpy triggered(&menu, &QMenu::triggered);
    QPoint shown_at;
    // The click runs the menu's own event loop: look at the menu from inside it and choose.
    QTimer::singleShot(0, &menu, [&] {
        if (QTest::qWaitFor([&] { return menu.isVisible(); })) {
            shown_at = menu.pos();
            menu.actions().first()->trigger();
        }
        menu.close(); // always, so a failure cannot leave the click hanging
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(shown_at, button->mapToGlobal(QPoint(0, button->height())));
    QCOMPARE(triggered.size(), 1);
    QCOMPARE(triggered.at(0).at(0).value<QAction *>()->text(), QStringLiteral("直线"));
}

void TstPushButtons::set_font_keeps_the_family()
{
    QWidget widget;
    QFont font = widget.font();
    font.setFamily(QStringLiteral("WenQuanYi Micro Hei"));
    font.setBold(true);
    widget.setFont(font);
    fluent::setFont(&widget, 12);
    QCOMPARE(widget.font().pixelSize(), 12);
    QCOMPARE(widget.font().family(), QStringLiteral("WenQuanYi Micro Hei"));
    QCOMPARE(widget.font().weight(), QFont::Normal);
}

QTEST_MAIN(TstPushButtons)
#include "tst_push_buttons.moc"
