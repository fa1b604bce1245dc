#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "fluent/fluent_window.h"

class QAction;
class UpdateAvatar;
class UpdatePwd;

namespace fluent {
class AvatarWidget;
class BodyLabel;
class RoundMenu;
class TransparentDropDownToolButton;
} // namespace fluent

// The profile card at the top of the account menu: the avatar and, beside it, nickname,
// department and phone number of the logged-in user (an entry the record lacks shows
// empty). Its text colour follows the theme in force when it is built.
class ProfileCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfileCard)
public:
    explicit ProfileCard(const QString &avatarPath, QWidget *parent = nullptr);

    fluent::AvatarWidget *avatar = nullptr;
    fluent::BodyLabel *nameLabel = nullptr;
    fluent::BodyLabel *deptLabel = nullptr;
    fluent::BodyLabel *phoneLabel = nullptr;
};

// The main window's title bar: icon, title, then the avatar button whose menu holds the
// profile card, "修改头像" and "修改密码". Building it downloads the user's picture
// (bounded, so a silent service delays the window by a few seconds at most).
//
// Each menu choice makes a new dialog; an earlier one still open stays until it is closed
// and is freed then. Dialogs still open when the title bar goes are freed with it.
class CustomTitleBar final : public fluent::MSFluentTitleBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomTitleBar)
public:
    explicit CustomTitleBar(QWidget *parent);
    ~CustomTitleBar() override;

    void add_menu();
    void on_action_triggered(QAction *action);

    ProfileCard *card = nullptr;
    QPointer<UpdatePwd> update_pwd;
    QPointer<UpdateAvatar> update_avatar;
    QString url;
    QString image_path;
    fluent::RoundMenu *menu = nullptr;
    fluent::TransparentDropDownToolButton *avatar = nullptr;

private:
    QList<QPointer<QWidget>> m_dialogs;
};
