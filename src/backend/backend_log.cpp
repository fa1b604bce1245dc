/*
 * Defines the logging category that the backend code writes its records to.
 */
#include "backend/backend_log.h"

Q_LOGGING_CATEGORY(lcBackend, "vorn.backend")
