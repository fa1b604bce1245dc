/*
 * Collects three password entries, checks them locally and sends the change to the service. Each
 * press of the button reads the fields afresh and passes them to check, a static function that
 * touches no widget and can be called without a dialog. A notice from it ends the attempt before a
 * request is made; otherwise the service's text decides between closing and staying open.
 */
#include "mainwindow/update_pwd.h"
#include "mainwindow/account_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "backend/request_launcher.h"
#include "core/config.h"
#include "fluent/label.h"
#include "fluent/line_edit.h"
#include "fluent/message_box.h"
#include "fluent/push_buttons.h"

UpdatePwd::UpdatePwd(QWidget *parent)
    : fluent::FramelessWindow(parent)
    , title(QStringLiteral("修改密码"))
{
    layout = new QHBoxLayout(this);
    widget = new QWidget(this);
    widget_layout = new QVBoxLayout(widget);
    label_1 = new fluent::BodyLabel(QStringLiteral("旧密码"), widget);
    label_2 = new fluent::BodyLabel(QStringLiteral("新密码"), widget);
    label_3 = new fluent::BodyLabel(QStringLiteral("确认密码"), widget);
    lineEdit1 = new fluent::PasswordLineEdit(widget);
    lineEdit2 = new fluent::PasswordLineEdit(widget);
    lineEdit3 = new fluent::PasswordLineEdit(widget);
    pushButton = new fluent::PrimaryPushButton(QStringLiteral("提交"), widget);
    setObjectName(QStringLiteral("UpdatePwd"));
    connect(pushButton, &QAbstractButton::clicked, this, &UpdatePwd::on_clicked);
    init_ui();
}

void UpdatePwd::init_ui()
{
    layout->setContentsMargins(50, 50, 50, 50);
    layout->setSpacing(10);
    layout->addWidget(widget);
    widget_layout->addWidget(label_1);
    widget_layout->addWidget(lineEdit1);
    widget_layout->addWidget(label_2);
    widget_layout->addWidget(lineEdit2);
    widget_layout->addWidget(label_3);
    widget_layout->addWidget(lineEdit3);
    widget_layout->addWidget(pushButton);

    dress_account_dialog(this, title);
}

// The order decides which notice appears when several checks would hold: with "abc" as both old
// and new password the user is told that they are equal, not that the new one is too short.
std::optional<std::pair<QString, QString>> UpdatePwd::check(const QString &old_password, const QString &new_password,
                                                            const QString &sure_password)
{
    // Holds only when both are empty. An empty new password beside a filled old one is caught by
    // the length check below, as 0 is less than 6.
    if (old_password.isEmpty() && new_password.isEmpty())
        return std::pair{QStringLiteral("密码不能为空"), QStringLiteral("请输入密码")};
    if (old_password == new_password)
        return std::pair{QStringLiteral("密码一致"), QStringLiteral("新密码不能与旧密码一致")};
    // size() on the QString itself would count UTF-16 units: three emoji outside the basic plane
    // give 6 units but 3 code points, and so are refused here.
    if (new_password.toUcs4().size() < 6)
        return std::pair{QStringLiteral("密码长度不足"), QStringLiteral("密码不能少于6位")};
    if (new_password != sure_password)
        return std::pair{QStringLiteral("密码不一致"), QStringLiteral("请检查密码是否一致")};
    return std::nullopt;
}

void UpdatePwd::on_clicked()
{
    const QString old_password = lineEdit1->text();
    const QString new_password = lineEdit2->text();
    const QString sure_password = lineEdit3->text();
    if (const auto notice = check(old_password, new_password, sure_password)) {
        showDialog(notice->first, notice->second);
        return;
    }
    // The confirmation is not sent; it has done its work in check. A result that cannot be turned
    // into text becomes an empty string, which takes the failure branch.
    const QString info = QX().request(QStringLiteral("update_pwd"), {old_password, new_password}).toString();
    // Success is recognised by this exact text, so another wording from the service would be shown
    // as a failure.
    if (info == QStringLiteral("操作成功")) {
        showDialog(QStringLiteral("提示"), QStringLiteral("修改成功，重启后生效"));
        close();
    } else {
        showDialog(QStringLiteral("修改密码失败"), info);
    }
}

void UpdatePwd::showDialog(const QString &title_text, const QString &content)
{
    fluent::MessageBox::show_dialog(title_text, content, this);
}
