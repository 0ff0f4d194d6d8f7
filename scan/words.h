// Looking at a few bytes a machine word at a time, in plain C, as lz4 does:
// where the scanner's spans are too short for a call of memchr to pay. This
// is the one place that knows the machine's byte order; every other part
// of the scanner reads bytes as bytes.
#ifndef HDRSCAN_SCAN_WORDS_H
#define HDRSCAN_SCAN_WORDS_H

#include <stddef.h>
#include <string.h>

// The machine's own word: 64 bits on a 64-bit machine, 32 on a 32-bit one
// and on DOS, whose 386 has 32-bit registers.
typedef size_t scan_word;
const size_t scan_word_bytes = sizeof(scan_word);

const scan_word scan_ones = ~scan_word {0} / 0xff;  // 0x0101...01
const scan_word scan_lows = scan_ones * 0x7f;       // 0x7f7f...7f

// The word of the scan_word_bytes bytes at p, in the machine's order; p
// needs no alignment.
inline scan_word scan_load(const unsigned char* p)
{
    scan_word w;
    memcpy(&w, p, sizeof w);
    return w;
}

// The high bit of each byte of w that equals c, and no other bit. No carry
// passes from one byte to the next, so the marks are exact in either byte
// order.
inline scan_word scan_marks(scan_word w, unsigned char c)
{
    scan_word x = w ^ (scan_ones * c);
    return ~(((x & scan_lows) + scan_lows) | x | scan_lows);
}

// The byte order, the one switch on it: little-endian machines (x86, ARM as
// Debian runs it) hold the byte at the lowest address in a word's lowest
// bits, big-endian ones (s390x) in its highest.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define HDRSCAN_BIG_ENDIAN 1
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define HDRSCAN_BIG_ENDIAN 0
#else
#error "the compiler does not tell the byte order (__BYTE_ORDER__)"
#endif

// The zero bits below the lowest set bit of m (not 0), and above its
// highest, with the builtin of the word's own width: a 32-bit machine's
// library need not count in 64 bits.
inline unsigned scan_low_zeros(scan_word m)
{
    if constexpr (sizeof m == sizeof(unsigned long long))
        return static_cast<unsigned>(__builtin_ctzll(m));
    else
        return static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(m)));
}

inline unsigned scan_high_zeros(scan_word m)
{
    if constexpr (sizeof m == sizeof(unsigned long long))
        return static_cast<unsigned>(__builtin_clzll(m));
    else
        return static_cast<unsigned>(__builtin_clz(static_cast<unsigned>(m)));
}

// Where in memory, counted from the word's first byte, the first marked
// byte of marks (not 0) stands.
inline size_t scan_first_marked(scan_word marks)
{
#if HDRSCAN_BIG_ENDIAN
    return scan_high_zeros(marks) / 8;
#else
    return scan_low_zeros(marks) / 8;
#endif
}

// Where in memory, counted from the word's first byte, the last marked
// byte of marks (not 0) stands.
inline size_t scan_last_marked(scan_word marks)
{
#if HDRSCAN_BIG_ENDIAN
    return scan_word_bytes - 1 - scan_low_zeros(marks) / 8;
#else
    return scan_word_bytes - 1 - scan_high_zeros(marks) / 8;
#endif
}

// marks without its first marked byte in memory.
inline scan_word scan_clear_first(scan_word marks)
{
#if HDRSCAN_BIG_ENDIAN
    return marks & ~(scan_word {0x80} << (8 * (scan_word_bytes - 1 - scan_first_marked(marks))));
#else
    return marks & (marks - 1);
#endif
}

// The bits of a word's bytes from the k-th in memory on (k < scan_word_bytes).
inline scan_word scan_bytes_from(size_t k)
{
#if HDRSCAN_BIG_ENDIAN
    return ~scan_word {0} >> (8 * k);
#else
    return ~scan_word {0} << (8 * k);
#endif
}

// The first byte at or after p and before end that is a or b; end when
// none is. Reads no byte outside [floor, end), where floor is at or before
// p: bytes before p are read, not used, so that a short span at the end of
// a longer one is looked at in one word.
inline const unsigned char* scan_find_either(const unsigned char* p, const unsigned char* end,
    unsigned char a, unsigned char b, const unsigned char* floor)
{
    if (static_cast<size_t>(end - floor) < scan_word_bytes) {
        for (; p < end; ++p) {
            if (*p == a || *p == b)
                return p;
        }
        return end;
    }
    for (; static_cast<size_t>(end - p) > scan_word_bytes; p += scan_word_bytes) {
        scan_word w = scan_load(p);
        scan_word m = scan_marks(w, a) | scan_marks(w, b);
        if (m)
            return p + scan_first_marked(m);
    }
    if (p == end)
        return end;
    // The last word ends at end; the bytes in it before p are masked off.
    const unsigned char* last = end - scan_word_bytes;
    scan_word w = scan_load(last);
    scan_word m = (scan_marks(w, a) | scan_marks(w, b)) & scan_bytes_from(static_cast<size_t>(p - last));
    return m ? last + scan_first_marked(m) : end;
}

// scan_find_either with nothing readable before p.
inline const unsigned char* scan_find_either(
    const unsigned char* p, const unsigned char* end, unsigned char a, unsigned char b)
{
    return scan_find_either(p, end, a, b, p);
}

// Finds the first two bytes c at or after p and before end, with no zero
// byte before the second: their places go into *first and *second, and
// the result is true; false when a zero byte or end comes first. Reads no
// byte outside [floor, end), as scan_find_either.
inline bool scan_find_two(const unsigned char* p, const unsigned char* end, unsigned char c,
    const unsigned char* floor, const unsigned char** first, const unsigned char** second)
{
    const unsigned char* one = nullptr;
    if (static_cast<size_t>(end - floor) < scan_word_bytes) {
        for (; p < end; ++p) {
            if (*p == 0)
                return false;
            if (*p != c)
                continue;
            if (one) {
                *first = one;
                *second = p;
                return true;
            }
            one = p;
        }
        return false;
    }
    while (p != end) {
        // A word that ends at end at the latest, and the bytes in it before
        // p masked off.
        const unsigned char* at = static_cast<size_t>(end - p) >= scan_word_bytes ? p : end - scan_word_bytes;
        scan_word w = scan_load(at);
        scan_word looked = scan_bytes_from(static_cast<size_t>(p - at));
        scan_word zeros = scan_marks(w, 0) & looked;
        scan_word marks = scan_marks(w, c) & looked;
        // A zero byte hides what follows it.
        size_t zero = zeros ? scan_first_marked(zeros) : scan_word_bytes;
        if (marks && !one) {
            size_t i = scan_first_marked(marks);
            if (zero < i)
                return false;
            one = at + i;
            marks = scan_clear_first(marks);
        }
        if (marks) {
            size_t i = scan_first_marked(marks);
            if (zero < i)
                return false;
            *first = one;
            *second = at + i;
            return true;
        }
        if (zeros)
            return false;
        p = at + scan_word_bytes;
    }
    return false;
}

// The last byte before end and at or after p that is c; null when none
// is. Reads no byte outside [p, end).
inline const unsigned char* scan_find_last(const unsigned char* p, const unsigned char* end, unsigned char c)
{
    while (static_cast<size_t>(end - p) >= scan_word_bytes) {
        end -= scan_word_bytes;
        scan_word m = scan_marks(scan_load(end), c);
        if (m)
            return end + scan_last_marked(m);
    }
    while (end > p) {
        if (*--end == c)
            return end;
    }
    return nullptr;
}

#endif
