// The include scanner: one source in, one entry of the dependency list out,
// to the console and to the list file. Reading the source as DOS text, its
// pieces, the directive, the names and every machine form of their
// searches live in this folder; this header is what the driver calls.
#ifndef HDRSCAN_SCAN_H
#define HDRSCAN_SCAN_H

#include <stddef.h>

#include "list/list.h"

// A form of the scanner's searches, fixed for the program's life.
struct scan_form;

// The form a run takes: the fastest this build holds that this processor
// runs. Chosen once for the run.
const scan_form* scan_choose_form();

// Writes into object_name (size bytes) the path through its last '.' followed
// by "OBJ", or the path and ".OBJ" when it holds no '.'; a path too long for
// the buffer is cut before the suffix. Always zero-terminated.
void scan_object_name(const char* path, char* object_name, size_t size);

// Writes the entry of the source at path (zero-terminated) to out, whose
// writers stay open, with the searches of form. A source whose object name
// cannot go into the list is not read and has no entry (out's notes say
// so). The entry is always complete with its line ends. Returns 0 when the
// source was read to its end (a directory counts as an empty source, and
// so does the list file itself, which is not read back), else the error
// code of the open or read that failed.
int scan_source(const char* path, list_output* out, const scan_form* form);

#endif
