// The include scanner: one source in, one entry of the dependency list out,
// to the console and to the list file. Reading the source as DOS text, its
// pieces, the directive and the names live in this folder; this header is
// what the driver calls.
#ifndef HDRSCAN_SCAN_H
#define HDRSCAN_SCAN_H

#include <stddef.h>

#include "list/list.h"

// Writes into object_name (size bytes) the path through its last '.' followed
// by "OBJ", or the path and ".OBJ" when it holds no '.'; a path too long for
// the buffer is cut before the suffix. Always zero-terminated.
void scan_object_name(const char* path, char* object_name, size_t size);

// Writes the entry of the source at path (zero-terminated) to out, whose
// writers stay open. A source whose object name cannot go into the list is
// not read and has no entry (out's notes say so). The entry is always
// complete with its line ends. Returns true when the source was read to
// its end (a directory counts as an empty source, and so does the list
// file itself, which is not read back); false with the error code of the
// open or read that failed in *error. The source is read read_size bytes
// at a time: a run reads as much as it can, the tests far less, so that
// every byte of a source meets the end of a read.
bool scan_source(const char* path, list_output* out, int* error, size_t read_size = plat_read_size);

#endif
