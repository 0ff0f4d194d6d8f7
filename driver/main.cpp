/*
 * Passes the command line on unchanged; hdrscan_main's result becomes the exit status.
 */
#include "driver/driver.h"

int main(int argc, char** argv)
{
    return hdrscan_main(argc, argv);
}
