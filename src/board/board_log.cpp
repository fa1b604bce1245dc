/*
 * Defines the category object once, for every file including the header.
 */
#include "board/board_log.h"

Q_LOGGING_CATEGORY(lcBoard, "vorn.board")
