// The machine forms of the scanner's searches, side by side: AVX2 (with
// BMI1 and BMI2) on x86-64, SSE2 on x86-64, NEON on 64-bit ARM, and the
// plain form, which every machine runs, testing a machine word at a time.
// One build holds every form its processor family may run; a run takes
// the fastest the processor has, once (scan/lines.cpp), and the tests ask
// for each form the same way. Every #if that chooses between machines is
// here, so the reader and the scanner have none of their own.
//
// A leaf: nothing of the project is included, so a form knows only the
// bytes it is shown and the byte classes it is given.
#ifndef HDRSCAN_SCAN_FORMS_H
#define HDRSCAN_SCAN_FORMS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#define HDRSCAN_FORM_SSE2 1
#include <emmintrin.h>
#if defined(__x86_64__)
// Compiled for the AVX2 processors alone, function by function, so that
// the build still runs on every x86-64 processor.
#define HDRSCAN_FORM_AVX2 1
#include <immintrin.h>
#endif
#endif

// Every 64-bit ARM processor has NEON. The masks below number the lanes as
// a little-endian machine stores them, which is what Debian's arm64 is.
#if defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define HDRSCAN_FORM_NEON 1
#include <arm_neon.h>
#endif

// hdrscan builds with GCC and Clang, whose attributes these are.
#define HDRSCAN_ALWAYS_INLINE __attribute__((always_inline)) inline
#define HDRSCAN_NOINLINE __attribute__((noinline))

// The plain form tests a machine word at a time: the 386's 32-bit
// registers on DOS, 64-bit words elsewhere.
#if defined(HDRSCAN_DOS)
typedef uint32_t scan_word;
#else
typedef uint64_t scan_word;
#endif

// The searches read past the text they search, never using what they
// find there: the search for '#' whole steps up to the end of the one
// that reaches its stop, the line test 32 bytes from any '#'. The widest
// step, which the reader's slack must hold.
enum { scan_search_step = 128 };

// The forms, one bit each, so that a set of them is a word.
enum scan_form_kind : unsigned {
    scan_form_plain = 1,
    scan_form_sse2 = 2,
    scan_form_neon = 4,
    scan_form_avx2 = 8,
};

// The forms this build holds that this processor runs: the plain one
// always, and each vector one whose instructions it has.
unsigned scan_processor_forms();

// A search for the first '#' or Ctrl-Z at or after from, in a text that
// ends at a '#' (the stop); returns where it stands. How the exact path
// takes the form's search.
typedef const unsigned char* (*scan_search)(const unsigned char* from);

// ---------------------------------------------------------------------------
// The byte classes.

// The kinds of byte the include line test looks for.
enum {
    scan_class_line_end = 1,     // LF
    scan_class_quote = 2,        // '"'
    scan_class_stop = 4,         // CR, a zero byte, Ctrl-Z: the line needs the exact path
    scan_class_odd = 8,          // not plain in a name
    scan_class_after_hash = 16,  // may follow the '#' of a directive
};

// The byte classes in the encoding each form reads, made from one table
// of the scan_class_* bits of every byte value: the plain form reads that
// table itself, the vector forms their own encodings of its odd bytes.
struct scan_classes {
    unsigned char of[256];
    // The vector forms': the stop bytes, each compared, and for AVX2 the
    // same as a lookup by a byte's low four bits (the stop byte with those
    // bits, else 0x80), which takes stop bytes below 0x80 whose low halves
    // differ (stops_by_halves).
    unsigned char stops[4];
    unsigned stop_count;
    bool stops_fit;  // stops holds every stop byte
    unsigned char stop_halves[16];
    bool stops_by_halves;
    // SSE2's: the plain bytes as one range with up to eight odd ones
    // inside. A table it cannot express so (range_exact false) has the
    // odd bytes looked up one by one, which costs more and is never wrong.
    unsigned char plain_low;      // the first plain byte value
    unsigned char plain_span;     // the last plain byte value less plain_low
    unsigned char exceptions[8];  // the byte values inside that range that are not plain
    unsigned exception_count;     // how many of exceptions are used
    bool range_exact;             // the range and its exceptions tell the odd bytes
    // NEON's: bit h of rows[0][lo] tells whether the byte h * 16 + lo is
    // plain, of rows[1][lo] the byte (h + 8) * 16 + lo.
    unsigned char rows[2][16];
    // AVX2's: a byte is odd exactly when odd_low[its low four bits] &
    // odd_high[its high four bits] is not zero, two lookups and no choice.
    unsigned char odd_low[16];
    unsigned char odd_high[16];
};

// Fills the stop bytes of c from c->of.
constexpr void scan_encode_stops(scan_classes* c)
{
    c->stop_count = 0;
    c->stops_fit = true;
    c->stops_by_halves = true;
    for (int i = 0; i < 16; ++i)
        c->stop_halves[i] = 0x80;
    for (int v = 0; v < 256; ++v) {
        if (!(c->of[v] & scan_class_stop))
            continue;
        if (c->stop_count < sizeof c->stops)
            c->stops[c->stop_count++] = static_cast<unsigned char>(v);
        else
            c->stops_fit = false;
        if (v >= 0x80 || c->stop_halves[v & 15] != 0x80)
            c->stops_by_halves = false;
        c->stop_halves[v & 15] = static_cast<unsigned char>(v);
    }
}

// Fills SSE2's range of c from c->of.
constexpr void scan_encode_range(scan_classes* c)
{
    int low = 0;
    while (low < 256 && (c->of[low] & scan_class_odd))
        ++low;
    int high = 255;
    while (high > low && (c->of[high] & scan_class_odd))
        --high;
    c->exception_count = 0;
    c->range_exact = low < 256;
    for (int v = low + 1; c->range_exact && v < high; ++v) {
        if (!(c->of[v] & scan_class_odd))
            continue;
        if (c->exception_count == sizeof c->exceptions)
            c->range_exact = false;
        else
            c->exceptions[c->exception_count++] = static_cast<unsigned char>(v);
    }
    if (!c->range_exact) {
        // The range of byte 1 alone, and it an exception: nothing plain.
        low = 1;
        high = 1;
        c->exceptions[0] = 1;
        c->exception_count = 1;
    }
    c->plain_low = static_cast<unsigned char>(low);
    c->plain_span = static_cast<unsigned char>(high - low);
}

// Fills NEON's rows of c from c->of.
constexpr void scan_encode_rows(scan_classes* c)
{
    for (int v = 0; v < 256; ++v) {
        if (!(c->of[v] & scan_class_odd))
            c->rows[v >> 7][v & 15] =
                static_cast<unsigned char>(c->rows[v >> 7][v & 15] | 1u << ((v >> 4) & 7));
    }
}

// Fills AVX2's halves of c from c->of: a bit for each pattern of odd low
// halves that a row of 16 byte values shows, shared by the rows with the
// same pattern. The list's table has few patterns (every control row is
// one, and so is every row from 0x80 up); one with more than eight calls
// every byte odd, which is slower and never wrong.
constexpr void scan_encode_halves(scan_classes* c)
{
    uint16_t patterns[8] = {};
    unsigned count = 0;
    for (int h = 0; h < 16; ++h) {
        uint16_t pattern = 0;
        for (int lo = 0; lo < 16; ++lo) {
            if (c->of[h * 16 + lo] & scan_class_odd)
                pattern = static_cast<uint16_t>(pattern | 1u << lo);
        }
        if (pattern == 0)
            continue;
        unsigned k = 0;
        while (k < count && patterns[k] != pattern)
            ++k;
        if (k == 8) {
            for (int i = 0; i < 16; ++i) {
                c->odd_low[i] = 1;
                c->odd_high[i] = 1;
            }
            return;
        }
        if (k == count)
            patterns[count++] = pattern;
        c->odd_high[h] = static_cast<unsigned char>(1u << k);
        for (int lo = 0; lo < 16; ++lo) {
            if (pattern & 1u << lo)
                c->odd_low[lo] = static_cast<unsigned char>(c->odd_low[lo] | 1u << k);
        }
    }
}

// The classes of every form from of, the scan_class_* bits of each byte.
constexpr scan_classes scan_make_classes(const unsigned char (&of)[256])
{
    scan_classes c {};
    for (int v = 0; v < 256; ++v)
        c.of[v] = of[v];
    scan_encode_stops(&c);
    scan_encode_range(&c);
    scan_encode_rows(&c);
    scan_encode_halves(&c);
    return c;
}

// What the include line test needs of 32 bytes, bit i for byte i, over the
// bytes before the first LF; of the bytes from it on, only that LF's bit is
// sure to be set, and the other masks may or may not hold them.
struct scan_window {
    uint32_t line_end;  // LF
    uint32_t quote;     // '"'
    uint32_t stop;      // CR, zero byte, Ctrl-Z
    uint32_t odd;       // bytes that are not plain in a name
};

// The mask of the bytes strictly between indices first and second (at
// most 31) of a window.
HDRSCAN_ALWAYS_INLINE uint32_t scan_between(uint32_t first, uint32_t second)
{
    return (uint32_t {1} << second) - (uint32_t {2} << first);
}

// ---------------------------------------------------------------------------
// The searches every form shares, in the build's own vector unit.

// Eight bytes as the machine loads them from memory. Packed words are made
// by this load from byte arrays, never written as numbers, so they hold the
// same bytes in the same places on machines of either byte order; the
// compiler folds the load of a constant array into a constant. A move even
// where the build is freestanding (DOS), and memcpy a call of its own.
HDRSCAN_ALWAYS_INLINE uint64_t scan_load8(const void* p)
{
    uint64_t x;
    __builtin_memcpy(&x, p, sizeof x);
    return x;
}

// The last byte c in the n bytes at b, or null.
inline const unsigned char* scan_last_byte(const unsigned char* b, unsigned char c, size_t n)
{
#if defined(__GLIBC__)
    return static_cast<const unsigned char*>(memrchr(b, c, n));
#else
    while (n > 0) {
        if (b[--n] == c)
            return b + n;
    }
    return nullptr;
#endif
}

#if defined(HDRSCAN_FORM_NEON)
// Four bits for each of the 16 lanes of hits (each 0 or 0xff), lane i in
// bits 4i to 4i + 3. NEON has no movemask; one narrowing shift gives this.
HDRSCAN_ALWAYS_INLINE uint64_t scan_nibbles(uint8x16_t hits)
{
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(hits), 4)), 0);
}

// The lanes of the 16 bytes at p that are LF, CR or Ctrl-Z. Of all bytes
// only LF and Ctrl-Z give Ctrl-Z with the bit 0x10 set, so one comparison
// finds both.
HDRSCAN_ALWAYS_INLINE uint8x16_t scan_line_breaks_neon(const unsigned char* p)
{
    uint8x16_t v = vld1q_u8(p);
    return vorrq_u8(vceqq_u8(vorrq_u8(v, vdupq_n_u8(0x10)), vdupq_n_u8(26)), vceqq_u8(v, vdupq_n_u8(13)));
}
#endif

// The first LF, CR or Ctrl-Z in [from, to) of b; to when there is none. The
// vector form reads whole 32-byte blocks, up to 31 bytes past to. Most
// include lines end within its first block, which made in place costs no
// call.
HDRSCAN_ALWAYS_INLINE size_t scan_next_line_break(const unsigned char* b, size_t from, size_t to)
{
#if defined(HDRSCAN_FORM_SSE2)
    const __m128i lf = _mm_set1_epi8(10);
    const __m128i cr = _mm_set1_epi8(13);
    const __m128i ctrl_z = _mm_set1_epi8(26);
    for (size_t i = from; i < to; i += 32) {
        __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 16));
        __m128i hit0 = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v0, lf), _mm_cmpeq_epi8(v0, cr)), _mm_cmpeq_epi8(v0, ctrl_z));
        __m128i hit1 = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v1, lf), _mm_cmpeq_epi8(v1, cr)), _mm_cmpeq_epi8(v1, ctrl_z));
        uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(hit0)) |
            static_cast<uint32_t>(_mm_movemask_epi8(hit1)) << 16;
        if (to - i < 32)
            mask &= (uint32_t {1} << (to - i)) - 1;
        if (mask)
            return i + static_cast<size_t>(__builtin_ctz(mask));
    }
    return to;
#elif defined(HDRSCAN_FORM_NEON)
    for (size_t i = from; i < to; i += 32) {
        uint64_t low = scan_nibbles(scan_line_breaks_neon(b + i));
        uint64_t high = scan_nibbles(scan_line_breaks_neon(b + i + 16));
        size_t left = to - i;
        if (left < 32) {
            if (left <= 16) {
                high = 0;
                if (left < 16)
                    low &= (uint64_t {1} << (4 * left)) - 1;
            } else {
                high &= (uint64_t {1} << (4 * (left - 16))) - 1;
            }
        }
        if (low)
            return i + static_cast<size_t>(__builtin_ctzll(low)) / 4;
        if (high)
            return i + 16 + static_cast<size_t>(__builtin_ctzll(high)) / 4;
    }
    return to;
#else
    for (size_t i = from; i < to; ++i) {
        if (b[i] == 10 || b[i] == 13 || b[i] == 26)
            return i;
    }
    return to;
#endif
}

// Writes the n bytes at from into to, 'A' to 'Z' lowered. The vector form
// works 16 bytes at a time and may read and write up to 15 bytes past n, so
// both buffers must reach 16 bytes beyond any start below n.
HDRSCAN_ALWAYS_INLINE void scan_copy_lowered(const char* from, size_t n, char* to)
{
    size_t i = 0;
#if defined(HDRSCAN_FORM_SSE2)
    // A byte is an upper-case letter when b - 'A' is below 26 unsigned; with
    // the top bit flipped that becomes a signed comparison.
    const __m128i shift = _mm_set1_epi8(static_cast<char>('A' + 128));
    const __m128i limit = _mm_set1_epi8(static_cast<char>(26 - 128));
    const __m128i case_bit = _mm_set1_epi8(0x20);
    for (; i < n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        __m128i upper = _mm_cmplt_epi8(_mm_sub_epi8(v, shift), limit);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_add_epi8(v, _mm_and_si128(upper, case_bit)));
    }
#elif defined(HDRSCAN_FORM_NEON)
    const uint8x16_t first = vdupq_n_u8('A');
    const uint8x16_t letters = vdupq_n_u8(26);
    const uint8x16_t case_bit = vdupq_n_u8(0x20);
    for (; i < n; i += 16) {
        uint8x16_t v = vld1q_u8(reinterpret_cast<const unsigned char*>(from + i));
        uint8x16_t upper = vcltq_u8(vsubq_u8(v, first), letters);
        vst1q_u8(reinterpret_cast<unsigned char*>(to + i), vorrq_u8(v, vandq_u8(upper, case_bit)));
    }
#else
    for (; i < n; ++i) {
        char c = from[i];
        to[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
#endif
}

// ---------------------------------------------------------------------------
// The forms, each made for the byte classes it is given when the program
// is compiled, so that what they count (the stop bytes, the odd ones a
// range leaves) is counted by the compiler. Each gives the include line
// test (scan/lines.h) the same five things: a setup, made once for a read
// buffer and kept in registers; the search for the first '#' or Ctrl-Z at
// or after from, in a text that ends at a '#' (the stop) with
// scan_search_step bytes past it readable, returning where it stands; the
// window of the 32 bytes at p, all readable; whether the bytes strictly
// between the window's indices first and second (at most 31) hold one that
// is not plain in a name; and the move of a fixed number of bytes in its
// own registers.

// Out of line, as the exact path takes them (scan/forms.cpp).
const unsigned char* scan_next_hash_plain(const unsigned char* from);
#if defined(HDRSCAN_FORM_SSE2)
const unsigned char* scan_next_hash_sse2(const unsigned char* from);
#endif
#if defined(HDRSCAN_FORM_AVX2)
const unsigned char* scan_next_hash_avx2(const unsigned char* from);
#endif
#if defined(HDRSCAN_FORM_NEON)
const unsigned char* scan_next_hash_neon(const unsigned char* from);
#endif

// The plain form: a byte at a time by the classes, the search a word at a
// time.
template<const scan_classes& classes> struct scan_plain {
    struct setup {
        const unsigned char* of;
    };

    static setup make() { return {classes.of}; }

    static HDRSCAN_ALWAYS_INLINE const unsigned char* next_hash_or_end(
        const unsigned char* from, const setup&)
    {
        return scan_next_hash_plain(from);
    }

    // Up to the first LF only: a line's bytes after it are never needed,
    // and most include lines end within their first 32 bytes.
    static HDRSCAN_ALWAYS_INLINE scan_window window_at(const unsigned char* p, const setup& s)
    {
        scan_window w = {0, 0, 0, 0};
        for (unsigned i = 0; i < 32; ++i) {
            unsigned c = s.of[p[i]];
            if (c == 0)
                continue;
            uint32_t bit = uint32_t {1} << i;
            if (c & scan_class_line_end) {
                w.line_end = bit;
                break;
            }
            if (c & scan_class_quote)
                w.quote |= bit;
            if (c & scan_class_stop)
                w.stop |= bit;
            if (c & scan_class_odd)
                w.odd |= bit;
        }
        return w;
    }

    static HDRSCAN_ALWAYS_INLINE bool name_has_odd(
        const scan_window& w, const unsigned char*, uint32_t first, uint32_t second, const setup&)
    {
        return w.odd & scan_between(first, second);
    }

    // Moves n bytes, n fixed, as the machine's registers take them.
    template<size_t n> static HDRSCAN_ALWAYS_INLINE void copy(void* to, const void* from)
    {
        __builtin_memcpy(to, from, n);
    }
};

#if defined(HDRSCAN_FORM_SSE2)
// Does one step of the SSE2 search for '#' and Ctrl-Z: a byte is one of
// them exactly when one of its two XORs with them is zero, so the smaller
// of the two is zero, and the smallest over a whole step then tells with
// one comparison whether the step holds either.
HDRSCAN_ALWAYS_INLINE const unsigned char* scan_find_hash_sse2(const unsigned char* p)
{
    const __m128i v_key = _mm_set1_epi8('#');
    const __m128i v_z = _mm_set1_epi8(26);
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, v_key), _mm_cmpeq_epi8(v, v_z))));
    if (mask)
        return p + __builtin_ctz(mask);
    // Then aligned steps, so no load is split across cache lines.
    const unsigned char* q = reinterpret_cast<const unsigned char*>(
        (reinterpret_cast<uintptr_t>(p) + 16) & ~static_cast<uintptr_t>(15));
    const __m128i zero = _mm_setzero_si128();
    for (;; q += 64) {
        __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(q));
        __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(q + 16));
        __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(q + 32));
        __m128i e = _mm_load_si128(reinterpret_cast<const __m128i*>(q + 48));
        __m128i ma = _mm_min_epu8(_mm_xor_si128(a, v_key), _mm_xor_si128(a, v_z));
        __m128i mc = _mm_min_epu8(_mm_xor_si128(c, v_key), _mm_xor_si128(c, v_z));
        __m128i md = _mm_min_epu8(_mm_xor_si128(d, v_key), _mm_xor_si128(d, v_z));
        __m128i me = _mm_min_epu8(_mm_xor_si128(e, v_key), _mm_xor_si128(e, v_z));
        __m128i m = _mm_min_epu8(_mm_min_epu8(ma, mc), _mm_min_epu8(md, me));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(m, zero))) {
            uint64_t bits = static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(ma, zero))) |
                static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(mc, zero))) << 16 |
                static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(md, zero))) << 32 |
                static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(me, zero))) << 48;
            return q + __builtin_ctzll(bits);
        }
    }
}

// The SSE2 form: two 16-byte looks for a window, the plain bytes told by
// their range and the odd ones inside it, where the classes' range tells them; for
// a table it cannot tell, a name's bytes are looked up one by one.
template<const scan_classes& classes> struct scan_sse2 {
    struct setup {
        __m128i line_end, quote, plain_low, plain_span;
        __m128i stops[sizeof classes.stops];
        __m128i exceptions[sizeof classes.exceptions];
        const unsigned char* of;
    };

    static setup make()
    {
        setup s;
        s.line_end = _mm_set1_epi8(10);
        s.quote = _mm_set1_epi8('"');
        for (unsigned k = 0; k < classes.stop_count; ++k)
            s.stops[k] = _mm_set1_epi8(static_cast<char>(classes.stops[k]));
        s.plain_low = _mm_set1_epi8(static_cast<char>(classes.plain_low));
        s.plain_span = _mm_set1_epi8(static_cast<char>(classes.plain_span));
        for (unsigned k = 0; k < classes.exception_count; ++k)
            s.exceptions[k] = _mm_set1_epi8(static_cast<char>(classes.exceptions[k]));
        s.of = classes.of;
        return s;
    }

    static HDRSCAN_ALWAYS_INLINE const unsigned char* next_hash_or_end(
        const unsigned char* from, const setup&)
    {
        return scan_find_hash_sse2(from);
    }

    // The four masks of 16 bytes, in the low 16 bits of each; the odd one
    // only where the range tells it.
    static HDRSCAN_ALWAYS_INLINE scan_window half_window(__m128i v, const setup& s)
    {
        __m128i stop = _mm_cmpeq_epi8(v, s.stops[0]);
        for (unsigned k = 1; k < classes.stop_count; ++k)
            stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, s.stops[k]));
        uint32_t odd = 0;
        if (classes.range_exact) {
            // A byte is in the plain range when b - low is at most span,
            // unsigned.
            __m128i x = _mm_sub_epi8(v, s.plain_low);
            __m128i plain = _mm_cmpeq_epi8(_mm_min_epu8(x, s.plain_span), x);
            for (unsigned k = 0; k < classes.exception_count; ++k)
                plain = _mm_andnot_si128(_mm_cmpeq_epi8(v, s.exceptions[k]), plain);
            odd = static_cast<uint32_t>(_mm_movemask_epi8(plain)) ^ 0xffffu;
        }
        return {static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, s.line_end))),
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, s.quote))),
            static_cast<uint32_t>(_mm_movemask_epi8(stop)), odd};
    }

    static HDRSCAN_ALWAYS_INLINE scan_window window_at(const unsigned char* p, const setup& s)
    {
        scan_window low = half_window(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), s);
        scan_window high = half_window(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), s);
        return {low.line_end | high.line_end << 16, low.quote | high.quote << 16, low.stop | high.stop << 16,
            low.odd | high.odd << 16};
    }

    // Where the range cannot tell the table (it has more holes than the
    // range takes), by the classes a byte at a time, which costs less than
    // sending every name the careful way.
    static HDRSCAN_ALWAYS_INLINE bool name_has_odd(
        const scan_window& w, const unsigned char* p, uint32_t first, uint32_t second, const setup& s)
    {
        if (!classes.range_exact) {
            for (uint32_t i = first + 1; i < second; ++i) {
                if (s.of[p[i]] & scan_class_odd)
                    return true;
            }
            return false;
        }
        return w.odd & scan_between(first, second);
    }

    template<size_t n> static HDRSCAN_ALWAYS_INLINE void copy(void* to, const void* from)
    {
        __builtin_memcpy(to, from, n);
    }
};
#endif

#if defined(HDRSCAN_FORM_AVX2)
// With AVX2 one table lookup does the work of two comparisons. Indexed by a
// byte's low four bits, the table gives the one wanted byte with those
// bits ('#' at 3, Ctrl-Z at 10), else 0x80, which no byte below 0x80
// equals; a byte from 0x80 up looks up 0, which it never equals. So a byte
// is '#' or Ctrl-Z exactly when it equals what it looks up.
alignas(16) inline constexpr unsigned char scan_hash_or_end_table[16] = {
    0x80, 0x80, 0x80, '#', 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 26, 0x80, 0x80, 0x80, 0x80, 0x80};

// A lane of 0xff for each of the 32 bytes at p that is '#' or Ctrl-Z.
__attribute__((target("avx2"))) HDRSCAN_ALWAYS_INLINE __m256i scan_hash_or_end_avx2(
    const unsigned char* p, __m256i table)
{
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_cmpeq_epi8(v, _mm256_shuffle_epi8(table, v));
}

// The index of the first '#' or Ctrl-Z among the 128 bytes whose lanes are
// a, c, d and e, one of which holds one.
__attribute__((target("avx2"))) HDRSCAN_ALWAYS_INLINE size_t scan_first_hash_avx2(
    __m256i a, __m256i c, __m256i d, __m256i e)
{
    uint64_t low = static_cast<uint32_t>(_mm256_movemask_epi8(a)) |
        static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(c))) << 32;
    if (low)
        return static_cast<size_t>(__builtin_ctzll(low));
    uint64_t high = static_cast<uint32_t>(_mm256_movemask_epi8(d)) |
        static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(e))) << 32;
    return 64 + static_cast<size_t>(__builtin_ctzll(high));
}

// Tells whether any of the lanes a, c, d and e holds a '#' or Ctrl-Z.
__attribute__((target("avx2"))) HDRSCAN_ALWAYS_INLINE bool scan_any_hash_avx2(
    __m256i a, __m256i c, __m256i d, __m256i e)
{
    return _mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(a, c), _mm256_or_si256(d, e))) != 0;
}

// The AVX2 search with its table made by the caller, which may keep it in
// a register across many searches.
__attribute__((target("avx2"))) HDRSCAN_ALWAYS_INLINE const unsigned char* scan_find_hash_avx2(
    const unsigned char* p, __m256i table)
{
    // The next '#' or Ctrl-Z is most often close by: one unaligned step first.
    __m256i a = scan_hash_or_end_avx2(p, table);
    __m256i c = scan_hash_or_end_avx2(p + 32, table);
    __m256i d = scan_hash_or_end_avx2(p + 64, table);
    __m256i e = scan_hash_or_end_avx2(p + 96, table);
    if (scan_any_hash_avx2(a, c, d, e))
        return p + scan_first_hash_avx2(a, c, d, e);
    // Then aligned steps, so no load is split across cache lines; the step
    // goes first, so that the loop tests once a step.
    const unsigned char* q = reinterpret_cast<const unsigned char*>(
        (reinterpret_cast<uintptr_t>(p) + 128) & ~static_cast<uintptr_t>(31));
    q -= 128;
    do {
        q += 128;
        a = scan_hash_or_end_avx2(q, table);
        c = scan_hash_or_end_avx2(q + 32, table);
        d = scan_hash_or_end_avx2(q + 64, table);
        e = scan_hash_or_end_avx2(q + 96, table);
    } while (!scan_any_hash_avx2(a, c, d, e));
    return q + scan_first_hash_avx2(a, c, d, e);
}

// The AVX2 form: one 32-byte look for a window, the odd bytes by the two
// halves of each byte, and no copies of registers that SSE2's two-operand
// forms need. Its calls are inlined by the test made for it, which is
// flattened: a function for other processors cannot take AVX2 code inline.
template<const scan_classes& classes> struct scan_avx2 {
    struct setup {
        __m256i hash_or_end, line_end, quote, stops, low_nibble, odd_low, odd_high, odd_top;
    };

    __attribute__((target("avx2"))) static setup make()
    {
        setup s;
        s.hash_or_end = _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(scan_hash_or_end_table)));
        s.line_end = _mm256_set1_epi8(10);
        s.quote = _mm256_set1_epi8('"');
        // The stop bytes by the same lookup as '#' and Ctrl-Z.
        s.stops = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(classes.stop_halves)));
        s.low_nibble = _mm256_set1_epi8(15);
        s.odd_top = _mm256_set1_epi8(0x7f);
        s.odd_low =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(classes.odd_low)));
        s.odd_high =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(classes.odd_high)));
        return s;
    }

    __attribute__((target("avx2"))) static inline const unsigned char* next_hash_or_end(
        const unsigned char* from, const setup& s)
    {
        return scan_find_hash_avx2(from, s.hash_or_end);
    }

    __attribute__((target("avx2"))) static inline scan_window window_at(
        const unsigned char* p, const setup& s)
    {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i stop = _mm256_cmpeq_epi8(v, _mm256_shuffle_epi8(s.stops, v));
        __m256i low = _mm256_and_si256(v, s.low_nibble);
        __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), s.low_nibble);
        __m256i odd =
            _mm256_and_si256(_mm256_shuffle_epi8(s.odd_low, low), _mm256_shuffle_epi8(s.odd_high, high));
        return {static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, s.line_end))),
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, s.quote))),
            static_cast<uint32_t>(_mm256_movemask_epi8(stop)),
            // Added to 0x7f without carry out, a byte of odd that is not
            // zero gets its top bit.
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_adds_epu8(odd, s.odd_top)))};
    }

    // In one shift and one mask.
    __attribute__((target("avx2,bmi,bmi2"))) static inline bool name_has_odd(
        const scan_window& w, const unsigned char*, uint32_t first, uint32_t second, const setup&)
    {
        return _bzhi_u32(w.odd >> (first + 1), second - first - 1);
    }

    // 32 bytes at a time, one register each, where the fixed-size copy
    // takes two.
    template<size_t n> __attribute__((target("avx2"))) static inline void copy(void* to, const void* from)
    {
        static_assert(n % 32 == 0, "whole registers");
        for (size_t i = 0; i < n; i += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(static_cast<unsigned char*>(to) + i),
                _mm256_loadu_si256(
                    reinterpret_cast<const __m256i*>(static_cast<const unsigned char*>(from) + i)));
    }
};
#endif

#if defined(HDRSCAN_FORM_NEON)
// The NEON form: two 16-byte looks for a window, the odd bytes by the
// range where the classes' table is one, else by its rows.
template<const scan_classes& classes> struct scan_neon {
    struct setup {
        uint8x16_t bits, plain_low, plain_span, low_nibble, rows_low, rows_high;
        uint8x16_t stops[sizeof classes.stops];
    };

    // The plain bytes are one range: two comparisons tell them.
    static constexpr bool by_range = classes.range_exact && classes.exception_count == 0;

    static setup make()
    {
        static const unsigned char bit_of_lane[16] = {
            1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
        setup s;
        s.bits = vld1q_u8(bit_of_lane);
        s.plain_low = vdupq_n_u8(classes.plain_low);
        s.plain_span = vdupq_n_u8(classes.plain_span);
        s.low_nibble = vdupq_n_u8(15);
        s.rows_low = vld1q_u8(classes.rows[0]);
        s.rows_high = vld1q_u8(classes.rows[1]);
        for (unsigned k = 0; k < classes.stop_count; ++k)
            s.stops[k] = vdupq_n_u8(classes.stops[k]);
        return s;
    }

    static HDRSCAN_ALWAYS_INLINE const unsigned char* next_hash_or_end(
        const unsigned char* from, const setup&)
    {
        return scan_next_hash_neon(from);
    }

    // Each lane keeps its own bit of a byte of a mask; three rounds of
    // pairwise additions gather the four masks' 32 bytes each into the four
    // words of one vector, the first byte's bit lowest.
    static HDRSCAN_ALWAYS_INLINE scan_window window_at(const unsigned char* p, const setup& s)
    {
        uint8x16_t v[2] = {vld1q_u8(p), vld1q_u8(p + 16)};
        uint8x16_t line_end[2], quote[2], stop[2], odd[2];
        for (int h = 0; h < 2; ++h) {
            line_end[h] = vandq_u8(vceqq_u8(v[h], vdupq_n_u8(10)), s.bits);
            quote[h] = vandq_u8(vceqq_u8(v[h], vdupq_n_u8('"')), s.bits);
            uint8x16_t any_stop = vceqq_u8(v[h], s.stops[0]);
            for (unsigned k = 1; k < classes.stop_count; ++k)
                any_stop = vorrq_u8(any_stop, vceqq_u8(v[h], s.stops[k]));
            stop[h] = vandq_u8(any_stop, s.bits);
            uint8x16_t plain;
            if (by_range) {
                plain = vcleq_u8(vsubq_u8(v[h], s.plain_low), s.plain_span);
            } else {
                // The row of the byte's low four bits, from the table of its
                // half, holds the bit of its high ones (bits repeats them).
                uint8x16_t low = vandq_u8(v[h], s.low_nibble);
                uint8x16_t row = vbslq_u8(vcgeq_u8(v[h], vdupq_n_u8(0x80)), vqtbl1q_u8(s.rows_high, low),
                    vqtbl1q_u8(s.rows_low, low));
                plain = vtstq_u8(row, vqtbl1q_u8(s.bits, vshrq_n_u8(v[h], 4)));
            }
            odd[h] = vbicq_u8(s.bits, plain);
        }
        uint8x16_t a = vpaddq_u8(line_end[0], line_end[1]);
        uint8x16_t b = vpaddq_u8(quote[0], quote[1]);
        uint8x16_t c = vpaddq_u8(stop[0], stop[1]);
        uint8x16_t d = vpaddq_u8(odd[0], odd[1]);
        uint32x4_t all = vreinterpretq_u32_u8(vpaddq_u8(vpaddq_u8(a, b), vpaddq_u8(c, d)));
        return {
            vgetq_lane_u32(all, 0), vgetq_lane_u32(all, 1), vgetq_lane_u32(all, 2), vgetq_lane_u32(all, 3)};
    }

    static HDRSCAN_ALWAYS_INLINE bool name_has_odd(
        const scan_window& w, const unsigned char*, uint32_t first, uint32_t second, const setup&)
    {
        return w.odd & scan_between(first, second);
    }

    template<size_t n> static HDRSCAN_ALWAYS_INLINE void copy(void* to, const void* from)
    {
        __builtin_memcpy(to, from, n);
    }
};
#endif

#endif
