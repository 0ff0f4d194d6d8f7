// The driver: the command line, the usage text and the generation run.
#ifndef HDRSCAN_DRIVER_H
#define HDRSCAN_DRIVER_H

#include "platform/platform.h"
#include "scan/scan.h"
#include "search/search.h"
#include "text/text.h"

// The source extensions in the order their searches run.
extern const char* const source_extensions[2];

// The usage text: the banner line and the usage line, each ending in LF.
extern const char usage_text[];

// What one run works with; hdrscan_main owns all of it.
struct run_state {
    text_writer* console;         // standard output
    plat_handle err;              // standard error, for messages; plat_no_handle when closed
    search_state* search;         // the one search of the run
    const scan_machine* machine;  // the scanner's forms, chosen once for the run
};

// Writes usage_text to console.
void print_usage(text_writer* console);

// Writes "hdrscan: NAME: reason" and a line end to standard error, after
// flushing the console so the two appear in order on a terminal, with
// " (note)" after the reason unless note is null. name and note are
// zero-terminated; error is a code the platform returned.
void report_failure(const run_state* run, const char* name, int error, const char* note = nullptr);

// Creates the list file list_name (zero-terminated), writes the entries of
// every source found for each of the count extensions in turn, and closes
// it. Returns the exit status: 0 when every source was read and every list
// write succeeded, 1 when anything failed (each failure already reported).
int generate_list(const run_state* run, int count, const char* const* extensions, const char* list_name);

// The whole program for the given command line; returns the exit status.
int hdrscan_main(int argc, char** argv);

#endif
