/*
 * Implements a themed text field and two variants, one for passwords and one for searching. The
 * base field rebuilds its style sheet whenever the theme or the theme colour changes, and paints
 * its focus line on top of what QLineEdit draws. The password field switches its echo mode while
 * its eye button is held; the search field overlays two buttons and emits its signal from
 * search().
 */
#include "fluent/line_edit.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "fluent/fluent_icon.h"
#include "fluent/edit_box.h"
#include "fluent/font.h"
#include "fluent/tool_button.h"
#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

namespace {

// A small eye drawn in the text colour, for the password field's show button.
QIcon eye_icon(bool dark)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = dark ? QColor(255, 255, 255, 200) : QColor(0, 0, 0, 160);
    painter.setPen(QPen(color, 2.2));
    painter.setBrush(Qt::NoBrush);
    QPainterPath lid;
    // Two quadratic curves meet at the corners (3, 16) and (29, 16). A curve reaches only halfway
    // to its control point, so with controls at y 2 and 30 the lids peak at y 9 and 23.
    lid.moveTo(3, 16);
    lid.quadTo(16, 2, 29, 16);
    lid.quadTo(16, 30, 3, 16);
    painter.drawPath(lid);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(16, 16), 4, 4);
    // Painting has to end before the pixmap is shared with the icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

LineEdit::LineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    fluent::setFont(this, 14);
    setFixedHeight(33);
    apply_style();
    connect(&qconfig(), &QConfig::themeChanged, this, &LineEdit::apply_style);
    connect(&qconfig(), &QConfig::themeColorChanged, this, &LineEdit::apply_style);
}

// Rebuilds the whole style sheet, since the colours are written into its text and do not follow
// the theme by themselves.
void LineEdit::apply_style()
{
    const bool dark = isDarkTheme();
    setStyleSheet(edit_box_style(QStringLiteral("QLineEdit"), QStringLiteral("0px 10px"), dark, themeColor()));
    set_placeholder_colour(this, dark);
}

void LineEdit::paintEvent(QPaintEvent *event)
{
    // The base class paints first; otherwise its background would cover the focus line.
    QLineEdit::paintEvent(event);
    if (!hasFocus())
        return;
    paint_focus_line(this, rect());
}

PasswordLineEdit::PasswordLineEdit(QWidget *parent)
    : LineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    // Adding the action makes QLineEdit create an internal tool button for it, which the loop
    // below looks up, so this has to come first.
    m_eye = addAction(eye_icon(isDarkTheme()), QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("viewAction"));
    // The text shows only while the eye is held down, as on a phone's password field.
    for (QToolButton *button : findChildren<QToolButton *>()) {
        // QLineEdit gives no direct access to that button, so it is recognised by its default
        // action; other tool buttons in the field are skipped.
        if (button->defaultAction() != m_eye)
            continue;
        connect(button, &QToolButton::pressed, this, [this] { setPasswordVisible(true); });
        connect(button, &QToolButton::released, this, [this] { setPasswordVisible(false); });
    }
    connect(&qconfig(), &QConfig::themeChanged, this, &PasswordLineEdit::update_eye_icon);
}

void PasswordLineEdit::setPasswordVisible(bool visible)
{
    setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
}

void PasswordLineEdit::update_eye_icon()
{
    // The tool button shows its action's icon, so changing the action is enough.
    m_eye->setIcon(eye_icon(isDarkTheme()));
}

SearchLineEdit::SearchLineEdit(QWidget *parent)
    : LineEdit(parent)
    , m_h_box_layout(new QHBoxLayout(this))
    , m_clear_button(new TransparentToolButton(FluentIcon(FluentIcon::CLOSE), this))
    , m_search_button(new TransparentToolButton(FluentIcon(FluentIcon::SEARCH), this))
{
    for (TransparentToolButton *button : {m_clear_button, m_search_button}) {
        button->setFixedSize(29, 25);
        button->setIconSize(QSize(12, 12));
        // Without this, a click on a button could take the focus, and with it the cursor and focus
        // line, from the field.
        button->setFocusPolicy(Qt::NoFocus);
    }
    m_clear_button->setObjectName(QStringLiteral("clearButton"));
    m_search_button->setObjectName(QStringLiteral("searchButton"));
    // The field starts empty and textChanged has not fired yet, so the button's first state is set
    // by hand.
    m_clear_button->hide();

    m_h_box_layout->setSpacing(3);
    // Margins of 4 above and below a 25 px button add up to 33, the height fixed by LineEdit.
    m_h_box_layout->setContentsMargins(4, 4, 4, 4);
    m_h_box_layout->addStretch(1);
    m_h_box_layout->addWidget(m_clear_button, 0, Qt::AlignRight);
    m_h_box_layout->addWidget(m_search_button, 0, Qt::AlignRight);
    // The text stops before the buttons.
    setTextMargins(0, 0, 29 * 2 + 3, 0);

    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear_button->setVisible(!text.isEmpty());
    });
    // Clearing emits textChanged with an empty text, which in turn hides this button.
    connect(m_clear_button, &QToolButton::clicked, this, &QLineEdit::clear);
    connect(m_search_button, &QToolButton::clicked, this, &SearchLineEdit::search);
}

// Trims a copy, so the text in the field stays as typed: "  abc " emits "abc", while a field of
// blanks emits nothing.
void SearchLineEdit::search()
{
    const QString text = this->text().trimmed();
    if (!text.isEmpty())
        emit searchSignal(text);
}

} // namespace fluent
