#pragma once

#include <QLoggingCategory>

// The login window' log records ("vorn.login"), written through the program's one log.
Q_DECLARE_LOGGING_CATEGORY(lcLogin)
