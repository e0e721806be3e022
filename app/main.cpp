/*
 * Leaves everything to StationMain::run, whose result becomes the process's exit code.
 */
#include "app/stationmain.h"

int main(int argc, char **argv)
{
    return StationMain::run(argc, argv);
}
