/*
 * Defines the category here once; users include just its declaration.
 */
#include "mainwindow/mainwindow_log.h"

Q_LOGGING_CATEGORY(lcMainWindow, "vorn.mainwindow")
