#pragma once
// Answers each message box as it opens and keeps what it showed, for screen tests.

#include <functional>

#include <QApplication>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include "fluent/message_box.h"
#include "fluent/push_buttons.h"

namespace testsupport {

struct Dialog
{
    QString title;
    QString content;
    bool cancel_shown = false;
};

// Answers each message box as it opens (confirm, unless told to cancel) and keeps what it
// showed.
class DialogWatcher final : public QObject
{
public:
    DialogWatcher()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<fluent::MessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible() || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            seen.append({box->titleLabel->text(), box->contentLabel->text(), box->cancelButton->isVisible()});
            if (on_open)
                on_open(box);
            if (confirm)
                box->yesButton->click();
            else
                box->cancelButton->click();
        });
        m_timer.start();
    }

    QList<Dialog> seen;
    bool confirm = true;
    std::function<void(fluent::MessageBox *)> on_open;

private:
    QTimer m_timer;
};

} // namespace testsupport
