#pragma once

#include <QLoggingCategory>

// The store's log records ("vorn.store"), written through the program's one log.
Q_DECLARE_LOGGING_CATEGORY(lcStore)
