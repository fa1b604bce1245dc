#pragma once

#include <QLoggingCategory>

// The backend's log records ("vorn.backend"), written through the program's one log.
Q_DECLARE_LOGGING_CATEGORY(lcBackend)
