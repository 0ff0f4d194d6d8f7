// The rule of one piece of a line, in one place: whether it holds the
// include directive and two double quotes, and which name stands between
// them. The scanner hands every piece it decides to scan_piece_name: a
// common line as it stands in the read buffer, a rare one cut into pieces
// a byte at a time. Internal to the scanner and its tests.
#ifndef HDRSCAN_SCAN_PIECE_H
#define HDRSCAN_SCAN_PIECE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "scan/words.h"

// What scan_directive_at tells of a '#'.
enum scan_directive_found {
    scan_no_directive,  // the bytes after it are no directive
    scan_directive,     // a '#', any blanks and tabs, "include" in either case
    scan_undecided,     // a CR or the end of the bytes comes first
};

// The directive's word, and the case bit of its letters: forced on, it
// matches exactly the two cases of a letter and makes no other byte one.
const unsigned char scan_directive_word[8] = {'#', 'i', 'n', 'c', 'l', 'u', 'd', 'e'};
const unsigned char scan_directive_fold[8] = {0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};

// Whether the bytes at p, whose byte is '#', open the directive, looking
// no further than end. A CR among the bytes it needs leaves it undecided:
// in a source's raw bytes a CR may be dropped on reading, so only the
// delivered bytes of its piece can tell; in delivered bytes it is a byte
// like any other, and undecided means no directive.
inline scan_directive_found scan_directive_at(const unsigned char* p, const unsigned char* end)
{
    if (end - p >= 8) {
        // The common case in one compare of two 8-byte words, loaded from
        // byte arrays so that both have the machine's byte order.
        uint64_t x, word, fold;
        memcpy(&x, p, 8);
        memcpy(&word, scan_directive_word, 8);
        memcpy(&fold, scan_directive_fold, 8);
        if ((x | fold) == word)
            return scan_directive;
    }
    const unsigned char* q = p + 1;
    while (q < end && (*q == ' ' || *q == '\t'))
        ++q;
    for (size_t i = 1; i < sizeof scan_directive_word; ++i, ++q) {
        if (q == end || *q == '\r')
            return scan_undecided;
        if ((*q | 0x20) != scan_directive_word[i])
            return scan_no_directive;
    }
    return scan_directive;
}

// Decides the piece of length delivered bytes at piece: when it holds the
// directive and two double quotes before any zero byte (which hides the
// rest of its piece), points *name at the text from the first quote to the
// next one, sets *name_length and returns true; else returns false. Reads
// no byte outside the piece.
inline bool scan_piece_name(const char* piece, size_t length, const char** name, size_t* name_length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(piece);
    const unsigned char* end = p + length;
    // Most pieces that reach here start with the directive's word, which
    // holds neither a quote nor a zero byte: the quotes are looked for
    // after it.
    bool directive = *p == '#' && end - p >= 8 && scan_directive_at(p, p + 8) == scan_directive;
    const unsigned char* first;
    const unsigned char* second;
    if (!scan_find_two(p + (directive ? 8 : 0), end, '"', p, &first, &second))
        return false;
    // Else the directive may stand before the quotes or after them, but
    // not after a zero byte.
    for (const unsigned char* at = p; !directive; ++at) {
        at = scan_find_either(at, end, '#', 0, p);
        if (at == end || *at == 0)
            return false;
        directive = scan_directive_at(at, end) == scan_directive;
    }
    *name = reinterpret_cast<const char*>(first + 1);
    *name_length = static_cast<size_t>(second - first - 1);
    return true;
}

#endif
