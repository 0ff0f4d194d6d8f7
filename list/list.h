// The entries of the dependency list: the object name, the include names
// and the line ends, written alike to the console and to the list file.
#ifndef HDRSCAN_LIST_H
#define HDRSCAN_LIST_H

#include <stddef.h>

#include "text/text.h"

// Where one run's entries go; the driver owns the writers.
struct list_output {
    text_writer* console;    // standard output
    text_writer* list_file;  // the list file
};

// 1 for a byte that every output writes as it stands inside a name, 0 for
// one that needs list_write_name's care. Fast paths that copy a name
// straight into both writers do so only when every byte of it is plain.
extern const unsigned char list_plain_byte[256];

// Writes the entry's head: object_name (length bytes, no LF), a colon and
// a tab, to both outputs.
void list_begin_entry(list_output* out, const char* object_name, size_t length);

// Writes one include name (length bytes, no LF; up to text_read_slack bytes
// past it may be read) and its blank to both outputs.
void list_write_name(list_output* out, const char* name, size_t length);

// Where list_put_plain_name writes next in each output's buffer.
struct list_cursor {
    unsigned char* console;
    unsigned char* list_file;
};

// Makes room in both outputs for names and their blanks of up to bytes
// bytes in all, written by list_put_plain_name at *at, writing out what
// they gathered where needed. Returns true with *at set when both take
// them; false when either drops its writes or the room is more than it
// holds, and then every name goes through list_write_name. Until
// list_commit, nothing else may write to the outputs.
bool list_reserve(list_output* out, size_t bytes, list_cursor* at);

// Writes one include name (length bytes, each of them plain by
// list_plain_byte) and its blank at both cursors of *at, within the room
// list_reserve made, and moves them on; the same bytes as list_write_name.
// Up to text_read_slack bytes past the name may be read, and as many past
// its blank written over.
inline void list_put_plain_name(list_cursor* at, const char* name, size_t length)
{
    at->console = text_put_word(at->console, name, length);
    at->list_file = text_put_word(at->list_file, name, length);
}

// Makes the bytes written before the cursors of at part of the outputs.
void list_commit(list_output* out, const list_cursor* at);

// Ends the entry: one line end on the console, two in the list file.
void list_end_entry(list_output* out);

#endif
