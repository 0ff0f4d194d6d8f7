// The driver: the program's entry, its command line and its one run.
#ifndef HDRSCAN_DRIVER_H
#define HDRSCAN_DRIVER_H

// The usage text: the banner line and the usage line, each ending in LF.
extern const char driver_usage_text[];

// The whole program for the given command line; returns the exit status.
int driver_main(int argc, char** argv);

#endif
