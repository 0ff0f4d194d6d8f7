// The DOS text writer: every LF goes out as CR LF, nothing is added at
// close, and the bytes go out in large writes.
#ifndef HDRSCAN_TEXT_H
#define HDRSCAN_TEXT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/platform.h"

#if defined(HDRSCAN_DOS)
// One 64 KiB segment holds the whole program on DOS.
enum { text_write_size = 512 };
#else
// A source of nothing but include lines writes about a fifth of what it
// reads; 256 KiB writes cost the least there, and the two writers still
// leave a run's peak memory well under 2 MiB.
enum { text_write_size = 262144 };
#endif

enum {
    // Bytes past the end of a name that text_write_word may read (not
    // use): it copies short names in one fixed-size move.
    text_read_slack = 32,
};

// A text stream open for writing.
struct text_writer {
    plat_handle handle;  // plat_no_handle when not open
    int error;           // the first failure's error code; 0 while every write succeeded
    size_t len;          // bytes gathered in buffer
    // Bytes of buffer that writes may use: all of it while they go out, none
    // once they are dropped, so that the one compare of text_write_word
    // also tells a dropping stream.
    size_t usable;
    const char* name;             // the file text_create made, zero-terminated; null for an attached stream
    plat_discard_result outcome;  // after a failed close of a created file: what became of it
    plat_file_info info;          // what creating the file told
    unsigned char buffer[text_write_size];
};

// ---------------------------------------------------------------------------
// Writing.

// Makes w write to handle, an open stream; error is its known failure (a
// closed standard output), which then drops every write. handle may be
// plat_no_handle with error set.
void text_attach_writer(text_writer* w, plat_handle handle, int error);

// Creates name (zero-terminated, kept by the caller until w is closed), or
// empties an existing file of that name. Returns true when open, false
// when not, with the error code in w->error.
bool text_create(text_writer* w, const char* name);

// Writes the zero-terminated text, each LF as CR LF. After a failure the
// stream drops further writes and keeps the first error code in w->error.
void text_write(text_writer* w, const char* text);

// Writes length bytes as text_write does, zero bytes included.
void text_write_bytes(text_writer* w, const char* bytes, size_t length);

// Makes sure that bytes more fit in w's buffer, writing out what is
// gathered when they do not. Returns true when they fit; false when w
// drops its writes, or they would not fit an empty buffer.
bool text_reserve(text_writer* w, size_t bytes);

// Copies the text_read_slack bytes at from to to. A move even where the
// build is freestanding (DOS) and memcpy a call of its own.
inline void text_copy_block(void* to, const void* from)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_memcpy(to, from, text_read_slack);
#else
    memcpy(to, from, text_read_slack);
#endif
}

// Writes length bytes that hold no LF, as they stand, and a blank after
// them at cursor, a place in a writer's buffer with room that text_reserve
// made for length + 1 + text_read_slack bytes; returns the place after the
// blank. The bytes may be read up to text_read_slack bytes past length, and
// as many bytes past the blank may be written over.
inline unsigned char* text_put_word(unsigned char* cursor, const char* bytes, size_t length)
{
    // Most names are short: one fixed-size copy, whatever lands past the
    // name is written over later.
    if (length <= text_read_slack)
        text_copy_block(cursor, bytes);
    else
        memcpy(cursor, bytes, length);
    cursor[length] = ' ';
    return cursor + length + 1;
}

// Writes length bytes that hold no LF, as they stand, and a blank after
// them; the same as text_write_bytes for such bytes and the blank. The
// bytes may be read up to text_read_slack bytes past length.
void text_write_word_slowly(text_writer* w, const char* bytes, size_t length);
inline void text_write_word(text_writer* w, const char* bytes, size_t length)
{
    // The common case, a name that fits what is left of the buffer, costs
    // no call and no search for line ends.
    if (length + text_read_slack < w->usable - w->len) {
        w->len = static_cast<size_t>(text_put_word(w->buffer + w->len, bytes, length) - w->buffer);
        return;
    }
    text_write_word_slowly(w, bytes, length);
}

// Writes out what is gathered. Returns true when every write so far
// reached the file.
bool text_flush(text_writer* w);

// Flushes and closes w. Returns true when every write reached the file and
// the close succeeded, else false with the error code in w->error; a file that
// text_create made is then taken away (plat_discard), so no cut copy of it
// stays, and w->outcome tells what became of it.
bool text_close_writer(text_writer* w);

// Takes away the file that text_create made for w, whatever was written
// to it, as a failed close does (plat_discard): for a list that would miss
// what it should hold. w drops every write after it, its close does
// nothing more, and w->outcome tells what became of the file.
void text_discard(text_writer* w);

#endif
