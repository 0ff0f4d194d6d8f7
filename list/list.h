// The entries of the dependency list: the object name, the include names
// and the line ends, written alike to the console and to the list file.
//
// A list is read by make, and its names come from sources that may not be
// the user's own, so every name reaches make as exactly that one file name
// or not at all. The rule, the same on every system, for GNU make and BSD
// make alike:
// - '#' is written "\#"; every other byte that goes in stands as it is.
// - A name is left out, and reported, when it holds a control byte, a
//   blank, '$', ':', ';', '=', '|', '(', or a wildcard ('*', '?', '[',
//   '{'); when it starts with '~', or ends with '\' or has '\' before '#';
//   when it is a '.' and capitals alone (".WAIT", ".PHONY": BSD make's
//   special sources). An object name is also left out for '%' or '!'
//   (a pattern rule, BSD make's '!' operator), and with it the whole entry.
// Nothing else is changed, so an ordinary name is written byte for byte.
#ifndef HDRSCAN_LIST_H
#define HDRSCAN_LIST_H

#include <stddef.h>

#include "text/text.h"

// Why a name is left out of the list; list_fits when it goes in.
enum list_refusal : unsigned char {
    list_fits = 0,
    list_control,    // a control byte: the list is no place for one
    list_blank,      // make would read two names
    list_variable,   // '$': make would expand a variable
    list_rule,       // ':', ';', '=', '|', an object's '!': a rule, a recipe, an assignment
    list_wildcard,   // '*', '?', '[', '{': make would match other files
    list_archive,    // '(': make would read an archive member
    list_home,       // a leading '~': make would put a home folder there
    list_backslash,  // '\' last or before '#': make would read an escape
    list_special,    // '.' and capitals: BSD make would read a special source
    list_pattern,    // an object's '%': GNU make would read a pattern rule
};

// The reason for refusal as a message says it, zero-terminated ("make would
// read it as a rule"); null for list_fits.
const char* list_refusal_text(list_refusal refusal);

// What a name is: an include name, or the object name that heads an entry.
enum class list_name_kind : unsigned char { include, object };

// Tells whether the length bytes at name can go into the list, and if not,
// why.
list_refusal list_check(const char* name, size_t length, list_name_kind kind);

// 1 for a byte that goes into an include name as it stands wherever it
// stands, 0 for one that needs list_write_name's care.
extern const unsigned char list_plain_byte[256];

// Tells whether a name of plain bytes alone stays plain with the first of
// its length bytes, or with c first: a '.' first is left to
// list_write_name, which tells BSD make's special sources (".WAIT") from
// file names.
inline bool list_plain_first(unsigned char c)
{
    return c != '.';
}
inline bool list_plain_start(const char* name, size_t length)
{
    return length == 0 || list_plain_first(static_cast<unsigned char>(name[0]));
}

// Tells whether the include name of length bytes goes out to every output
// as it stands: plain bytes only, and a plain start. A fast path copies
// such a name straight into the writers.
inline bool list_name_is_plain(const char* name, size_t length)
{
    if (!list_plain_start(name, length))
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (!list_plain_byte[static_cast<unsigned char>(name[i])])
            return false;
    }
    return true;
}

// Room for the names of one entry that were left out, kept so the driver
// can report them once the entry is complete.
enum { list_notes_size = 1024, list_note_name_max = 255 };

// Where one run's entries go; the driver owns it and the writers.
struct list_output {
    text_writer* console;    // standard output
    text_writer* list_file;  // the list file
    bool console_terminal;   // the console is a terminal: its names are shown safely
    // The names the current entry left out: each note is its refusal, its
    // kind, whether the name was cut, its length, then its bytes (at most
    // list_note_name_max). Emptied by list_begin_entry.
    size_t notes_used;
    unsigned notes_lost;  // names left out that found no room here
    unsigned char notes[list_notes_size];
};

// One name the entry left out, as list_next_note gives it.
struct list_note {
    list_refusal refusal;
    list_name_kind kind;
    bool cut;          // only the first list_note_name_max bytes are in name
    const char* name;  // length bytes, not zero-terminated
    size_t length;
};

// Makes out write to console and list_file, which stay the caller's.
void list_attach(list_output* out, text_writer* console, text_writer* list_file, bool console_terminal);

// Starts an entry: forgets the previous entry's notes, and writes
// object_name (length bytes, no LF), a colon and a tab to both outputs.
// Returns false, writing nothing, when the object name cannot go into the
// list: the source then has no entry, and a note says why.
bool list_begin_entry(list_output* out, const char* object_name, size_t length);

// Writes one include name (length bytes, no LF; up to text_read_slack bytes
// past it may be read) and its blank to both outputs, or leaves it out of
// both and notes why.
void list_write_name(list_output* out, const char* name, size_t length);

// Makes room in both outputs for names and their blanks of up to bytes
// bytes in all, writing out what they gathered where needed. The names are
// put into the console's buffer from *at on by list_put_plain_name, and
// list_commit gives the list file the same bytes: the two outputs grow by
// the same bytes, so the fast path writes them once. Returns true with *at
// set when both take them; false when either drops its writes or the room
// is more than it holds, and then every name goes through list_write_name.
// Until list_commit, nothing else may write to the outputs.
bool list_reserve(list_output* out, size_t bytes, unsigned char** at);

// Writes one include name (length bytes, each of them plain by
// list_plain_byte, and list_plain_start) and its blank at at, within the
// room list_reserve made; the same bytes as list_write_name. Up to
// text_read_slack bytes past the name may be read, and as many past its
// blank written over. Returns the place after the blank.
inline unsigned char* list_put_plain_name(unsigned char* at, const char* name, size_t length)
{
    return text_put_word(at, name, length);
}

// Makes the bytes put before at, since list_reserve gave the place they
// start at, part of both outputs.
void list_commit(list_output* out, const unsigned char* at);

// Ends the entry: one line end on the console, two in the list file.
void list_end_entry(list_output* out);

// Gives in *note the note at *cursor (0 for the first) and moves *cursor on.
// Returns false when the entry has no more notes.
bool list_next_note(const list_output* out, size_t* cursor, list_note* note);

// Writes into shown (size bytes, at least 5) the length bytes of name as a
// person may safely see them on a terminal, zero-terminated: a control byte
// as "\ooo"; with utf8, also each byte above 127 that is not part of a
// character of UTF-8 past U+009F. Stops before a byte whose form no longer
// fits. Returns the bytes written.
size_t list_shown_form(const char* name, size_t length, bool utf8, char* shown, size_t size);

#endif
