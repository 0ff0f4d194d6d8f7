// The production reader and scanner run in-process, without GoogleTest, so
// the unit tests and the fuzzer drive them the same way.
#ifndef HDRSCAN_TESTS_HARNESS_H
#define HDRSCAN_TESTS_HARNESS_H

#include <stddef.h>

#include <string>
#include <vector>

// What reading a source through the production reader gave.
struct harness_read {
    std::vector<std::string> pieces;  // in order, each with its LF where one ends it
    int error = 0;                    // the reader's error code; 0 when none
};

// Reads every piece of the source at path (zero-terminated) the way the
// scanner cuts a rare line, with reads of chunk bytes, each refill keeping
// the piece in progress.
harness_read harness_pieces(const char* path, size_t chunk);

// Runs scan_source on the source at path, read chunk bytes at a time, with
// its console and list file created at console_path and list_path (all
// zero-terminated). Returns 0 when it read the source to its end, the
// error code it gave, or -1 when an output cannot be created.
int harness_scan(const char* path, const char* console_path, const char* list_path, size_t chunk = 0);

// The system's text for an error code, as the tool's messages give it.
std::string harness_error_text(int error);

#endif
