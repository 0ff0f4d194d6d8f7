// The include scanner: one source in, one entry of the dependency list out,
// to the console and to the list file. Reading the source as DOS text, its
// pieces, the directive, the names and every machine form of their
// searches live in this folder; this header is what the driver calls.
#ifndef HDRSCAN_SCAN_H
#define HDRSCAN_SCAN_H

#include <stddef.h>

#include "list/list.h"

// The byte classes of the include line test, made once per run from
// list_plain_byte: the one table as the plain code reads it, and as the
// vector forms test it, a range of plain bytes with a few odd ones inside.
struct scan_byte_classes {
    unsigned char of[256];        // per byte value, its kernel_class_* bits
    unsigned char plain_low;      // the first plain byte value
    unsigned char plain_span;     // the last plain byte value less plain_low
    unsigned char exceptions[8];  // the byte values inside that range that are not plain
    unsigned exception_count;     // how many of exceptions are used
    bool range_exact;             // the range and its exceptions tell the plain bytes, not fewer
    // The same table by a byte's low four bits: bit h of rows[0][lo] tells
    // whether the byte h * 16 + lo is plain, of rows[1][lo] the byte
    // (h + 8) * 16 + lo. NEON reads any table so.
    unsigned char rows[2][16];
    // The odd bytes by both halves of a byte: it is odd exactly when
    // odd_low[its low four bits] & odd_high[its high four bits] is not
    // zero. Two lookups and no choice between tables tell a byte so.
    unsigned char odd_low[16];
    unsigned char odd_high[16];
};

struct list_output;
struct text_reader;

// What the scanner takes from this machine: the forms of its searches,
// chosen once per run, and the byte classes.
struct scan_machine {
    // The search for '#' and Ctrl-Z (scan/machine.h).
    size_t (*next_hash_or_end)(const unsigned char* b, size_t from);
    // The include line test over a read buffer (scan/lines.h).
    size_t (*decide_lines)(text_reader* s, list_output* out, const scan_machine* machine);
    scan_byte_classes classes;
};

// Fills machine for this run: the processor's best form of each search
// and the classes of list_plain_byte.
void scan_choose_machine(scan_machine* machine);

// Writes into object_name (size bytes) the path through its last '.' followed
// by "OBJ", or the path and ".OBJ" when it holds no '.'; a path too long for
// the buffer is cut before the suffix. Always zero-terminated.
void make_object_name(const char* path, char* object_name, size_t size);

// Writes the entry of the source at path (zero-terminated) to out, whose
// writers stay open, with the searches machine chose. A source whose object
// name cannot go into the list is not read and has no entry (out's notes
// say so). The entry is always complete with its line ends. Returns 0 when
// the source was read to its end (a directory counts as an empty source,
// and so does the list file itself, which is not read back), else the
// error code of the open or read that failed.
int scan_source(const char* path, list_output* out, const scan_machine* machine);

#endif
