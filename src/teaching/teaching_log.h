#pragma once

#include <QLoggingCategory>

// The teaching screens' log records ("vorn.teaching"), written through the program's one log.
Q_DECLARE_LOGGING_CATEGORY(lcTeaching)
