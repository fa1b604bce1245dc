#pragma once

// The pages the main window holds, built by their own screens.

#include "board/table_window.h"
#include "panels/info_interface.h"
#include "teaching/teach_window.h"
