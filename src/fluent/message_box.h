#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;
class QFrame;

namespace fluent {

class PushButton;
class PrimaryPushButton;

// A modal message: a card with a title, a text and two buttons ("确定", "取消") over a
// dimmed copy of the window it belongs to. exec() gives QDialog::Accepted for the
// confirm button and Rejected for the cancel button, Esc or a close.
//
//   MessageBox box(title, content, this);
//   box.cancelButton->hide();   // a notice: confirm only
//   box.exec();
class MessageBox final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MessageBox)
public:
    MessageBox(const QString &title, const QString &content, QWidget *parent = nullptr);

    QLabel *titleLabel = nullptr;
    QLabel *contentLabel = nullptr;
    PrimaryPushButton *yesButton = nullptr;
    PushButton *cancelButton = nullptr;

    // A notice with only its confirm button, run modally; returns when it is closed.
    static void show_dialog(const QString &title, const QString &content, QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void apply_theme();

    QFrame *m_card = nullptr;
    QFrame *m_button_group = nullptr;
    QPixmap m_backdrop; // the parent window as it looked when the box opened
};

} // namespace fluent
