// Reading DOS text, inside the scanner: every CR dropped and the byte after
// it delivered untested for CR; a Ctrl-Z, also one right after a dropped
// CR, ends the text for good; lines come in pieces with a limit. The exact
// reader (scan/reader.cpp) reads pieces a byte run at a time; the include
// reader (scan/include_reader.cpp) gives only those that hold the
// directive. Internal to the scanner and its tests.
#ifndef HDRSCAN_SCAN_READER_H
#define HDRSCAN_SCAN_READER_H

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"
#include "scan/machine.h"
#include "scan/scan.h"
#include "text/text.h"

enum {
    // Room for the unread start of a piece across a refill, and so the
    // largest piece size the readers take.
    text_carry_size = 1024,
    // Bytes past the buffered text that the scanner may read (not use):
    // one stop byte, the rest of the search's 128-byte step that reaches
    // it, and the 32-byte blocks that the include line test reads over a
    // whole 254-byte piece that starts before the end.
    text_search_slack = 320,
};

// A text stream open for reading.
struct text_reader {
    plat_handle handle;   // plat_no_handle when not open
    int error;            // error code of a failed read, else 0
    bool text_over;       // nothing more is delivered (end of file, Ctrl-Z or read error)
    bool file_drained;    // no more bytes are to be read into the buffer
    uint64_t consumed;    // bytes read from the file so far
    size_t read_size;     // bytes asked for per read, as text_open_read was told
    size_t pos, len;      // next unread byte and end of valid bytes in buffer
    size_t clean;         // the bytes before this index in buffer are known to hold no Ctrl-Z
    plat_file_info info;  // what opening the file told
    unsigned char buffer[text_buffer_size + text_carry_size + text_search_slack];
};

// A piece that the include reader found: in the reader's own buffer where
// it stands there whole, else copied into the caller's.
struct text_piece {
    const char* bytes;  // the piece's bytes; text_read_slack more may be read past its end
    size_t length;      // how many, without the LF that ends a line
    bool ends_line;     // an LF ends the piece
};

// ---------------------------------------------------------------------------
// Reading.

// What text_open_read gives.
enum class text_open_result {
    failed,     // not opened; error code in r->error
    opened,     // open for reading
    directory,  // name is a directory; nothing is left open
};

// Opens name (zero-terminated) for reading as text, to be read read_size
// bytes at a time (at most text_buffer_size, the size that costs the
// fewest calls; smaller reads make the pieces meet refills often).
text_open_result text_open_read(text_reader* r, const char* name, size_t read_size = text_buffer_size);

// Reads one piece into piece (size bytes, 2 <= size <= text_carry_size): the
// delivered bytes up to and including the next LF, but at most size - 1 of
// them, zero-terminated. Returns the number of bytes stored (a piece may
// hold zero bytes inside); 0 when the text is over or a read failed (then
// r->error is set, and the piece being read is dropped).
size_t text_read_piece(text_reader* r, char* piece, size_t size);

// What text_read_include_piece gives.
enum class text_include_result {
    piece,     // a piece that holds the directive
    over,      // the text is over, or a read failed (then r->error is set)
    refilled,  // no such piece in what was buffered: the buffer now holds the text that follows, from r->pos
               // on
};

// Like text_read_piece, with the same piece boundaries and size limits, but
// passes over every piece that does not hold the include directive ('#',
// any blanks and tabs, "include" in either case) and gives the next one
// that does in *piece, searching with machine's forms from index from of
// r's buffer on: from is r->pos or later, and no byte from r->pos up to it
// is a Ctrl-Z or a '#' that begins the directive. A piece that stands whole
// in the reader's buffer is given in place, valid until the next call; any
// other is copied into buffer (size + text_read_slack bytes). Once the
// buffered text holds no more such piece, the buffer is refilled and the
// call returns, so the caller may take up the new text its own way.
text_include_result text_read_include_piece(
    text_reader* r, const scan_machine* machine, size_t from, char* buffer, size_t size, text_piece* piece);

// Closes r. Returns true unless a read failed.
bool text_close_reader(text_reader* r);

// Tells whether the file r reads is the file w writes.
bool text_same_file(const text_reader* r, const text_writer* w);

// ---------------------------------------------------------------------------
// What the two readers share.

// The checked build's test that s's buffered text, and the bytes past it
// that the searches may read, lie within its buffer.
inline void reader_check_room(const text_reader* s)
{
    HDRSCAN_CHECK(s->pos <= s->len && s->len + text_search_slack <= sizeof s->buffer);
    (void)s;
}

// Ends the buffered text at the Ctrl-Z at index z: nothing from there on is
// ever delivered, and nothing more is read.
void reader_cut_at(text_reader* s, size_t z);

// Moves the unread bytes from keep_from on to the front of the buffer and
// reads more behind them. Indices into the buffer shift down by keep_from.
// The bytes read are not yet searched for Ctrl-Z (s->clean stays below
// them).
enum class reader_fill_result {
    added,   // bytes were added
    over,    // the file has no more
    failed,  // a read failed, its code in s->error
};
reader_fill_result reader_fill(text_reader* s, size_t keep_from);

// Marks the text as over, so nothing more is delivered, and zero-terminates
// piece (at least 1 byte). Returns 0.
size_t reader_end_text(text_reader* s, char* piece);

// Reads one piece from s->pos, which must be where a piece starts (not
// right after a dropped CR), into piece (limit + 1 bytes): the delivered
// bytes up to and including the next LF, at most limit of them,
// zero-terminated. Returns how many; 0 when the text is over or a read
// failed (s->error set).
size_t reader_read_exact(text_reader* s, char* piece, size_t limit);

// The piece limit for a piece buffer of size bytes (at least 2). The unread
// start of a piece must fit the carry room across a refill, so larger sizes
// are taken as the largest one that does.
size_t reader_piece_limit(size_t size);

#endif
