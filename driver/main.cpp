// The program's entry: the system hands the command line to the driver,
// whose result is the exit status.
#include "driver/driver.h"

int main(int argc, char** argv)
{
    return driver_main(argc, argv);
}
