// The byte searches under the reader and the scanner, in one form for each
// kind of machine side by side: AVX2 (taken where the processor has it),
// SSE2, NEON on 64-bit ARM, and plain code for the rest. Every choice
// between the forms is made here and in scan/machine.cpp, and every other
// choice the scanner's code depends on the system for; the reader and the
// scanner only call the contracts below, and have no #if of their own.
// Where the processor decides, scan_choose_machine makes the choice once
// for the run.
//
// HDRSCAN_SCALAR leaves every vector form out and HDRSCAN_NO_AVX2 the AVX2
// one, so the tests and the fuzzer hold each form to the same reference on
// one machine.
#ifndef HDRSCAN_SCAN_MACHINE_H
#define HDRSCAN_SCAN_MACHINE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "list/list.h"
#include "scan/scan.h"

#if defined(HDRSCAN_DOS)
// One 64 KiB segment holds the whole program on DOS, and the reader's
// buffer lives on its stack. A read of 16 KiB takes a quarter of the calls
// of a 4 KiB one, and DOS hands whole sectors straight to the buffer.
enum { text_buffer_size = 16384 };
#else
// Reads level off at about 128 KiB: larger ones save no more time, and a
// run's peak memory stays the same from a 64 MiB source to a 1 GiB one.
enum { text_buffer_size = 131072 };
#endif

#if defined(__SSE2__) && !defined(HDRSCAN_SCALAR)
#define HDRSCAN_SSE2 1
#include <emmintrin.h>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(HDRSCAN_NO_AVX2)
#define HDRSCAN_AVX2 1
#endif
#endif

// Every 64-bit ARM processor has NEON. The masks below number the lanes as
// a little-endian machine stores them, which is what Debian's arm64 is.
#if defined(__aarch64__) && defined(__ARM_NEON) && defined(__BYTE_ORDER__) &&                                \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && !defined(HDRSCAN_SCALAR)
#define HDRSCAN_NEON 1
#include <arm_neon.h>
#endif

// Where no vector form is taken, the plain form tests a machine word at a
// time: the 386's 32-bit registers on DOS, 64-bit words elsewhere.
#if !defined(HDRSCAN_SSE2) && !defined(HDRSCAN_NEON)
#define HDRSCAN_PLAIN 1
#if defined(HDRSCAN_DOS)
typedef uint32_t kernel_word;
#else
typedef uint64_t kernel_word;
#endif
#endif

#if defined(__GNUC__) || defined(__clang__)
#define HDRSCAN_ALWAYS_INLINE __attribute__((always_inline)) inline
#define HDRSCAN_NOINLINE __attribute__((noinline))
#else
#define HDRSCAN_ALWAYS_INLINE inline
#define HDRSCAN_NOINLINE
#endif

// Hides the value of the integer x from the compiler, which then cannot
// carry what it knew of x across this point. A fast loop and the full test
// after it stay apart so: otherwise the compiler reuses the loop's values
// in the test and keeps them live, on the stack, through the loop.
#if defined(__GNUC__) || defined(__clang__)
#define HDRSCAN_OPAQUE(x) __asm__("" : "+r"(x))
#else
#define HDRSCAN_OPAQUE(x) ((void)0)
#endif

// The n bytes at from copied to to. Where the build is freestanding (DOS),
// memcpy is a call of its own; the builtin stays a move, and one of a
// constant size stays a few loads and stores.
HDRSCAN_ALWAYS_INLINE void kernel_copy(void* to, const void* from, size_t n)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_memcpy(to, from, n);
#else
    memcpy(to, from, n);
#endif
}

// Eight bytes as the machine loads them from memory. Packed words are made
// by this load from byte arrays, never written as numbers, so they hold the
// same bytes in the same places on machines of either byte order; the
// compiler folds the load of a constant array into a constant.
HDRSCAN_ALWAYS_INLINE uint64_t kernel_load8(const void* p)
{
    uint64_t x;
    kernel_copy(&x, p, sizeof x);
    return x;
}

// The last byte c in the n bytes at b, or null.
inline const unsigned char* kernel_last_byte(const unsigned char* b, unsigned char c, size_t n)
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

// The first '#' or Ctrl-Z at or after from in b. b[len] must be a '#' (the
// stop that ends the search at the end of the text), and text_search_slack
// bytes from len on must be readable: the vector forms read whole steps of
// 128 (AVX2) or 64 bytes (SSE2, NEON), up to the end of the step that
// reaches the stop; the plain form reads steps of four aligned words (16
// bytes on DOS, 32 elsewhere) in the same way. Returns its index; len when
// only the stop is found.
size_t kernel_next_hash_or_end(const unsigned char* b, size_t from);

#if defined(HDRSCAN_NEON)
// Four bits for each of the 16 lanes of hits (each 0 or 0xff), lane i in
// bits 4i to 4i + 3. NEON has no movemask; one narrowing shift gives this.
HDRSCAN_ALWAYS_INLINE uint64_t kernel_nibbles(uint8x16_t hits)
{
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(hits), 4)), 0);
}

// The lanes of the 16 bytes at p that are LF, CR or Ctrl-Z. Of all bytes
// only LF and Ctrl-Z give Ctrl-Z with the bit 0x10 set, so one comparison
// finds both.
HDRSCAN_ALWAYS_INLINE uint8x16_t kernel_line_breaks_neon(const unsigned char* p)
{
    uint8x16_t v = vld1q_u8(p);
    return vorrq_u8(vceqq_u8(vorrq_u8(v, vdupq_n_u8(0x10)), vdupq_n_u8(26)), vceqq_u8(v, vdupq_n_u8(13)));
}
#endif

// The first LF, CR or Ctrl-Z in [from, to) of b; to when there is none. The
// vector form reads whole 32-byte blocks, up to 31 bytes past to. Most
// include lines end within its first block, which made in place costs no
// call.
HDRSCAN_ALWAYS_INLINE size_t kernel_next_line_break(const unsigned char* b, size_t from, size_t to)
{
#if defined(HDRSCAN_SSE2)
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
#elif defined(HDRSCAN_NEON)
    for (size_t i = from; i < to; i += 32) {
        uint64_t low = kernel_nibbles(kernel_line_breaks_neon(b + i));
        uint64_t high = kernel_nibbles(kernel_line_breaks_neon(b + i + 16));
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
HDRSCAN_ALWAYS_INLINE void kernel_copy_lowered(const char* from, size_t n, char* to)
{
    size_t i = 0;
#if defined(HDRSCAN_SSE2)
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
#elif defined(HDRSCAN_NEON)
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

// The kinds of byte the include line test looks for, as scan_byte_classes
// sets them.
enum {
    kernel_class_line_end = 1,     // LF
    kernel_class_quote = 2,        // '"'
    kernel_class_stop = 4,         // CR, a zero byte, Ctrl-Z: the line needs the exact reader
    kernel_class_odd = 8,          // not plain in a name (list_plain_byte)
    kernel_class_after_hash = 16,  // may follow the '#' of a directive (directive_may_follow)
};

// What the include line test needs of 32 bytes, bit i for byte i, over the
// bytes before the first LF; of the bytes from it on, only that LF's bit is
// sure to be set, and the other masks may or may not hold them.
struct kernel_window {
    uint32_t line_end;  // LF
    uint32_t quote;     // '"'
    uint32_t stop;      // CR, zero byte, Ctrl-Z
    uint32_t odd;       // bytes that are not plain in a name
};

#if defined(HDRSCAN_SSE2)
// What kernel_window_at compares with, made once for many lines so that
// it stays in registers.
struct kernel_window_setup {
    __m128i line_end, quote, cr, ctrl_z, plain_low, plain_span;
    __m128i exceptions[8];
    unsigned exception_count;
    bool odd_in_window;       // the window's odd mask tells every byte
    const unsigned char* of;  // else the classes do, a byte at a time
};

inline kernel_window_setup kernel_setup_window(const scan_byte_classes* classes)
{
    kernel_window_setup s;
    s.line_end = _mm_set1_epi8(10);
    s.quote = _mm_set1_epi8('"');
    s.cr = _mm_set1_epi8(13);
    s.ctrl_z = _mm_set1_epi8(26);
    s.plain_low = _mm_set1_epi8(static_cast<char>(classes->plain_low));
    s.plain_span = _mm_set1_epi8(static_cast<char>(classes->plain_span));
    s.exception_count = classes->exception_count;
    s.odd_in_window = classes->range_exact;
    s.of = classes->of;
    for (unsigned k = 0; k < s.exception_count; ++k)
        s.exceptions[k] = _mm_set1_epi8(static_cast<char>(classes->exceptions[k]));
    return s;
}

// The four masks of 16 bytes, in the low 16 bits of each.
HDRSCAN_ALWAYS_INLINE kernel_window kernel_half_window(__m128i v, const kernel_window_setup& s)
{
    __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s.cr), _mm_cmpeq_epi8(v, _mm_setzero_si128())),
        _mm_cmpeq_epi8(v, s.ctrl_z));
    // A byte is in the plain range when b - low is at most span, unsigned.
    __m128i x = _mm_sub_epi8(v, s.plain_low);
    __m128i plain = _mm_cmpeq_epi8(_mm_min_epu8(x, s.plain_span), x);
    for (unsigned k = 0; k < s.exception_count; ++k)
        plain = _mm_andnot_si128(_mm_cmpeq_epi8(v, s.exceptions[k]), plain);
    return {static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, s.line_end))),
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, s.quote))),
        static_cast<uint32_t>(_mm_movemask_epi8(stop)),
        static_cast<uint32_t>(_mm_movemask_epi8(plain)) ^ 0xffffu};
}

// The masks of the 32 bytes at p, all of which must be readable.
HDRSCAN_ALWAYS_INLINE kernel_window kernel_window_at(const unsigned char* p, const kernel_window_setup& s)
{
    kernel_window low = kernel_half_window(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), s);
    kernel_window high = kernel_half_window(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), s);
    return {low.line_end | high.line_end << 16, low.quote | high.quote << 16, low.stop | high.stop << 16,
        low.odd | high.odd << 16};
}
#elif defined(HDRSCAN_NEON)
// What kernel_window_at compares with, made once for many lines so that
// it stays in registers.
struct kernel_window_setup {
    uint8x16_t bits, plain_low, plain_span, low_nibble, rows_low, rows_high;
    bool by_range;  // the plain bytes are one range: two comparisons tell them
};

inline kernel_window_setup kernel_setup_window(const scan_byte_classes* classes)
{
    static const unsigned char bit_of_lane[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    kernel_window_setup s;
    s.bits = vld1q_u8(bit_of_lane);
    s.plain_low = vdupq_n_u8(classes->plain_low);
    s.plain_span = vdupq_n_u8(classes->plain_span);
    s.low_nibble = vdupq_n_u8(15);
    s.rows_low = vld1q_u8(classes->rows[0]);
    s.rows_high = vld1q_u8(classes->rows[1]);
    s.by_range = classes->exception_count == 0;
    return s;
}

// The masks of the 32 bytes at p, all of which must be readable. Each lane
// keeps its own bit of a byte of a mask; three rounds of pairwise additions
// gather the four masks' 32 bytes each into the four words of one vector,
// the first byte's bit lowest.
HDRSCAN_ALWAYS_INLINE kernel_window kernel_window_at(const unsigned char* p, const kernel_window_setup& s)
{
    uint8x16_t v[2] = {vld1q_u8(p), vld1q_u8(p + 16)};
    uint8x16_t line_end[2], quote[2], stop[2], odd[2];
    for (int h = 0; h < 2; ++h) {
        line_end[h] = vandq_u8(vceqq_u8(v[h], vdupq_n_u8(10)), s.bits);
        quote[h] = vandq_u8(vceqq_u8(v[h], vdupq_n_u8('"')), s.bits);
        uint8x16_t any_stop = vorrq_u8(
            vorrq_u8(vceqq_u8(v[h], vdupq_n_u8(13)), vceqzq_u8(v[h])), vceqq_u8(v[h], vdupq_n_u8(26)));
        stop[h] = vandq_u8(any_stop, s.bits);
        uint8x16_t plain;
        if (s.by_range) {
            plain = vcleq_u8(vsubq_u8(v[h], s.plain_low), s.plain_span);
        } else {
            // The row of the byte's low four bits, from the table of its
            // half, holds the bit of its high ones (bits repeats them).
            uint8x16_t low = vandq_u8(v[h], s.low_nibble);
            uint8x16_t row = vbslq_u8(
                vcgeq_u8(v[h], vdupq_n_u8(0x80)), vqtbl1q_u8(s.rows_high, low), vqtbl1q_u8(s.rows_low, low));
            plain = vtstq_u8(row, vqtbl1q_u8(s.bits, vshrq_n_u8(v[h], 4)));
        }
        odd[h] = vbicq_u8(s.bits, plain);
    }
    uint8x16_t a = vpaddq_u8(line_end[0], line_end[1]);
    uint8x16_t b = vpaddq_u8(quote[0], quote[1]);
    uint8x16_t c = vpaddq_u8(stop[0], stop[1]);
    uint8x16_t d = vpaddq_u8(odd[0], odd[1]);
    uint32x4_t all = vreinterpretq_u32_u8(vpaddq_u8(vpaddq_u8(a, b), vpaddq_u8(c, d)));
    return {vgetq_lane_u32(all, 0), vgetq_lane_u32(all, 1), vgetq_lane_u32(all, 2), vgetq_lane_u32(all, 3)};
}
#else
// What kernel_window_at reads: the class of each byte value.
struct kernel_window_setup {
    const unsigned char* of;
};

inline kernel_window_setup kernel_setup_window(const scan_byte_classes* classes)
{
    return {classes->of};
}

// The masks of the 32 bytes at p, all of which must be readable. A byte at
// a time by its class, up to the first LF: a line's bytes after it are
// never needed, and most include lines end within their first 32 bytes.
HDRSCAN_ALWAYS_INLINE kernel_window kernel_window_at(const unsigned char* p, const kernel_window_setup& s)
{
    kernel_window w = {0, 0, 0, 0};
    for (unsigned i = 0; i < 32; ++i) {
        unsigned c = s.of[p[i]];
        if (c == 0)
            continue;
        uint32_t bit = uint32_t {1} << i;
        if (c & kernel_class_line_end) {
            w.line_end = bit;
            break;
        }
        if (c & kernel_class_quote)
            w.quote |= bit;
        if (c & kernel_class_stop)
            w.stop |= bit;
        if (c & kernel_class_odd)
            w.odd |= bit;
    }
    return w;
}
#endif

// Tells whether the bytes between indices first and second (at most 31)
// of the 32 bytes at p, whose window is w, hold one that is not plain in a
// name: by w's odd mask, or on SSE2 where the range cannot tell the table
// (the list's has more holes than it takes), by the classes a byte at a
// time, which costs less than sending every name through list_write_name.
HDRSCAN_ALWAYS_INLINE bool kernel_name_has_odd(const kernel_window& w, const unsigned char* p, uint32_t first,
    uint32_t second, const kernel_window_setup& s)
{
#if defined(HDRSCAN_SSE2)
    if (!s.odd_in_window) {
        for (uint32_t i = first + 1; i < second; ++i) {
            if (s.of[p[i]] & kernel_class_odd)
                return true;
        }
        return false;
    }
#else
    (void)p;
    (void)s;
#endif
    return w.odd & ((uint32_t {1} << second) - (uint32_t {2} << first));
}

// The build's form of the include line test's looks at 32 bytes, as
// decide_lines_with (scan/lines.h) takes them: its setup, made once for a
// read buffer, and the events of 32 bytes.
struct kernel_base_form {
    typedef kernel_window_setup setup;
    static setup make(const scan_byte_classes* classes) { return kernel_setup_window(classes); }
    static HDRSCAN_ALWAYS_INLINE size_t next_hash_or_end(
        const unsigned char* b, size_t from, const setup&, const scan_machine* machine)
    {
        return machine->next_hash_or_end(b, from);
    }
    static HDRSCAN_ALWAYS_INLINE kernel_window window_at(const unsigned char* p, const setup& s)
    {
        return kernel_window_at(p, s);
    }
    // Tells whether the bytes between first and second of the window w of
    // the 32 bytes at p hold one that is not plain in a name.
    static HDRSCAN_ALWAYS_INLINE bool name_has_odd(
        const kernel_window& w, const unsigned char* p, uint32_t first, uint32_t second, const setup& s)
    {
        return kernel_name_has_odd(w, p, first, second, s);
    }
    // Puts a name below text_read_slack bytes long at at, as
    // list_put_plain_name does; returns the place after its blank.
    static HDRSCAN_ALWAYS_INLINE unsigned char* put_name(unsigned char* at, const char* name, size_t length)
    {
#if defined(__GNUC__) || defined(__clang__)
        // Told so, the compiler drops the copy for long names.
        if (length >= text_read_slack)
            __builtin_unreachable();
#endif
        return list_put_plain_name(at, name, length);
    }
};

// Fills classes from plain, a table of 256 entries of which nonzero ones
// tell the bytes that go into a name as they stand (list_plain_byte).
void scan_make_classes(const unsigned char plain[256], scan_byte_classes* classes);

// The odd bytes of the 32 bytes at p, bit i for byte i, as the include line
// test that machine chose sees them (kernel_window's odd); for the tests.
uint32_t kernel_odd_bytes(const scan_machine* machine, const unsigned char* p);

#endif
