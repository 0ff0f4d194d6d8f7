// What the exact reader (text/reader.cpp) and the holding reader
// (text/holding_reader.cpp) share: the buffer's refill and the exact
// reading of a piece. Internal to the text streams.
#ifndef HDRSCAN_READER_PARTS_H
#define HDRSCAN_READER_PARTS_H

#include <stddef.h>

#include "text/text.h"

// Ends the buffered text at the Ctrl-Z at index z: nothing from there on is
// ever delivered, and nothing more is read.
void reader_cut_at(text_reader* s, size_t z);

// Moves the unread bytes from keep_from on to the front of the buffer and
// reads more behind them. Indices into the buffer shift down by keep_from.
// The bytes read are not yet searched for Ctrl-Z (s->clean stays below
// them). Returns 1 when bytes were added, 0 at the end of the text, -1 on
// a read error (its code in s->error).
int reader_fill(text_reader* s, size_t keep_from);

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
