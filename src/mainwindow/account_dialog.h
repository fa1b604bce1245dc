#pragma once

#include <QString>

namespace fluent {
class FramelessWindow;
}

// The account dialogs' window: a split title bar with only its close button, the title,
// Mica on Windows 11, the theme's background under the dialog's class name, 500 × 500.
void dress_account_dialog(fluent::FramelessWindow *dialog, const QString &title);
