#pragma once

#include <optional>

#include <QPointer>
#include <QString>
#include <QToolButton>

#include "fluent/avatar_widget.h"
#include "fluent/frameless_window.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace fluent {
class PrimaryPushButton;
} // namespace fluent

// The avatar dialog of the account menu. "选择" takes a picture file, stores its centred
// 200 × 200 square in the data folder's "avatar" folder under the file's own name and
// previews the whole picture; "提交" uploads the stored square and, once that succeeded
// and the notice is confirmed, shows it on the title bar's button (round) and in the
// profile card, then closes. A square that cannot be stored leaves no picture chosen.
class UpdateAvatar final : public fluent::FramelessWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateAvatar)
public:
    // avatar1: the title bar's button; avatar2: the profile card's avatar (neither owned).
    UpdateAvatar(QToolButton *avatar1, fluent::AvatarWidget *avatar2, QWidget *parent = nullptr);

    void init_ui();
    void on_select_image();
    // The choice of a picture file, apart from the file dialog.
    void select_file(const QString &file_path);
    void on_clicked();
    void showDialog(const QString &title, const QString &content);

    // Guarded: the title bar may go while a notice of this dialog is open.
    QPointer<QToolButton> avatar1;
    QPointer<fluent::AvatarWidget> avatar2;
    std::optional<QString> filepath;
    QString title;
    QHBoxLayout *layout = nullptr;
    QWidget *widget = nullptr;
    QVBoxLayout *widget_layout = nullptr;
    QLabel *label = nullptr;
    fluent::PrimaryPushButton *pushButton1 = nullptr;
    fluent::PrimaryPushButton *pushButton2 = nullptr;
};
