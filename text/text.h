// DOS text streams over the platform's files. Writing turns every LF into
// CR LF and adds nothing at close. Reading drops every CR and delivers the
// byte after it untested for CR; a Ctrl-Z, also one right after a dropped
// CR, ends the text for good. Lines are read in pieces with a limit.
#ifndef HDRSCAN_TEXT_H
#define HDRSCAN_TEXT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/platform.h"

#if defined(HDRSCAN_DOS)
// One 64 KiB segment holds the whole program on DOS, and the reader's
// buffer lives on its stack. A read of 16 KiB takes a quarter of the calls
// of a 4 KiB one, and DOS hands whole sectors straight to the buffer.
enum { text_buffer_size = 16384, text_write_size = 512 };
#else
// 96 KiB reads take a third fewer calls than 64 KiB ones, and a run on a
// 1 GiB source still peaks at the memory of a run on a 1 KiB one; at
// 128 KiB it no longer does.
enum { text_buffer_size = 98304, text_write_size = 16384 };
#endif

enum {
    // Room for the unread start of a piece across a refill, and so the
    // largest piece size the readers take.
    text_carry_size = 1024,
    // Bytes past the end of a piece that a caller may read (not use): vector
    // code reads whole 32-byte blocks.
    text_read_slack = 32,
    // Bytes past the buffered text that the reader's own search may read:
    // one stop byte, and the rest of the 128-byte step that reaches it.
    text_search_slack = 128,
};

// A text stream open for writing.
struct text_writer {
    plat_handle handle;   // plat_no_handle when not open
    int error;            // the first failure's error code; 0 while every write succeeded
    size_t len;           // bytes gathered in buffer
    size_t room;          // sizeof buffer while writes go out; 0 once they are dropped
    const char* name;     // the file text_create made, zero-terminated; null for an attached stream
    int fate;             // after a failed close of a created file: plat_kept, plat_emptied or plat_removed
    plat_file_info info;  // what creating the file told
    unsigned char buffer[text_write_size];
};

// A text stream open for reading.
struct text_reader {
    plat_handle handle;   // plat_no_handle when not open
    int error;            // error code of a failed read, else 0
    int ended;            // the text is over (end of file, Ctrl-Z or read error)
    int at_end;           // no more bytes are to be read into the buffer
    uint64_t consumed;    // bytes read from the file so far
    size_t chunk;         // bytes asked for per read (tests shrink it)
    size_t pos, len;      // next unread byte and end of valid bytes in buffer
    size_t clean;         // the bytes before this index in buffer are known to hold no Ctrl-Z
    plat_file_info info;  // what opening the file told
    unsigned char buffer[text_buffer_size + text_carry_size + text_search_slack];
};

// A piece that the holding reader found: in the reader's own buffer where
// it stands there whole, else copied into the caller's.
struct text_piece {
    const char* bytes;  // the piece's bytes; text_read_slack more may be read past its end
    size_t length;      // how many, without the LF that ends a line
    int ends_line;      // 1 when an LF ends the piece
    size_t
        directive_at;  // where the directive's '#' stands, when the reader matched it; else text_no_directive
};

const size_t text_no_directive = static_cast<size_t>(-1);

// ---------------------------------------------------------------------------
// Writing.

// Makes w write to handle, an open stream; error is its known failure (a
// closed standard output), which then drops every write. handle may be
// plat_no_handle with error set.
void text_attach_writer(text_writer* w, plat_handle handle, int error);

// Creates name (zero-terminated, kept by the caller until w is closed), or
// empties an existing file of that name. Returns 1 when open, 0 when not,
// with the error code in w->error.
int text_create(text_writer* w, const char* name);

// Writes the zero-terminated text, each LF as CR LF. After a failure the
// stream drops further writes and keeps the first error code in w->error.
void text_write(text_writer* w, const char* text);

// Writes length bytes as text_write does, zero bytes included.
void text_write_bytes(text_writer* w, const char* bytes, size_t length);

// Writes length bytes that hold no LF, as they stand, and a blank after
// them; the same as text_write_bytes for such bytes and the blank. The
// bytes may be read up to text_read_slack bytes past length.
void text_write_word_slowly(text_writer* w, const char* bytes, size_t length);
inline void text_write_word(text_writer* w, const char* bytes, size_t length)
{
    // The common case, a name that fits what is left of the buffer, costs
    // no call and no search for line ends.
    if (length + text_read_slack < w->room - w->len) {
        // Most names are short: one fixed-size copy, whatever lands past
        // the name is written over later.
        if (length <= text_read_slack)
#if defined(__GNUC__) || defined(__clang__)
            // A move even where the build is freestanding (DOS) and memcpy
            // a call of its own.
            __builtin_memcpy(w->buffer + w->len, bytes, text_read_slack);
#else
            memcpy(w->buffer + w->len, bytes, text_read_slack);
#endif
        else
            memcpy(w->buffer + w->len, bytes, length);
        w->buffer[w->len + length] = ' ';
        w->len += length + 1;
        return;
    }
    text_write_word_slowly(w, bytes, length);
}

// Writes out what is gathered. Returns 1 when every write so far reached
// the file, else 0.
int text_flush(text_writer* w);

// Flushes and closes w. Returns 1 when every write reached the file and the
// close succeeded, else 0 with the error code in w->error; a file that
// text_create made is then taken away (plat_discard), so no cut copy of it
// stays, and w->fate tells what became of it.
int text_close_writer(text_writer* w);

// ---------------------------------------------------------------------------
// Reading.

// What text_open_read returns.
enum {
    text_open_failed = 0,   // not opened; error code in r->error
    text_opened = 1,        // open for reading
    text_is_directory = 2,  // name is a directory; nothing is left open
};

// Opens name (zero-terminated) for reading as text. Returns text_opened,
// text_open_failed or text_is_directory.
int text_open_read(text_reader* r, const char* name);

// Reads one piece into piece (size bytes, 2 <= size <= text_carry_size): the
// delivered bytes up to and including the next LF, but at most size - 1 of
// them, zero-terminated. Returns the number of bytes stored (a piece may
// hold zero bytes inside); 0 when the text is over or a read failed (then
// r->error is set, and the piece being read is dropped).
size_t text_read_piece(text_reader* r, char* piece, size_t size);

// Like text_read_piece, with the same piece boundaries and size limits, but
// passes over every piece that does not hold the include directive ('#',
// any blanks and tabs, "include" in either case) and gives the next one
// that does in *piece. A piece that stands whole in the reader's buffer is
// given in place, valid until the next call; any other is copied into
// buffer (size + text_read_slack bytes). Returns 1 for a piece, 0 when the
// text is over or a read failed (then r->error is set).
int text_read_include_piece(text_reader* r, char* buffer, size_t size, text_piece* piece);

// Closes r. Returns 1 unless a read failed.
int text_close_reader(text_reader* r);

// Tells whether the file r reads is the file w writes. Returns 1 or 0.
int text_same_file(const text_reader* r, const text_writer* w);

#endif
