/*
 * Defines the logging category that the store's log lines use.
 */
#include "store/store_log.h"

Q_LOGGING_CATEGORY(lcStore, "vorn.store")
