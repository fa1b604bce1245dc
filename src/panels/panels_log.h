#pragma once

#include <QLoggingCategory>

// The panels screens' log records ("vorn.panels"), written through the program's one log.
Q_DECLARE_LOGGING_CATEGORY(lcPanels)
