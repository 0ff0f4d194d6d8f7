// The entries of the dependency list: the object name, the include names
// and the line ends, written alike to the console and to the list file.
//
// A list is read by make, and its names come from sources that may not be
// the user's own, so every name reaches make as exactly that one file name
// or not at all. The rule, the same on every system, for GNU make, BSD make
// and Open Watcom's wmake (natively and as NMAKE) alike:
// - Every byte of a name that goes in stands as it is.
// - A name is left out, and reported, when it holds a control byte, a
//   blank, '$', ':', ';', '=', '|', '(', or a wildcard ('*', '?', '[',
//   '{'); '#', which wmake and NMAKE read as a comment whatever escape
//   stands before it; ',', '<', '>' or ']', at which wmake splits a name;
//   the byte 0xFF, on which wmake never ends; when it starts with '~' or
//   '!' (a directive to wmake where it is an entry's last name), or ends
//   with '\'; when it starts with a '.' but not with "./" or "../" (or ".\"
//   and "..\"): BSD make's special sources (".WAIT"), names wmake drops. An
//   object name is also left out for '%' or '!' anywhere (a pattern rule,
//   BSD make's '!' operator), and with it the whole entry.
// Nothing else is changed, so an ordinary name is written byte for byte.
#ifndef HDRSCAN_LIST_H
#define HDRSCAN_LIST_H

#include <stddef.h>

#include "platform/platform.h"
#include "text/text.h"

// Why a name is left out of the list; list_fits when it goes in.
enum list_refusal : unsigned char {
    list_fits = 0,
    list_control,    // a control byte: the list is no place for one
    list_blank,      // a blank, ',', '<', '>', ']': make would read two names
    list_variable,   // '$': make would expand a variable
    list_rule,       // ':', ';', '=', '|', an object's '!': a rule, a recipe, an assignment
    list_wildcard,   // '*', '?', '[', '{': make would match other files
    list_archive,    // '(': make would read an archive member
    list_home,       // a leading '~': make would put a home folder there
    list_backslash,  // '\' last: make would read an escape
    list_special,    // a leading '.' but "./" and "../": make would read a special target
    list_comment,    // '#': wmake and NMAKE would read a comment
    list_endless,    // 0xff: wmake would never end
    list_directive,  // a leading '!': wmake would read a directive
    list_pattern,    // an object's '%': GNU make would read a pattern rule
};

// What a byte means in a name beyond a refusal of its own: its meaning
// depends on where it stands or on the kind of name.
enum : unsigned char {
    list_byte_tilde = 0x80,  // '~': refused first, plain elsewhere; the first above every refusal
    list_byte_backslash,     // '\': refused last
    list_byte_percent,       // '%': refused in an object name
    list_byte_bang,          // '!': refused first, and anywhere in an object name
};

// The rule for every byte value: list_fits, the refusal of a byte that is
// refused wherever it stands, or one of list_byte_tilde and the rest.
struct list_byte_table {
    unsigned char of[256];
};

constexpr list_byte_table list_make_byte_table()
{
    list_byte_table t {};
    for (int c = 0; c < 0x20; ++c)
        t.of[c] = list_control;
    t.of[0x7f] = list_control;
    for (const char* c = " ,<>]"; *c; ++c)
        t.of[static_cast<unsigned char>(*c)] = list_blank;
    t.of[static_cast<unsigned char>('$')] = list_variable;
    for (const char* c = ":;=|"; *c; ++c)
        t.of[static_cast<unsigned char>(*c)] = list_rule;
    for (const char* c = "*?[{"; *c; ++c)
        t.of[static_cast<unsigned char>(*c)] = list_wildcard;
    t.of[static_cast<unsigned char>('(')] = list_archive;
    t.of[static_cast<unsigned char>('#')] = list_comment;
    t.of[0xff] = list_endless;
    t.of[static_cast<unsigned char>('~')] = list_byte_tilde;
    t.of[static_cast<unsigned char>('\\')] = list_byte_backslash;
    t.of[static_cast<unsigned char>('%')] = list_byte_percent;
    t.of[static_cast<unsigned char>('!')] = list_byte_bang;
    return t;
}

// The one table of the rule, made when the program is compiled: the
// writer reads it, and the include line test makes its byte classes from it.
inline constexpr list_byte_table list_bytes = list_make_byte_table();

// Tells whether c goes into an include name as it stands wherever it
// stands: a byte the rule passes, and below 0x80, since above a terminal
// may have to see it escaped.
constexpr bool list_plain_byte(unsigned char c)
{
    return c < 0x80 && list_bytes.of[c] == list_fits;
}

// Tells whether a name of plain bytes alone stays plain with c first: a
// '.' first is left to list_write_name, which tells "./" and "../" from
// the names make would read as special targets. A '.' elsewhere is plain,
// as nearly every name holds one.
constexpr bool list_plain_first(unsigned char c)
{
    return c != '.';
}

// Tells whether the include name of length bytes goes out to every output
// as it stands: plain bytes only, and a plain start. A fast path puts such
// a name straight into the outputs.
inline bool list_name_is_plain(const char* name, size_t length)
{
    if (length > 0 && !list_plain_first(static_cast<unsigned char>(name[0])))
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (!list_plain_byte(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

// The reason for refusal as a message says it, zero-terminated ("make would
// read it as a rule"); null for list_fits.
const char* list_refusal_text(list_refusal refusal);

// What a name is: an include name, or the object name that heads an entry.
enum class list_name_kind : unsigned char { include, object };

// Tells whether the length bytes at name can go into the list, and if not,
// why.
list_refusal list_check(const char* name, size_t length, list_name_kind kind);

// The most bytes of a name a note keeps; a longer one is noted cut.
enum { list_note_name_max = 255 };

// One name an entry left out, noted for the driver to tell.
struct list_note {
    list_refusal refusal;
    list_name_kind kind;
    bool cut;               // only its first list_note_name_max bytes are kept
    unsigned short length;  // the bytes kept
    unsigned short at;      // where they start in list_output::note_names
};

// Where one run's entries go; the driver owns it and the writers.
struct list_output {
    text_pair outputs;      // the console and the list file
    bool console_terminal;  // the console is a terminal: its names are shown safely
    // The names the current entry left out, in order: plat_notes_max of
    // them at most, of plat_notes_size bytes in all; a name that finds no
    // room is counted in notes_lost. Emptied by list_begin_entry.
    size_t note_count;
    size_t note_bytes;  // bytes of note_names in use
    unsigned notes_lost;
    list_note notes[plat_notes_max];
    char note_names[plat_notes_size];
};

// The bytes a note kept of its name (n->length of them, not zero-terminated).
inline const char* list_note_name(const list_output* out, const list_note* n)
{
    return out->note_names + n->at;
}

// Makes out write to console and list_file, which stay the caller's.
void list_attach(list_output* out, text_writer* console, text_writer* list_file, bool console_terminal);

// Starts an entry: forgets the previous entry's notes, and writes
// object_name (length bytes, no LF), a colon and a tab to both outputs.
// Returns false, writing nothing, when the object name cannot go into the
// list: the source then has no entry, and a note says why.
bool list_begin_entry(list_output* out, const char* object_name, size_t length);

// Writes one include name (length bytes, no LF; the spare-bytes rule of
// text/text.h holds) and its blank to both outputs, or leaves it out of
// both and notes why.
void list_write_name(list_output* out, const char* name, size_t length);

// Ends the entry: one line end on the console, two in the list file.
void list_end_entry(list_output* out);

#endif
