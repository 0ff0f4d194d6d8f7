// The DOS text writer: every LF goes out as CR LF, nothing is added at
// close, and the bytes go out in large writes. And the pair of outputs
// that every entry goes to, the console and the list file.
#ifndef HDRSCAN_TEXT_H
#define HDRSCAN_TEXT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/platform.h"

// A text stream open for writing.
struct text_writer {
    plat_handle handle;           // plat_no_handle when not open
    int error;                    // the first failure's error code; 0 while every write succeeded
    size_t len;                   // bytes gathered in buffer
    const char* name;             // the file text_create made, zero-terminated; null for an attached stream
    plat_discard_result outcome;  // after a failed close of a created file: what became of it
    plat_file_info info;          // what creating the file told
    unsigned char buffer[plat_write_size];
};

// ---------------------------------------------------------------------------
// Writing.

// Makes w write to handle, an open stream; error is its known failure (a
// closed standard output), which then drops every write. handle may be
// plat_no_handle with error set.
void text_attach_writer(text_writer* w, plat_handle handle, int error);

// Creates name (zero-terminated, which must live until w is closed), or
// empties an existing file of that name. Returns true when open, false
// when not, with the error code in w->error.
bool text_create(text_writer* w, const char* name);

// Tells whether w writes the file that handle, opened with info, reads.
bool text_writes_file(const text_writer* w, plat_handle handle, const plat_file_info* info);

// Writes the zero-terminated text, each LF as CR LF. After a failure the
// stream drops further writes and keeps the first error code in w->error.
void text_write(text_writer* w, const char* text);

// Writes length bytes as text_write does, zero bytes included.
void text_write_bytes(text_writer* w, const char* bytes, size_t length);

// The checked build's test that w's gathered bytes lie within its buffer.
inline void text_check_room(const text_writer* w)
{
    HDRSCAN_CHECK(w->len <= sizeof w->buffer);
    (void)w;
}

// Writes length bytes that hold no LF, as they stand, and a blank after
// them; the same as text_write_bytes for such bytes and the blank.
void text_write_word(text_writer* w, const char* bytes, size_t length);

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

// ---------------------------------------------------------------------------
// The pair of outputs.

// The console and the list file, which every entry goes to alike; the
// caller owns both writers. A word goes into the pair's stage once, and
// both writers take what is staged in one copy each, before anything else
// is written to either (text_pair_settle): most words are short names, and
// a copy of its own into each writer would cost two for each.
struct text_pair {
    text_writer* console;
    text_writer* list;
    size_t staged;  // bytes of stage in use
    char stage[plat_stage_size];
};

// Makes pair write to console and list, which stay the caller's, with
// nothing staged.
void text_pair_attach(text_pair* pair, text_writer* console, text_writer* list);

// Writes what is staged to both writers and empties the stage.
void text_pair_settle(text_pair* pair);

// Writes one word (length bytes, no LF) and its blank to both outputs.
void text_pair_write_word_slowly(text_pair* pair, const char* bytes, size_t length);
inline void text_pair_write_word(text_pair* pair, const char* bytes, size_t length)
{
    if (length < sizeof pair->stage - pair->staged) {
        memcpy(pair->stage + pair->staged, bytes, length);
        pair->stage[pair->staged + length] = ' ';
        pair->staged += length + 1;
        HDRSCAN_CHECK(pair->staged <= sizeof pair->stage);
        return;
    }
    text_pair_write_word_slowly(pair, bytes, length);
}

#endif
