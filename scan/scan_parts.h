// The scanner's parts that its tests reach: the choice of a form among
// some, the exact path's decision of one piece, and a whole source through
// either path.
#ifndef HDRSCAN_SCAN_PARTS_H
#define HDRSCAN_SCAN_PARTS_H

#include <stddef.h>

#include "platform/platform.h"
#include "scan/reader.h"
#include "scan/scan.h"
#include "text/text.h"

// The piece buffer of the exact path: a read asks for one byte less, and
// the spare bytes of a name in it follow.
enum {
    scan_piece_request = plat_piece_size - 1,
    scan_piece_buffer = plat_piece_size + text_spare,
};

// The fastest form this build holds among kinds (a set of scan_form_kind
// bits); the plain form when none of them is held. scan_choose_form asks
// with the forms the processor runs.
const scan_form* scan_choose_form_from(unsigned kinds);

// The form's name ("avx2", "sse2", "neon", "plain"), zero-terminated.
const char* scan_form_name(const scan_form* form);

// Handles one piece (piece->length bytes, at most scan_piece_request; a zero
// byte ends what is seen of it), past which the spare-bytes rule holds: when
// it holds the directive ('#', any blanks and tabs, "include" in either
// case) and two double quotes, points *name at the text from the first
// quote to the next one, sets *length to its length and returns true; else
// returns false. With fold_case, the text is lowercased into lowered
// (scan_piece_buffer bytes) and *name points there; else *name points into
// the piece, which is never changed.
bool scan_piece_name(
    const scan_piece* piece, bool fold_case, char* lowered, const char** name, size_t* length);

// Which way scan_source_by decides the include lines.
enum class scan_path {
    line_test_first,  // the include line test, and the exact path for what it leaves (scan_source)
    exact_only,       // every piece through the exact path
};

// scan_source, deciding the include lines the way path says: both ways
// write the same bytes.
int scan_source_by(const char* path, list_output* out, const scan_form* form, scan_path path_taken);

#endif
