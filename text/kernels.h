// The byte searches under the reader and the scanner, in one form for each
// kind of machine side by side: AVX2 (taken where the processor has it),
// SSE2, NEON on 64-bit ARM, and plain code for the rest. Every choice
// between the forms is made here; the reader and the scanner only call the
// contracts below.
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

// The first '#' or Ctrl-Z at or after from in b. b[len] must be a '#' (the
// stop that ends the search at the end of the text), and text_search_slack
// bytes from len on must be readable: the vector forms read whole steps of
// 128 (AVX2) or 64 bytes (SSE2, NEON), up to the end of the step that
// reaches the stop; the plain form reads steps of four aligned words (16
// bytes on DOS, 32 elsewhere) in the same way. Returns its index; len when
// only the stop is found.
size_t kernel_next_mark(const unsigned char* b, size_t from);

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
HDRSCAN_ALWAYS_INLINE uint8x16_t kernel_line_events_neon(const unsigned char* p)
{
    uint8x16_t v = vld1q_u8(p);
    return vorrq_u8(vceqq_u8(vorrq_u8(v, vdupq_n_u8(0x10)), vdupq_n_u8(26)), vceqq_u8(v, vdupq_n_u8(13)));
}
#endif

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
#elif defined(HDRSCAN_NEON)
    for (size_t i = from; i < to; i += 32) {
        uint64_t low = kernel_nibbles(kernel_line_events_neon(b + i));
        uint64_t high = kernel_nibbles(kernel_line_events_neon(b + i + 16));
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
#elif defined(HDRSCAN_NEON)
#define HDRSCAN_BLOCKS 1

// 32 bytes of a piece, loaded once for several tests.
struct kernel_block {
    uint8x16_t low, high;
};

// The 32 bytes at p, which must all be readable.
HDRSCAN_ALWAYS_INLINE kernel_block kernel_load_block(const char* p)
{
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    return {vld1q_u8(u), vld1q_u8(u + 16)};
}

// A bit for each byte of block that equals c, bit i for byte i. Each lane
// keeps its own bit of a byte, and three pairwise additions gather the 32
// bytes' bits into the lanes of one word, the first byte's lowest.
HDRSCAN_ALWAYS_INLINE uint32_t kernel_bytes_equal(kernel_block block, char c)
{
    static const unsigned char bit_of_lane[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t bits = vld1q_u8(bit_of_lane);
    const uint8x16_t want = vdupq_n_u8(static_cast<unsigned char>(c));
    uint8x16_t low = vandq_u8(vceqq_u8(block.low, want), bits);
    uint8x16_t high = vandq_u8(vceqq_u8(block.high, want), bits);
    uint8x16_t sum = vpaddq_u8(low, high);
    sum = vpaddq_u8(sum, sum);
    sum = vpaddq_u8(sum, sum);
    return vgetq_lane_u32(vreinterpretq_u32_u8(sum), 0);
}
#endif

#endif
