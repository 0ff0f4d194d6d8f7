// The production reader and scanner run in-process, without GoogleTest, so
// the unit tests and the fuzzer drive them the same way.
#ifndef HDRSCAN_TESTS_HARNESS_H
#define HDRSCAN_TESTS_HARNESS_H

#include <stddef.h>

#include <string>
#include <vector>

// What reading a source through the production reader gave.
struct harness_read {
    std::vector<std::string> pieces;  // in order; an include piece with its LF when it ends a line
    int error = 0;                    // the reader's error code; 0 when none
    bool terminated = true;           // every plain piece was zero-terminated, as its contract says
};

// Reads the source at path (zero-terminated) with reads of chunk bytes into
// a piece buffer of size bytes: every piece, or with includes_only only those that
// hold the include directive.
harness_read harness_pieces(const char* path, size_t chunk, bool includes_only, size_t size = 255);

// Runs scan_source on the source at path with its console and list file
// created at console_path and list_path (all zero-terminated); with
// exact_only, every piece takes the exact path. Returns its result (0 or an
// error code), or -1 when an output cannot be created.
int harness_scan(const char* path, const char* console_path, const char* list_path, bool exact_only = false);

struct scan_form;
// The forms of the scanner's searches this processor runs, as scan_form_kind
// bits, the fastest first: those a test asks for one by one.
std::vector<unsigned> harness_form_kinds();

// Makes the reads and scans below take the form of kind, as the run's
// choice gives it when kind is all there is to choose from.
void harness_use_form(unsigned kind);

// The form the reads and scans take: the run's own until harness_use_form.
const scan_form* harness_form();

// The name of the form of kind ("avx2", "sse2", "neon", "plain").
std::string harness_form_name(unsigned kind);

// The index of the first '#' or Ctrl-Z at or after from in b, by the
// search of the form in use; b's text ends at a '#', with the searches'
// slack readable past it.
size_t harness_search(const unsigned char* b, size_t from);

// The system's text for an error code, as the tool's messages give it.
std::string harness_error_text(int error);

#endif
