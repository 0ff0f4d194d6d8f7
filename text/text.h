// The DOS text writer: every LF goes out as CR LF, nothing is added at
// close, and the bytes go out in large writes. And the pair of outputs
// that every entry goes to, the console and the list file, with the room
// the include line test puts its names in.
#ifndef HDRSCAN_TEXT_H
#define HDRSCAN_TEXT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/platform.h"

// The spare-bytes rule. A word is put by one fixed-size copy of
// text_spare bytes whenever it is no longer, so that the common short
// name costs no call and no loop: whoever hands a word to text_put_word or
// text_write_word keeps text_spare readable bytes after it (what they
// hold does not matter), and room for a word has text_spare bytes more
// than the word and its blank, which the copy may write over. Whatever
// lands past the blank is written over by what comes next.
enum { text_spare = 32 };

// Copies the text_spare bytes at from to to: a few moves of the widest
// registers the machine has, even where the build is freestanding (DOS)
// and memcpy a call of its own.
inline void text_copy_block(void* to, const void* from)
{
    __builtin_memcpy(to, from, text_spare);
}

// A text stream open for writing.
struct text_writer {
    plat_handle handle;  // plat_no_handle when not open
    int error;           // the first failure's error code; 0 while every write succeeded
    size_t len;          // bytes gathered in buffer
    // Bytes of buffer that writes may use: all of it while they go out, none
    // once they are dropped, so that the one compare of text_write_word
    // also tells a dropping stream.
    size_t usable;
    // Where the room that text_reserve made last ends: what text_commit
    // may take, and its spare bytes.
    size_t reserved;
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

// Creates name (zero-terminated, kept by the caller until w is closed), or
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

// Makes sure that bytes more fit in w's buffer, writing out what is
// gathered when they do not. Returns true when they fit; false when w
// drops its writes, or they would not fit an empty buffer.
bool text_reserve(text_writer* w, size_t bytes);

// Makes the n bytes put into w's buffer after what it gathered part of w,
// within the room the last text_reserve made, text_spare bytes of it kept
// for the copy that put them.
void text_commit(text_writer* w, size_t n);

// The checked build's test that w's gathered bytes lie within the room its
// writes may use, and that room within its buffer.
inline void text_check_room(const text_writer* w)
{
    HDRSCAN_CHECK(w->len <= w->usable && w->usable <= sizeof w->buffer);
    (void)w;
}

// Writes length bytes that hold no LF, as they stand, and a blank after
// them at cursor, a place in a writer's buffer with room for length + 1 +
// text_spare bytes; returns the place after the blank. The spare-bytes
// rule holds: text_spare bytes past length may be read, and as many past
// the blank written over. copy moves text_spare bytes: text_copy_block,
// or a machine's own faster move where the caller has one.
template<void (*copy)(void* to, const void* from)>
inline unsigned char* text_put_word_by(unsigned char* cursor, const char* bytes, size_t length)
{
    if (length <= text_spare)
        copy(cursor, bytes);
    else
        memcpy(cursor, bytes, length);
    cursor[length] = ' ';
    return cursor + length + 1;
}

// text_put_word_by with text_copy_block.
inline unsigned char* text_put_word(unsigned char* cursor, const char* bytes, size_t length)
{
    return text_put_word_by<text_copy_block>(cursor, bytes, length);
}

// Writes length bytes that hold no LF, as they stand, and a blank after
// them; the same as text_write_bytes for such bytes and the blank. The
// spare-bytes rule holds for the bytes.
void text_write_word_slowly(text_writer* w, const char* bytes, size_t length);
inline void text_write_word(text_writer* w, const char* bytes, size_t length)
{
    // The common case, a name that fits what is left of the buffer, costs
    // no call and no search for line ends.
    if (length + text_spare < w->usable - w->len) {
        w->len = static_cast<size_t>(text_put_word(w->buffer + w->len, bytes, length) - w->buffer);
        text_check_room(w);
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

// ---------------------------------------------------------------------------
// The pair of outputs.

// The console and the list file, which every entry goes to alike; the
// caller owns both writers.
struct text_pair {
    text_writer* console;
    text_writer* list;
};

// Writes one word (length bytes, no LF; the spare-bytes rule holds) and its
// blank to both outputs.
inline void text_pair_write_word(const text_pair* pair, const char* bytes, size_t length)
{
    text_write_word(pair->console, bytes, length);
    text_write_word(pair->list, bytes, length);
}

// Makes room in both outputs for words and their blanks of up to bytes
// bytes in all, writing out what they gathered where needed. The words go
// into the console's buffer from *at on, by text_put_word, and
// text_pair_commit gives the list file the same bytes: since both outputs
// grow by the same words, they are put once. Returns true with *at set
// when both have the room; false when either drops its writes or the room
// is more than it holds. Until the commit nothing else may write to them.
bool text_pair_reserve(const text_pair* pair, size_t bytes, unsigned char** at);

// Makes the words put from the place text_pair_reserve gave up to at part
// of both outputs.
void text_pair_commit(const text_pair* pair, const unsigned char* at);

#endif
