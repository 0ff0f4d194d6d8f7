// The driver: the command line, the usage text and the generation run.
#ifndef HDRSCAN_DRIVER_H
#define HDRSCAN_DRIVER_H

// The source extensions in the order their searches run.
extern const char* const source_extensions[2];

// Writes the banner line and the usage line to the console.
void print_usage(void);

// Creates the list file list_name (zero-terminated), writes the entries of
// every source found for each of the count extensions in turn, and closes
// it. Returns the exit status: 0 when every source was read and every list
// write succeeded, 1 when anything failed (each failure already reported).
int generate_list(int count, const char* const* extensions, const char* list_name);

// The whole program for the given command line; returns the exit status.
int hdrscan_main(int argc, char** argv);

#endif
