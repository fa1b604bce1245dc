/*
 * Gives a dialog the account windows' common look in one call, replacing its title bar first so
 * that the later steps work on the new one.
 */
#include "mainwindow/account_dialog.h"

#include "core/config.h"
#include "fluent/frameless_window.h"
#include "platform/platform.h"
#include "settings/theme.h"

void dress_account_dialog(fluent::FramelessWindow *dialog, const QString &title)
{
    dialog->setTitleBar(new fluent::SplitTitleBar(dialog));
    dialog->setWindowTitle(title);
    dialog->titleBar()->raise();
    dialog->titleBar()->minBtn->hide();
    dialog->titleBar()->maxBtn->hide();
    if (isWin11())
        platform::set_mica_effect(dialog->winId(), fluent::isDarkTheme());
    // The virtual metaObject() puts the dialog's own class name in the selector.
    dialog->setStyleSheet(QString::fromLatin1(dialog->metaObject()->className()) + QStringLiteral("{background: ")
                          + fluent::window_background().name() + QLatin1Char('}'));
    dialog->resize(500, 500);
}
