// The include scanner: one source in, one entry of the dependency list out,
// to the console and to the list file.
#ifndef HDRSCAN_SCAN_H
#define HDRSCAN_SCAN_H

#include <stddef.h>

#include "list/list.h"
#include "text/text.h"

// Size of the scanner's piece buffer; a read asks for one byte less.
// The buffer a piece is scanned in has room for the vector reads past its end.
enum {
    scan_line_size = 256,
    scan_piece_request = 255,
    scan_piece_buffer = scan_line_size + text_read_slack,
};

// Writes into object_name (size bytes) the path through its last '.' followed
// by "OBJ", or the path and ".OBJ" when it holds no '.'; a path too long for
// the buffer is cut before the suffix. Always zero-terminated.
void make_object_name(const char* path, char* object_name, size_t size);

// Handles one piece (piece->length bytes, at most scan_piece_request; a zero
// byte ends what is seen of it), of which text_read_slack more bytes may be
// read: when it holds the directive ('#', any blanks and tabs, "include" in
// either case) and two double quotes, points *name at the text from the
// first quote to the next one and returns its length plus 1; else returns
// 0. A piece->directive_at other than text_no_directive says that the
// directive stands whole there, which spares the search for it. With fold_case, the text is
// lowercased into lowered (scan_piece_buffer bytes) and *name points there;
// else *name points into the piece, which is never changed.
int scan_piece(const text_piece* piece, int fold_case, char* lowered, const char** name);

// Writes the entry of the source at path (zero-terminated) to out, whose
// writers stay open. A source whose object name cannot go into the list is
// not read and has no entry (out's notes say so). The entry is always complete with its line
// ends. Returns 0 when the source was read to its end (a directory counts as
// an empty source, and so does the list file itself, which is not read back),
// else the error code of the open or read that failed.
int scan_source(const char* path, list_output* out);

#endif
