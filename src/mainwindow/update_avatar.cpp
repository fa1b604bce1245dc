/*
 * Lets the user pick a picture, stores a cropped copy and uploads that copy. filepath links the
 * two halves: select_file sets it only after the copy is on disk, and on_clicked refuses to send
 * without it. After a successful upload the same stored file is loaded again for the two avatars
 * outside this dialog, which are held by guarded pointers and belong to others.
 */
#include "mainwindow/update_avatar.h"
#include "mainwindow/account_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "backend/request_launcher.h"
#include "core/config.h"
#include "core/logger.h"
#include "fluent/avatar_widget.h"
#include "fluent/message_box.h"
#include "fluent/push_buttons.h"
#include "mainwindow/mainwindow_log.h"
#include "mainwindow/model_defs.h"

// The avatar widgets are only remembered here; they are first touched after a successful upload.
// init_ui comes last because it arranges the widgets made above it.
UpdateAvatar::UpdateAvatar(QToolButton *avatar1_button, fluent::AvatarWidget *avatar2_widget, QWidget *parent)
    : fluent::FramelessWindow(parent)
    , avatar1(avatar1_button)
    , avatar2(avatar2_widget)
    , title(QStringLiteral("修改头像"))
{
    layout = new QHBoxLayout(this);
    widget = new QWidget(this);
    widget_layout = new QVBoxLayout(widget);
    label = new QLabel(widget);
    pushButton1 = new fluent::PrimaryPushButton(QStringLiteral("选择"), widget);
    pushButton2 = new fluent::PrimaryPushButton(QStringLiteral("提交"), widget);
    setObjectName(QStringLiteral("UpdateAvatar"));
    connect(pushButton1, &QAbstractButton::clicked, this, &UpdateAvatar::on_select_image);
    connect(pushButton2, &QAbstractButton::clicked, this, &UpdateAvatar::on_clicked);
    init_ui();
}

void UpdateAvatar::init_ui()
{
    layout->setContentsMargins(50, 50, 50, 50);
    layout->setSpacing(10);
    layout->addWidget(widget);
    label->setFixedSize(200, 200);
    widget_layout->addWidget(label);
    widget_layout->addWidget(pushButton1);
    widget_layout->addWidget(pushButton2);

    dress_account_dialog(this, title);
}

void UpdateAvatar::on_select_image()
{
    const QString file_path = QFileDialog::getOpenFileName(this, QStringLiteral("选择图像"), QString(),
                                                           QStringLiteral("Image Files (*.png *.jpg *.jpeg);;All Files (*)"));
    // Cancelling the file dialog gives an empty path; the picture chosen earlier, if there is one,
    // stays chosen.
    if (file_path.isEmpty())
        return;
    select_file(file_path);
}

// With the data folder "D:/data", choosing "C:/pics/me.png" stores "D:/data/avatar/me.png". The
// kept suffix also tells save() which image format to write. A second picture of the same name
// replaces the first on disk.
void UpdateAvatar::select_file(const QString &file_path)
{
    const QPixmap pixmap(file_path);
    const QPixmap cropped_pixmap = crop_image(pixmap, 200, 200);
    const QString filename = QFileInfo(file_path).fileName();
    const QString save_path = QDir(cfg().get(cfg().downloadFolder).toString()).filePath(QStringLiteral("avatar"));
    if (!QDir().mkpath(save_path)) {
        // No notice: the choice ends with the earlier one in place.
        logger::error(lcMainWindow, QStringLiteral("头像目录创建失败: ") + save_path);
        return;
    }
    const QString target = QDir(save_path).filePath(filename);
    if (!cropped_pixmap.save(target)) {
        // Nothing stored means nothing to upload: back to no picture chosen, so "提交"
        // asks for a picture instead of sending a missing or older file.
        logger::error(lcMainWindow, QStringLiteral("头像保存失败: ") + target);
        filepath.reset();
        label->clear();
        return;
    }
    // Set only now, when the file exists, so a path held here was written successfully by this
    // dialog.
    filepath = target;
    label->setPixmap(pixmap);
    // The label is fixed at 200 × 200, so a picture of any size is scaled to fill it instead of
    // being cut off at the label's edge.
    label->setScaledContents(true);
}

void UpdateAvatar::on_clicked()
{
    // Covers both states without a picture: nothing chosen yet, and a choice reset after a failed
    // save.
    if (!filepath || filepath->isEmpty()) {
        showDialog(QStringLiteral("未选择图片"), QStringLiteral("请选择图片"));
        return;
    }
    const QVariant image_path = QX().request(QStringLiteral("update_avatar"), {*filepath});
    // Only a result that is a string and empty means failure. The type is tested first because
    // toString() on an invalid result would be empty too and would look like a failed upload.
    if (image_path.typeId() == QMetaType::QString && image_path.toString().isEmpty()) {
        showDialog(QStringLiteral("上传头像失败"), QStringLiteral("请检查网络"));
        return;
    }
    // An invalid result (a reply without its address) counts as success, as the service
    // accepted the picture.
    showDialog(QStringLiteral("修改头像成功"), QString());
    // Read from the stored square, not from the preview label, which holds the whole picture.
    const QPixmap pixmap(*filepath);
    if (avatar1 != nullptr)
        avatar1->setIcon(QIcon(create_rounded_pixmap(pixmap)));
    if (avatar2 != nullptr) {
        avatar2->setImage(pixmap);
        // 48 is twice the radius of 24 that the profile card sets, so the new picture keeps the
        // place laid out for it there.
        avatar2->setFixedSize(48, 48);
    }
    // Kept last: the title bar sets this dialog to be deleted on close.
    close();
}

void UpdateAvatar::showDialog(const QString &title_text, const QString &content)
{
    fluent::MessageBox::show_dialog(title_text, content, this);
}
