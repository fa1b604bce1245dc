#pragma once

#include <optional>
#include <utility>

#include <QString>

#include "fluent/frameless_window.h"

class QHBoxLayout;
class QVBoxLayout;

namespace fluent {
class BodyLabel;
class PasswordLineEdit;
class PrimaryPushButton;
} // namespace fluent

// The password dialog of the account menu: old password, new password and its
// confirmation. "提交" runs the local checks in their fixed order and, when all pass,
// sends one change request; success is told and closes the dialog, a refusal is shown
// with the server's text and leaves the fields as they are. Nothing is stored locally.
class UpdatePwd final : public fluent::FramelessWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdatePwd)
public:
    explicit UpdatePwd(QWidget *parent = nullptr);

    // The notice (title, content) of the first check that holds, none when all pass.
    // Lengths count code points.
    static std::optional<std::pair<QString, QString>> check(const QString &old_password, const QString &new_password,
                                                            const QString &sure_password);

    void init_ui();
    void on_clicked();
    void showDialog(const QString &title, const QString &content);

    QString title;
    QHBoxLayout *layout = nullptr;
    QWidget *widget = nullptr;
    QVBoxLayout *widget_layout = nullptr;
    fluent::BodyLabel *label_1 = nullptr;
    fluent::BodyLabel *label_2 = nullptr;
    fluent::BodyLabel *label_3 = nullptr;
    fluent::PasswordLineEdit *lineEdit1 = nullptr;
    fluent::PasswordLineEdit *lineEdit2 = nullptr;
    fluent::PasswordLineEdit *lineEdit3 = nullptr;
    fluent::PrimaryPushButton *pushButton = nullptr;
};
