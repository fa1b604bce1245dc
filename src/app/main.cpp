/*
 * Hands the command line to Startup and returns its result as the exit status.
 */
#include "app/startup.h"

int main(int argc, char *argv[])
{
    Startup startup;
    return startup.run(argc, argv);
}
