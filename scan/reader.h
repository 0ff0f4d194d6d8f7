// Reading a source as DOS text, inside the scanner: every CR dropped and
// the byte after it delivered untested for CR; a Ctrl-Z, also one right
// after a dropped CR, ends the text; lines come in pieces of at most
// scan_piece_max delivered bytes. The source is read in large reads into
// one buffer, which the scanner searches in place; a line's pieces are
// told apart by a cursor that counts its delivered bytes, and a piece is
// cut out a byte at a time only where its line is rare. Internal to the
// scanner and its tests.
#ifndef HDRSCAN_SCAN_READER_H
#define HDRSCAN_SCAN_READER_H

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

// The bytes DOS text gives a meaning: LF ends a line, a CR is dropped,
// Ctrl-Z ends the text.
const unsigned char scan_lf = 10;
const unsigned char scan_cr = 13;
const unsigned char scan_ctrl_z = 26;

enum {
    // The delivered bytes of a piece: DOS's text reads ask for 255 bytes
    // with their zero.
    scan_piece_max = plat_piece_size - 2,
    // Room before the read for the text a refill carries: the start of a
    // piece still in progress, at most two raw bytes for each delivered
    // one (a CR and its byte) and a CR whose byte is still to come.
    scan_carry = 2 * scan_piece_max + 2,
};

// A source open for reading, with the text read so far that the scanner
// still needs. Its fields change only in scan/reader.cpp.
struct scan_reader {
    plat_handle handle;   // plat_no_handle when not open
    int error;            // the error code of a failed read, else 0
    bool at_end;          // no more text is read: end of file, a Ctrl-Z, or a failed read
    uint64_t consumed;    // bytes read from the file so far
    size_t read_size;     // bytes asked for per read
    size_t len;           // bytes of text in buffer, up to the first Ctrl-Z
    plat_file_info info;  // what opening the file told
    unsigned char buffer[scan_carry + plat_read_size];
};

// Opens name (zero-terminated) for reading as text, to be read read_size
// bytes at a time (at most plat_read_size, the size that costs the fewest
// calls; smaller reads make lines meet refills often). Returns true when
// open, or for a directory, which r->info tells and nothing is left open;
// false with the error code in *error.
bool scan_open_source(scan_reader* r, const char* name, int* error, size_t read_size = plat_read_size);

// Moves the text from index carry_from on (at most scan_carry bytes) to the
// front of the buffer and reads more after it. Indices into the buffer
// shift down by carry_from. Returns true when text was added; false when
// none follows (r->at_end is then set, and r->error after a failed read).
bool scan_refill(scan_reader* r, size_t carry_from);

// Closes r.
void scan_close_source(scan_reader* r);

// Where a line's delivered bytes have been counted to: the piece that is
// in progress there starts at piece. Indices into a reader's buffer.
struct scan_cursor {
    size_t line;    // where the line starts
    size_t piece;   // where the piece in progress at walked starts
    size_t walked;  // the bytes before it are counted
    size_t held;    // delivered bytes from piece to walked
    bool after_cr;  // the byte before walked is a dropped CR, whose byte is still to come
};

// Puts c at the start of a line at index at.
inline void scan_cursor_at_line(scan_cursor* c, size_t at)
{
    *c = {at, at, at, 0, false};
}

// Counts the delivered bytes of text from c->walked up to index to, which
// holds no LF, moving c->piece to each piece start on the way.
void scan_cursor_walk(scan_cursor* c, const unsigned char* text, size_t to);

// Cuts the piece that starts at index from (a piece start) out of the
// len bytes of text into piece (scan_piece_max bytes): the delivered
// bytes up to and with the next LF, at most scan_piece_max of them, their
// count in *length and the index after the piece's last raw byte in
// *after. Returns false, cutting nothing, when the text ends before the
// piece does and more is to come (more).
bool scan_cut_piece(const unsigned char* text, size_t from, size_t len, bool more, char* piece,
    size_t* length, size_t* after);

#endif
