// The updater program. It shares the installation folder, the settings file and the
// data folder with the main program and builds on the foundation libraries only.
#include "core/config.h"

int main()
{
    Config config;
    config.load(CONFIG_PATH());
    return 0;
}
