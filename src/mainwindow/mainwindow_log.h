#pragma once

#include <QLoggingCategory>

// The main window's log records ("vorn.mainwindow"), written through the program's one log.
Q_DECLARE_LOGGING_CATEGORY(lcMainWindow)
