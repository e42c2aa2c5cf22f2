/*
 * Starts the program through RunLumivane and returns its exit code.
 */
#include "entry/Startup.h"

int main(int argc, char* argv[])
{
    return RunLumivane(argc, argv);
}
