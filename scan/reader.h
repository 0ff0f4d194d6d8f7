// Reading a source as DOS text, inside the scanner: every CR dropped and
// the byte after it delivered untested for CR; a Ctrl-Z, also one right
// after a dropped CR, ends the text for good; lines come in pieces with a
// limit. The exact path reads pieces a byte run at a time, and gives the
// include line test's loop the pieces that hold the directive; the loop
// (scan/lines.h) reads the buffered text in place. Internal to the scanner
// and its tests.
#ifndef HDRSCAN_SCAN_READER_H
#define HDRSCAN_SCAN_READER_H

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"
#include "scan/forms.h"

// The bytes DOS text gives a meaning: LF ends a line, a CR is dropped,
// Ctrl-Z ends the text.
const unsigned char scan_lf = 10;
const unsigned char scan_cr = 13;
const unsigned char scan_ctrl_z = 26;

enum {
    // Room for the unread start of a piece across a refill, and so the
    // largest piece size the readers take.
    scan_read_carry = 1024,
    // Bytes past the buffered text that the scanner may read (not use):
    // one stop byte, the rest of the search's step that reaches it, and
    // the 32-byte blocks that the line test and the exact path read over a
    // whole 254-byte piece that starts before the end.
    scan_read_slack = 320,
};
static_assert(scan_read_slack >= scan_search_step + 1, "the search's last step reads inside the slack");

// A source open for reading. Its fields change only in scan/reader.cpp
// and through the calls below.
struct scan_reader {
    plat_handle handle;   // plat_no_handle when not open
    int error;            // error code of a failed read, else 0
    bool text_over;       // nothing more is delivered (end of file, Ctrl-Z or read error)
    bool file_drained;    // no more bytes are to be read into the buffer
    uint64_t consumed;    // bytes read from the file so far
    size_t read_size;     // bytes asked for per read, as scan_open_source was told
    size_t pos, len;      // next unread byte and end of valid bytes in buffer
    plat_file_info info;  // what opening the file told
    unsigned char buffer[plat_read_size + scan_read_carry + scan_read_slack];
};

// A piece that holds the directive, as the exact path gives it: in the
// caller's buffer.
struct scan_piece {
    const char* bytes;  // the piece's bytes; the spare-bytes rule of text/text.h holds past its end
    size_t length;      // how many, without the LF that ends a line
    bool ends_line;     // an LF ends the piece
};

// What scan_open_source gives.
enum class scan_open_result {
    failed,     // not opened; error code in r->error
    opened,     // open for reading
    directory,  // name is a directory; nothing is left open
};

// Opens name (zero-terminated) for reading as text, to be read read_size
// bytes at a time (at most plat_read_size, the size that costs the fewest
// calls; smaller reads make the pieces meet refills often).
scan_open_result scan_open_source(scan_reader* r, const char* name, size_t read_size = plat_read_size);

// Reads one piece into piece (size bytes, 2 <= size <= scan_read_carry): the
// delivered bytes up to and including the next LF, but at most size - 1 of
// them, zero-terminated. Returns the number of bytes stored (a piece may
// hold zero bytes inside); 0 when the text is over or a read failed (then
// r->error is set, and the piece being read is dropped).
size_t scan_read_piece(scan_reader* r, char* piece, size_t size);

// What scan_read_include_piece gives.
enum class scan_include_result {
    piece,     // a piece that holds the directive
    over,      // the text is over, or a read failed (then r->error is set)
    refilled,  // no such piece in what was buffered: the buffer now holds the text that follows, from r->pos
               // on
};

// Like scan_read_piece, with the same piece boundaries and size limits, but
// passes over every piece that does not hold the include directive ('#',
// any blanks and tabs, "include" in either case) and gives the next one
// that does in *piece, copied into buffer (size + text_spare bytes),
// searching with search from index from of r's buffer on: from is r->pos
// or later, and no byte from r->pos up to it is a Ctrl-Z or a '#' that
// begins the directive. Once the buffered text holds no more such piece,
// the buffer is refilled and the call returns, so the caller may take up
// the new text its own way.
scan_include_result scan_read_include_piece(
    scan_reader* r, scan_search search, size_t from, char* buffer, size_t size, scan_piece* piece);

// Closes r. Returns true unless a read failed.
bool scan_close_source(scan_reader* r);

// The checked build's test that r's buffered text, and the bytes past it
// that the searches may read, lie within its buffer.
inline void scan_reader_check_room(const scan_reader* r)
{
    HDRSCAN_CHECK(r->pos <= r->len && r->len + scan_read_slack <= sizeof r->buffer);
    (void)r;
}

// The buffered text, r->len bytes, for a search to read in place: a '#'
// stands right after it, the stop that ends a search at its end, and
// scan_read_slack bytes from there on may be read.
inline const unsigned char* scan_reader_text(scan_reader* r)
{
    scan_reader_check_room(r);
    r->buffer[r->len] = '#';
    return r->buffer;
}

// Tells r that the include lines of its buffered text before index start,
// where a piece starts, are decided.
inline void scan_reader_decided(scan_reader* r, size_t start)
{
    r->pos = start;
}

#endif
