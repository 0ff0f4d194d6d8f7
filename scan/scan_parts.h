// The scanner's parts that its tests reach: the exact path's decision of
// one piece, and a whole source through either path.
#ifndef HDRSCAN_SCAN_PARTS_H
#define HDRSCAN_SCAN_PARTS_H

#include <stddef.h>

#include "scan/reader.h"
#include "scan/scan.h"

// Size of the exact path's piece buffer; a read asks for one byte less.
// The buffer a piece is scanned in has room for the vector reads past its end.
enum {
    scan_line_size = 256,
    scan_piece_request = 255,
    scan_piece_buffer = scan_line_size + text_read_slack,
};

// Handles one piece (piece->length bytes, at most scan_piece_request; a zero
// byte ends what is seen of it), of which text_read_slack more bytes may be
// read: when it holds the directive ('#', any blanks and tabs, "include" in
// either case) and two double quotes, points *name at the text from the
// first quote to the next one, sets *length to its length and returns
// true; else returns false. With fold_case, the text is lowercased into lowered (scan_piece_buffer
// bytes) and *name points there; else *name points into the piece, which
// is never changed.
bool scan_piece(const text_piece* piece, bool fold_case, char* lowered, const char** name, size_t* length);

// Which way scan_source_by decides the include lines.
enum class scan_path {
    line_test_first,  // the include line test, and the exact path for what it leaves (scan_source)
    exact_only,       // every piece through the exact path
};

// scan_source, deciding the include lines the way path says: both ways
// write the same bytes.
int scan_source_by(const char* path, list_output* out, const scan_machine* machine, scan_path path_taken);

#endif
