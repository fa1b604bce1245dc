/*
 * Defines the lcPanels category that panels_log.h only declares.
 */
#include "panels/panels_log.h"

Q_LOGGING_CATEGORY(lcPanels, "vorn.panels")
