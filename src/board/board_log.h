#pragma once

#include <QLoggingCategory>

// The quote board's log records ("vorn.board"), written through the program's one log.
Q_DECLARE_LOGGING_CATEGORY(lcBoard)
