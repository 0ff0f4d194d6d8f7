// The include directive, as the reader looks for it and the scanner decides
// it: a '#', any blanks and tabs, then "include" in either letter case. One
// function matches it for both, so the two can never disagree.
#ifndef HDRSCAN_SCAN_DIRECTIVE_H
#define HDRSCAN_SCAN_DIRECTIVE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "scan/forms.h"

// What directive_length gives where the bytes cannot decide.
const ptrdiff_t scan_directive_cut = -1;

namespace scan_directive_detail {

const unsigned char word[8] = {'#', 'i', 'n', 'c', 'l', 'u', 'd', 'e'};
// The case bit of each letter: forcing it on matches exactly the two cases
// of a letter, and never makes any other byte one.
const unsigned char fold[8] = {0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
const unsigned char crs[8] = {13, 13, 13, 13, 13, 13, 13, 13};
const unsigned char ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
const unsigned char letter_tops[8] = {0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

// Tells whether a CR stands among the seven bytes after the '#' in x. The
// zero-byte test over x ^ CR marks a byte falsely only where the borrow of
// a true zero reaches it, so as a yes or no over the seven letters it is
// exact in either byte order: the one byte it leaves out, the '#', is never
// a CR, so no borrow starts there.
inline bool has_cr(uint64_t x)
{
    uint64_t y = x ^ scan_load8(crs);
    return ((y - scan_load8(ones)) & ~y & scan_load8(letter_tops)) != 0;
}

}  // namespace scan_directive_detail

// Tells whether x, 8 bytes as loaded from a '#', is "#include" with its
// letters in either case: the case bit forced on in the letters' bytes only.
HDRSCAN_ALWAYS_INLINE bool scan_directive_word_at(uint64_t x)
{
    using namespace scan_directive_detail;
    return (x | scan_load8(fold)) == scan_load8(word);
}

// Matches the directive at p, whose byte is '#', over the bytes before end.
// Returns its length ('#', blanks and tabs, "include": 8 or more) when it
// stands whole there; 0 when it does not; scan_directive_cut when end, or a CR,
// comes before that is decided. In a source's raw bytes a CR is dropped on
// reading, so only the reader's exact path can decide such a place; in
// delivered text a CR is a byte like any other, and cut means absent.
inline ptrdiff_t scan_directive_length(const char* p, const char* end)
{
    using namespace scan_directive_detail;
    if (end - p >= 8) {
        // The common case in one comparison: "#include" with the case bit
        // forced on in the letters' bytes only.
        uint64_t x = scan_load8(p);
        if (scan_directive_word_at(x))
            return 8;
        if (p[1] != ' ' && p[1] != '\t')
            return has_cr(x) ? scan_directive_cut : 0;
    }
    const char* q = p + 1;
    while (q < end && (*q == ' ' || *q == '\t'))
        ++q;
    for (size_t i = 1; i < sizeof word; ++i) {
        if (q + i - 1 >= end || q[i - 1] == '\r')
            return scan_directive_cut;
        if ((q[i - 1] | 0x20) != static_cast<char>(word[i]))
            return 0;
    }
    return q + 7 - p;
}

// Tells whether c, the byte after a '#', may begin the rest of the
// directive: a blank, a tab, an 'i' in either case, or a CR, which leaves
// it undecided. After any other byte scan_directive_length gives 0.
constexpr bool scan_directive_may_follow(unsigned char c)
{
    return c == ' ' || c == '\t' || c == 'i' || c == 'I' || c == '\r';
}

// Tells whether the n delivered bytes at piece hold the directive anywhere.
inline bool scan_holds_directive(const char* piece, size_t n)
{
    const char* end = piece + n;
    for (const char* p = piece;; ++p) {
        p = static_cast<const char*>(memchr(p, '#', static_cast<size_t>(end - p)));
        if (!p)
            return false;
        if (scan_directive_length(p, end) > 0)
            return true;
    }
}

#endif
