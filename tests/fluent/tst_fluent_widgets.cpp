// The Fluent widgets that windows are built from: message box, frameless window with its
// split title bar, fields, check box, buttons, labels and the progress ring, in the light
// and the dark theme. With VORN_SHOT_DIR set, the gallery test saves a picture per theme.

#include <functional>

#include <QApplication>
#include <QPointer>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "fluent/check_box.h"
#include "fluent/combo_box.h"
#include "fluent/frameless_window.h"
#include "fluent/label.h"
#include "fluent/line_edit.h"
#include "fluent/message_box.h"
#include "fluent/progress_ring.h"
#include "fluent/push_buttons.h"
#include "fluent/text_edit.h"
#include "settings/qconfig.h"
#include "settings/shared_scope.h"
#include "settings/theme.h"

using namespace fluent;

namespace {

// Runs `act` on the modal message box once it is open (from inside its event loop).
void when_box_opens(const std::function<void(MessageBox *)> &act)
{
    // A zero timer fires only once an event loop runs, so call this before the blocking exec().
    // The lambda keeps its own copy of `act`, as the parameter is gone by then; whatever `act`
    // captures by reference must live until the box closes.
    QTimer::singleShot(0, qApp, [act] {
        MessageBox *box = nullptr;
        // qWaitFor() goes on processing events between polls, which lets the box finish opening.
        // The cast gives null both when no modal widget is active and when it is of another type,
        // so polling continues in either case.
        const bool open = QTest::qWaitFor([&] {
            box = qobject_cast<MessageBox *>(QApplication::activeModalWidget());
            return box != nullptr && box->isVisible();
        });
        // `act` has to close the box, or the exec() that is waiting on it does not return.
        if (open)
            act(box);
    });
}

} // namespace

// Each test builds its own widgets; what they share is the installed settings and the current
// theme. Checks read a widget's properties where these tell enough, and grabbed pixels where only
// the painting shows the result. Tests that open a modal box queue their reaction with
// when_box_opens() first, because the call that opens it blocks.
class TstFluentWidgets final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_shared.install(std::make_unique<fluent::QConfig>()); }
    // Runs after each test and data row, also after a failed check. The label and text box tests
    // count on it: they expect black text before they switch to dark themselves.
    void cleanup() { setTheme(Theme::Light); }
    void message_box_answers_data();
    void message_box_answers();
    void show_dialog_is_a_modal_notice_over_its_window();
    void split_title_bar_follows_the_window();
    void set_title_bar_replaces_the_old_one();
    void check_box_and_primary_button_show_the_theme_colour();
    void labels_follow_the_theme();
    void text_box_takes_plain_text_in_the_theme();
    void password_field_masks_until_shown();
    void ring_turns_only_while_shown();
    void gallery();

private:
    SharedScope m_shared; // the settings the widgets follow
};

void TstFluentWidgets::message_box_answers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    // The first column is an object name for findChild(); an empty one selects the Escape key. The
    // int() matches the enum value to the column's type.
    QTest::newRow("confirm") << "yesButton" << int(QDialog::Accepted);
    QTest::newRow("cancel") << "cancelButton" << int(QDialog::Rejected);
    QTest::newRow("escape") << "" << int(QDialog::Rejected);
}

void TstFluentWidgets::message_box_answers()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    MessageBox box(QStringLiteral("版本更新"), QStringLiteral("有新版本，是否更新？"));
    QCOMPARE(box.yesButton->text(), QStringLiteral("确定"));
    QCOMPARE(box.cancelButton->text(), QStringLiteral("取消"));
    // Queued before exec() below, and `button` outlives the call because exec() returns before
    // this test does.
    when_box_opens([&](MessageBox *open) {
        if (button.isEmpty())
            QTest::keyClick(open, Qt::Key_Escape);
        else
            open->findChild<QAbstractButton *>(button)->click();
    });
    // exec() returns the code the dialog finished with, so this checks that Escape counts as a
    // refusal just like the cancel button.
    QCOMPARE(box.exec(), result);
}

void TstFluentWidgets::show_dialog_is_a_modal_notice_over_its_window()
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QString title, content;
    // Starts as true so that the check at the end fails if the callback never ran.
    bool cancel_shown = true;
    QRect covered;
    // Copies what it sees into the locals, since the box can be reached only while show_dialog()
    // is still running. The click at the end lets that call return.
    when_box_opens([&](MessageBox *box) {
        title = box->titleLabel->text();
        content = box->contentLabel->text();
        cancel_shown = box->cancelButton->isVisible();
        covered = box->geometry();
        QVERIFY(box->isModal());
        box->yesButton->click();
    });
    MessageBox::show_dialog(QStringLiteral("错误"), QStringLiteral("请输入用户名密码"), &window);
    QCOMPARE(title, QStringLiteral("错误"));
    QCOMPARE(content, QStringLiteral("请输入用户名密码"));
    QVERIFY(!cancel_shown);
    // Both are top-level widgets, so both rectangles are in screen coordinates: the box lies
    // exactly over the window's 600 x 400 area.
    QCOMPARE(covered, window.geometry());
}

void TstFluentWidgets::split_title_bar_follows_the_window()
{
    FramelessWindow window;
    window.setTitleBar(new SplitTitleBar(&window));
    auto *bar = qobject_cast<SplitTitleBar *>(window.titleBar());
    QVERIFY(bar != nullptr);
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    // Set after the bar was installed, so the label must follow a later change of title and not
    // just copy it once.
    window.setWindowTitle(QStringLiteral("岚枢律动行情系统"));
    QCOMPARE(bar->titleLabel->text(), QStringLiteral("岚枢律动行情系统"));
    bar->minBtn->hide();
    bar->maxBtn->hide();
    window.resize(750, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(bar->geometry(), QRect(0, 0, 750, 48));
    // A double click does not maximise a window whose maximise button is hidden.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(300, 20));
    QVERIFY(!window.isMaximized());
    window.resize(800, 520);
    // No events are processed between the resize and this check, so the bar has to follow within
    // the resize() call itself.
    QCOMPARE(bar->width(), 800);
    // Closing hides the window but does not delete it, as it lives on the stack; asking for its
    // visibility afterwards is valid.
    bar->closeBtn->click();
    QVERIFY(!window.isVisible());
}

void TstFluentWidgets::set_title_bar_replaces_the_old_one()
{
    FramelessWindow window;
    // A QPointer turns null when its object is destroyed. Finding it null straight after
    // setTitleBar() shows that the old bar is deleted at once, not left for a later pass of the
    // event loop.
    QPointer<TitleBar> old = window.titleBar();
    QVERIFY(old != nullptr);
    auto *bar = new SplitTitleBar(&window);
    window.setTitleBar(bar);
    QVERIFY(old.isNull());
    // findChildren() also matches subclasses, so the new SplitTitleBar is the one counted.
    QCOMPARE(window.findChildren<TitleBar *>().size(), 1);
}

void TstFluentWidgets::check_box_and_primary_button_show_the_theme_colour()
{
    for (Theme theme : {Theme::Light, Theme::Dark}) {
        setTheme(theme);
        CheckBox box(QStringLiteral("记住密码"));
        // The box is never shown, so no layout sizes it; grab() renders it at the size given here.
        box.resize(box.sizeHint());
        const auto box_centre = [&] { return box.grab().toImage().pixelColor(10, box.height() / 2).rgb(); };
        // An unticked box must not be filled, sampled at x = 10 and half the height.
        QVERIFY(box_centre() != themeColor().rgb());
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(40, box.height() / 2)); // on the text
        QVERIFY(box.isChecked());
        // Above the check mark, inside the filled box (of a box the mouse is not over).
        CheckBox ticked(QStringLiteral("记住密码"));
        ticked.setChecked(true);
        ticked.resize(ticked.sizeHint());
        // The expression takes the box as 18 px high and centred, then goes 4 px down from its top
        // edge. In a widget 22 px high the box would start at y = 2 and the sample would be at y =
        // 6.
        QCOMPARE(ticked.grab().toImage().pixelColor(9, (ticked.height() - 18) / 2 + 4).rgb(), themeColor().rgb());

        PrimaryPushButton button(QStringLiteral("登录"));
        button.resize(120, 32);
        // 8 px in from the left and top edges, to hit the fill rather than the border or the text.
        QCOMPARE(button.grab().toImage().pixelColor(8, 8).rgb(), themeColor().rgb());
    }
}

void TstFluentWidgets::labels_follow_the_theme()
{
    SubtitleLabel subtitle(QStringLiteral("Hi，欢迎使用岚枢律动"));
    BodyLabel body(QStringLiteral("用户名"));
    CaptionLabel caption(QStringLiteral("说明"));
    TitleLabel title(QStringLiteral("标题"));
    QCOMPARE(caption.font().pixelSize(), 12);
    QCOMPARE(body.font().pixelSize(), 14);
    QCOMPARE(subtitle.font().pixelSize(), 20);
    QCOMPARE(title.font().pixelSize(), 28);
    QCOMPARE(body.palette().color(QPalette::WindowText), QColor(Qt::black));
    // The labels were built in the light theme, so the checks below prove that existing labels
    // change their palette with the theme.
    setTheme(Theme::Dark);
    QCOMPARE(body.palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(subtitle.palette().color(QPalette::WindowText), QColor(Qt::white));
}

void TstFluentWidgets::text_box_takes_plain_text_in_the_theme()
{
    TextEdit box;
    QVERIFY(!box.acceptRichText());
    // The clipboard takes ownership of this object, so it is not deleted here. It offers both HTML
    // and plain text, which gives paste() a rich version that it has to pass over.
    auto *pasted = new QMimeData;
    pasted->setHtml(QStringLiteral("<b>粗体</b>"));
    pasted->setText(QStringLiteral("粗体"));
    QApplication::clipboard()->setMimeData(pasted);
    box.paste();
    QCOMPARE(box.toPlainText(), QStringLiteral("粗体"));
    // The text alone would look right even if the bold had come along, so the HTML is searched for
    // the bold weight too.
    QVERIFY(!box.toHtml().contains(QStringLiteral("font-weight:700")));
    QVERIFY(box.styleSheet().contains(QStringLiteral("QTextEdit{color:black;")));
    setTheme(Theme::Dark); // restyled with the theme
    QVERIFY(box.styleSheet().contains(QStringLiteral("QTextEdit{color:white;")));
    // The placeholder colour is read from the palette, not the style sheet: white at alpha 150 of
    // 255, about 59 % opaque.
    QCOMPARE(box.palette().color(QPalette::PlaceholderText), QColor(255, 255, 255, 150));
}

void TstFluentWidgets::password_field_masks_until_shown()
{
    PasswordLineEdit field;
    field.setText(QStringLiteral("demo123456"));
    QCOMPARE(field.echoMode(), QLineEdit::Password);
    // displayText() is what the field paints, so it differs from text() while the echo mode masks
    // it.
    QVERIFY(field.displayText() != field.text());
    field.setPasswordVisible(true);
    QCOMPARE(field.displayText(), QStringLiteral("demo123456"));
    field.setPasswordVisible(false);
    QVERIFY(!field.isPasswordVisible());
    // Nothing in this test resizes or shows the field, so the 33 px come from the field itself.
    QCOMPARE(field.height(), 33);
}

void TstFluentWidgets::ring_turns_only_while_shown()
{
    QWidget window;
    auto *ring = new IndeterminateProgressRing(&window);
    QVERIFY(!ring->isAnimating());
    // Showing the parent shows the ring as well, and that is what must start the animation.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(ring->isAnimating());
    const QImage first = ring->grab().toImage();
    // Each retry grabs a new picture and processes events in between, so the test does not depend
    // on the frame rate.
    QTRY_VERIFY(ring->grab().toImage() != first); // the next frame, whenever it comes
    // Only the parent is hidden by hand; the ring becomes invisible with it and must stop turning.
    window.hide();
    QVERIFY(!ring->isAnimating());
}

void TstFluentWidgets::gallery()
{
    // Without the variable this is empty and no picture is saved, but the windows are still built
    // and shown in both themes.
    const QString dir = qEnvironmentVariable("VORN_SHOT_DIR");
    for (Theme theme : {Theme::Light, Theme::Dark}) {
        setTheme(theme);
        // Local to the loop body, so each theme gets a new window; the widgets below are its
        // children and are deleted with it.
        FramelessWindow window;
        window.setTitleBar(new SplitTitleBar(&window));
        window.setWindowTitle(QStringLiteral("控件"));
        // In a style sheet selector the :: of a namespaced class is written as --, so this matches
        // fluent::FramelessWindow.
        window.setStyleSheet(QStringLiteral("fluent--FramelessWindow{background:%1}")
                                 .arg(theme == Theme::Dark ? QStringLiteral("#272727") : QStringLiteral("#f9f9f9")));
        auto *layout = new QVBoxLayout(&window);
        // The title bar is not part of this layout. The top margin of 56 px keeps the widgets
        // clear of its 48 px, with 8 px to spare.
        layout->setContentsMargins(30, 56, 30, 20);
        layout->addWidget(new TitleLabel(QStringLiteral("标题 TitleLabel"), &window));
        layout->addWidget(new SubtitleLabel(QStringLiteral("Hi，欢迎使用岚枢律动"), &window));
        layout->addWidget(new BodyLabel(QStringLiteral("用户名"), &window));
        layout->addWidget(new CaptionLabel(QStringLiteral("说明文字"), &window));
        auto *combo = new ComboBox(&window);
        combo->addItems({QStringLiteral("岚枢数据分析服务器"), QStringLiteral("岚枢服务器2")});
        layout->addWidget(combo);
        auto *field = new LineEdit(&window);
        field->setPlaceholderText(QStringLiteral("example@example.com"));
        field->setClearButtonEnabled(true);
        layout->addWidget(field);
        auto *password = new PasswordLineEdit(&window);
        password->setText(QStringLiteral("secret"));
        layout->addWidget(password);
        auto *box = new CheckBox(QStringLiteral("记住密码"), &window);
        box->setChecked(true);
        layout->addWidget(box);
        layout->addWidget(new CheckBox(QStringLiteral("未选"), &window));
        layout->addWidget(new PushButton(QStringLiteral("取消"), &window));
        layout->addWidget(new PrimaryPushButton(QStringLiteral("登录"), &window));
        layout->addWidget(new IndeterminateProgressRing(&window), 0, Qt::AlignHCenter);
        window.resize(380, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
        // Keeps processing events for 300 ms, so that the focus change and some frames of the ring
        // are painted before the grab.
        QTest::qWait(300);
        if (!dir.isEmpty())
            QVERIFY(window.grab().save(dir + QStringLiteral("/fluent_widgets_%1.png").arg(theme_name(theme).toLower())));

        // exec() waits for an answer, so the box is opened only when a picture is wanted, and the
        // queued callback closes it with reject() after saving.
        if (!dir.isEmpty()) {
            when_box_opens([&](MessageBox *open) {
                QTest::qWait(100);
                open->grab().save(dir + QStringLiteral("/fluent_message_box_%1.png").arg(theme_name(theme).toLower()));
                open->reject();
            });
            MessageBox message(QStringLiteral("版本更新"), QStringLiteral("有新版本，是否更新？"), &window);
            message.exec();
        }
    }
}

// Provides main() with a QApplication, which the widgets and the clipboard need. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstFluentWidgets)
#include "tst_fluent_widgets.moc"
