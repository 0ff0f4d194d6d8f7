// The byte searches under the reader and the scanner, in one form for each
// kind of machine side by side: AVX2 (taken where the processor has it),
// SSE2, and plain code for the rest. Every choice between the forms is made
// here; the reader and the scanner only call the contracts below.
//
// HDRSCAN_SCALAR leaves every vector form out and HDRSCAN_NO_AVX2 the AVX2
// one, so the tests and the fuzzer hold each form to the same reference on
// one machine.
#ifndef HDRSCAN_KERNELS_H
#define HDRSCAN_KERNELS_H

#include <stddef.h>
#include <stdint.h>

#if defined(__SSE2__) && !defined(HDRSCAN_SCALAR)
#define HDRSCAN_SSE2 1
#include <emmintrin.h>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(HDRSCAN_NO_AVX2)
#define HDRSCAN_AVX2 1
#endif
#endif

// Where no vector form is taken, the plain form tests a machine word at a
// time: the 386's 32-bit registers on DOS, 64-bit words elsewhere.
#if !defined(HDRSCAN_SSE2)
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

// The first '#' or Ctrl-Z at or after from in b. b[len] must be a '#' (the
// stop that ends the search at the end of the text), and text_search_slack
// bytes from len on must be readable: the vector forms read whole steps of
// 128 (AVX2) or 64 bytes (SSE2), up to the end of the step that reaches the
// stop; the plain form reads steps of four aligned words (16 bytes on DOS,
// 32 elsewhere) in the same way. Returns its index; len when only the stop
// is found.
size_t kernel_next_mark(const unsigned char* b, size_t from);

// The first LF, CR or Ctrl-Z in [from, to) of b; to when there is none. The
// vector form reads whole 32-byte blocks, up to 31 bytes past to. Most
// include lines end within its first block, which made in place costs no
// call.
HDRSCAN_ALWAYS_INLINE size_t kernel_line_event(const unsigned char* b, size_t from, size_t to)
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
#else
    for (; i < n; ++i) {
        char c = from[i];
        to[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
#endif
}

#if defined(HDRSCAN_SSE2)
// Where a machine has them, the scanner decides a piece 32 bytes a step
// with these; elsewhere it takes its plain path.
#define HDRSCAN_BLOCKS 1

// 32 bytes of a piece, loaded once for several tests.
struct kernel_block {
    __m128i low, high;
};

// The 32 bytes at p, which must all be readable.
HDRSCAN_ALWAYS_INLINE kernel_block kernel_load_block(const char* p)
{
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))};
}

// A bit for each byte of block that equals c, bit i for byte i.
HDRSCAN_ALWAYS_INLINE uint32_t kernel_bytes_equal(kernel_block block, char c)
{
    const __m128i want = _mm_set1_epi8(c);
    uint32_t low = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block.low, want)));
    uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block.high, want)));
    return low | high << 16;
}
#endif

#endif
