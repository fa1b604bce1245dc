/*
 * Holds the one definition of the logging category its header declares.
 */
#include "teaching/teaching_log.h"

Q_LOGGING_CATEGORY(lcTeaching, "vorn.teaching")
