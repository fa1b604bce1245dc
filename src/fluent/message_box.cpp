/*
 * Builds a modal dialog that looks like a layer inside its parent's window. The constructor
 * assembles a card with two labels and a button row, and the buttons end the dialog through
 * accept() and reject(). On showing, the dialog takes a picture of the owner window and lays
 * itself exactly over it; painting then draws that picture under a translucent veil, with the card
 * as a child widget on top. Theme changes restyle the card.
 */
#include "fluent/message_box.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "fluent/label.h"
#include "fluent/push_buttons.h"
#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

MessageBox::MessageBox(const QString &title, const QString &content, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setModal(true);
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("messageCard"));
    titleLabel = new SubtitleLabel(title, m_card);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setWordWrap(true);
    contentLabel = new BodyLabel(content, m_card);
    contentLabel->setObjectName(QStringLiteral("contentLabel"));
    contentLabel->setWordWrap(true);
    contentLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A hidden label takes no room in the layout, so a box without content closes up to its title.
    contentLabel->setVisible(!content.isEmpty());

    m_button_group = new QFrame(m_card);
    m_button_group->setObjectName(QStringLiteral("buttonGroup"));
    m_button_group->setFixedHeight(81);
    yesButton = new PrimaryPushButton(QStringLiteral("确定"), m_button_group);
    yesButton->setObjectName(QStringLiteral("yesButton"));
    cancelButton = new PushButton(QStringLiteral("取消"), m_button_group);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Makes Enter confirm the box.
    yesButton->setDefault(true);
    yesButton->setAutoDefault(true);
    yesButton->setMinimumWidth(120);
    cancelButton->setMinimumWidth(120);

    auto *text_layout = new QVBoxLayout;
    text_layout->setSpacing(12);
    text_layout->setContentsMargins(24, 24, 24, 24);
    text_layout->addWidget(titleLabel, 0, Qt::AlignTop);
    text_layout->addWidget(contentLabel, 0, Qt::AlignTop);

    auto *button_layout = new QHBoxLayout(m_button_group);
    button_layout->setSpacing(12);
    button_layout->setContentsMargins(24, 24, 24, 24);
    button_layout->addWidget(yesButton, 1, Qt::AlignVCenter);
    button_layout->addWidget(cancelButton, 1, Qt::AlignVCenter);

    auto *card_layout = new QVBoxLayout(m_card);
    card_layout->setSpacing(0);
    card_layout->setContentsMargins(0, 0, 0, 0);
    card_layout->addLayout(text_layout, 1);
    card_layout->addWidget(m_button_group, 0, Qt::AlignBottom);

    auto *outer = new QVBoxLayout(this);
    // The dialog may be as large as the owner window; the centred alignment keeps the card at its
    // own size in the middle.
    outer->addWidget(m_card, 0, Qt::AlignCenter);

    m_card->setMinimumWidth(320);
    m_card->setMaximumWidth(540);
    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(60);
    shadow->setOffset(0, 10);
    shadow->setColor(QColor(0, 0, 0, 80));
    // The card takes ownership of the effect.
    m_card->setGraphicsEffect(shadow);

    connect(yesButton, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QAbstractButton::clicked, this, &QDialog::reject);
    apply_theme();
    connect(&qconfig(), &QConfig::themeChanged, this, &MessageBox::apply_theme);
}

// The box lives on the stack, which works because exec() blocks until it is closed. The result is
// dropped, so a caller cannot tell confirming from pressing Esc.
void MessageBox::show_dialog(const QString &title, const QString &content, QWidget *parent)
{
    MessageBox box(title, content, parent);
    box.cancelButton->hide();
    box.exec();
}

void MessageBox::apply_theme()
{
    const bool dark = isDarkTheme();
    // The selectors match the object names given in the constructor, so those must change
    // together. The button row repeats the card's 10 px radius at its lower corners, as its own
    // background would otherwise paint square corners over the card's round ones.
    m_card->setStyleSheet(dark ? QStringLiteral("#messageCard{background-color:rgb(43,43,43);border:1px solid rgb(58,58,58);"
                                                "border-radius:10px;}"
                                                "#buttonGroup{background-color:rgb(32,32,32);border-top:1px solid rgb(29,29,29);"
                                                "border-bottom-left-radius:10px;border-bottom-right-radius:10px;}")
                               : QStringLiteral("#messageCard{background-color:rgb(249,249,249);border:1px solid rgb(229,229,229);"
                                                "border-radius:10px;}"
                                                "#buttonGroup{background-color:rgb(243,243,243);border-top:1px solid rgb(229,229,229);"
                                                "border-bottom-left-radius:10px;border-bottom-right-radius:10px;}"));
}

void MessageBox::showEvent(QShowEvent *event)
{
    // Over a parent, the box covers that window and dims a copy of it, so it reads as a
    // layer of the window without needing a compositor for transparency.
    QWidget *owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    // grab() renders the owner's widgets rather than the screen, so this dialog does not appear in
    // the picture. A hidden owner is not covered; the box then shrinks to its content and is
    // centred on it.
    if (owner != nullptr && owner->isVisible()) {
        m_backdrop = owner->grab();
        setGeometry(owner->geometry());
    } else {
        m_backdrop = QPixmap();
        // The size must be settled before the moves below, which subtract half of it: for a 300 by
        // 200 box and a centre of (500, 400), the top left corner becomes (351, 301).
        adjustSize();
        if (owner != nullptr)
            move(owner->geometry().center() - rect().center());
        else if (const QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    // Called last because QDialog picks a position of its own for a dialog that has not been moved
    // yet.
    QDialog::showEvent(event);
}

void MessageBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_backdrop.isNull())
        painter.drawPixmap(rect(), m_backdrop);
    else
        painter.fillRect(rect(), isDarkTheme() ? QColor(32, 32, 32) : QColor(243, 243, 243));
    // An alpha of 153 out of 255 is 60 %, so 40 % of the backdrop shows through: a channel of 200
    // becomes 80 in the dark theme, and one of 100 becomes 193 in the light theme.
    painter.fillRect(rect(), isDarkTheme() ? QColor(0, 0, 0, 153) : QColor(255, 255, 255, 153));
}

} // namespace fluent
