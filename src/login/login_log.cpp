/*
 * Holds the one definition of the category its header declares.
 */
#include "login/login_log.h"

Q_LOGGING_CATEGORY(lcLogin, "vorn.login")
