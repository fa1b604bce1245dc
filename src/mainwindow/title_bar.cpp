/*
 * Builds the title bar's account part from the logged-in user's record. The constructor fetches
 * the picture first, then builds the menu with its profile card, then hangs that menu on a button
 * in the bar, so each step uses what the one before it left in a member. A menu choice comes back
 * as an action, is told apart by its text and opens a dialog, which the bar tracks in a list until
 * it goes.
 */
#include "mainwindow/title_bar.h"

#include <chrono>

#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>

#include "backend/request_launcher.h"
#include "fluent/avatar_widget.h"
#include "fluent/fluent_icon.h"
#include "fluent/label.h"
#include "fluent/round_menu.h"
#include "fluent/tool_button.h"
#include "mainwindow/model_defs.h"
#include "mainwindow/update_avatar.h"
#include "mainwindow/update_pwd.h"
#include "settings/theme.h"
#include "store/user_info.h"

namespace {

using namespace std::chrono_literals;

// The avatar download runs before the main window is on screen, with no window at all
// showing: a service that does not answer, or answers a byte at a time, holds the
// start-up no longer than this (the whole call's limit).
constexpr std::chrono::milliseconds kAvatarLimit = 5000ms;

} // namespace

// The children are placed by fixed coordinates, with no layout: an avatar of radius 24 at x 2 ends
// at x 50, and the labels start at 64. A larger avatar would need new label positions.
ProfileCard::ProfileCard(const QString &avatarPath, QWidget *parent)
    : QWidget(parent)
{
    avatar = new fluent::AvatarWidget(avatarPath, this);
    nameLabel = new fluent::BodyLabel(USER_INFO().nickname(), this);
    deptLabel = new fluent::BodyLabel(USER_INFO().dept_name(), this);
    phoneLabel = new fluent::BodyLabel(USER_INFO().phone(), this);
    // name() gives the colour as "#ffffff" or "#000000", so the rule reads for example
    // "QLabel{color: #ffffff}".
    const QColor color = fluent::isDarkTheme() ? QColor(255, 255, 255) : QColor(0, 0, 0);
    setStyleSheet(QStringLiteral("QLabel{color: ") + color.name() + QLatin1Char('}'));
    setFixedSize(320, 102);
    avatar->setRadius(24);
    avatar->move(2, 6);
    nameLabel->move(64, 10);
    deptLabel->move(64, 32);
    phoneLabel->move(64, 52);
}

CustomTitleBar::CustomTitleBar(QWidget *parent)
    : fluent::MSFluentTitleBar(parent)
{
    url = USER_INFO().avatar();
    // A record without a picture downloads nothing.
    if (!url.isEmpty())
        image_path = QX().request_within(kAvatarLimit, QStringLiteral("download_image"), {url}).toString();
    // Must follow the download, since the profile card takes image_path when it is made, and
    // precede setMenu below, which needs the finished menu.
    add_menu();
    avatar = new fluent::TransparentDropDownToolButton(this);
    if (!image_path.isEmpty())
        avatar->setIcon(QIcon(create_rounded_pixmap(QPixmap(image_path))));
    avatar->setMenu(menu);
    avatar->setFixedHeight(32);
    hBoxLayout->insertWidget(4, avatar, 0);
    hBoxLayout->insertSpacing(5, 20);
}

// The dialogs are made without a parent, so Qt's child cleanup does not reach them. A dialog that
// was already freed reads as null here, and deleting null does nothing.
CustomTitleBar::~CustomTitleBar()
{
    for (const QPointer<QWidget> &dialog : std::as_const(m_dialogs))
        delete dialog.data();
}

void CustomTitleBar::add_menu()
{
    menu = new fluent::RoundMenu(QString(), this);
    card = new ProfileCard(image_path, menu);
    menu->addWidget(card, false);
    menu->addSeparator();
    menu->addAction(new fluent::Action(fluent::FluentIcon(fluent::FluentIcon::PEOPLE), QStringLiteral("修改头像"), menu));
    menu->addSeparator();
    menu->addAction(new fluent::Action(fluent::FluentIcon(fluent::FluentIcon::SETTING), QStringLiteral("修改密码"), menu));
    connect(menu, &QMenu::triggered, this, &CustomTitleBar::on_action_triggered);
}

// The texts compared here must stay equal to those given in add_menu; a label changed in one place
// only would make its entry do nothing.
void CustomTitleBar::on_action_triggered(QAction *action)
{
    const QString text = action->text();
    QWidget *dialog = nullptr;
    if (text == QStringLiteral("修改头像")) {
        update_avatar = new UpdateAvatar(avatar, card->avatar);
        dialog = update_avatar;
    } else if (text == QStringLiteral("修改密码")) {
        update_pwd = new UpdatePwd();
        dialog = update_pwd;
    } else {
        return;
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A dialog freed on closing leaves a null pointer in the list; dropping those first keeps the
    // list to dialogs that still exist.
    m_dialogs.removeAll(QPointer<QWidget>());
    m_dialogs.append(dialog);
    dialog->show();
}
