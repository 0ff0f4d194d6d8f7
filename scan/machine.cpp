// The search for the next '#' or Ctrl-Z, the one pass over every byte of a
// source that the scanner makes, in each machine's form, and the choice of
// the forms for the run.
#include "scan/machine.h"

#include "list/list.h"
#include "scan/directive.h"
#include "scan/lines.h"
#include "scan/scan.h"

#include <string.h>

#if defined(HDRSCAN_AVX2)
#include <immintrin.h>
#endif

namespace {

#if defined(HDRSCAN_AVX2)
// With AVX2 one table lookup does the work of two comparisons. Indexed by a
// byte's low four bits, the table gives the one wanted byte with those bits ('#'
// at 3, Ctrl-Z at 10), else 0x80, which no byte below 0x80 equals; a byte
// from 0x80 up looks up 0, which it never equals. So a byte is '#' or
// Ctrl-Z exactly when it equals what it looks up.
alignas(16) const unsigned char hash_or_end_table[16] = {
    0x80, 0x80, 0x80, '#', 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 26, 0x80, 0x80, 0x80, 0x80, 0x80};

// A lane of 0xff for each of the 32 bytes at p that is '#' or Ctrl-Z.
__attribute__((target("avx2"))) inline __m256i hash_or_end_avx2(const unsigned char* p, __m256i table)
{
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_cmpeq_epi8(v, _mm256_shuffle_epi8(table, v));
}

// The index of the first '#' or Ctrl-Z among the 128 bytes whose lanes are a, c, d
// and e, or 128 when there is none.
__attribute__((target("avx2"))) inline size_t first_hash_or_end_avx2(
    __m256i a, __m256i c, __m256i d, __m256i e)
{
    __m256i any = _mm256_or_si256(_mm256_or_si256(a, c), _mm256_or_si256(d, e));
    if (!_mm256_movemask_epi8(any))
        return 128;
    uint64_t low = static_cast<uint32_t>(_mm256_movemask_epi8(a)) |
        static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(c))) << 32;
    if (low)
        return static_cast<size_t>(__builtin_ctzll(low));
    uint64_t high = static_cast<uint32_t>(_mm256_movemask_epi8(d)) |
        static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(e))) << 32;
    return 64 + static_cast<size_t>(__builtin_ctzll(high));
}

// The same lookup for the bytes that stop the include line test: a zero
// byte at 0, Ctrl-Z at 10 and CR at 13.
alignas(16) const unsigned char stop_table[16] = {
    0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 26, 0x80, 0x80, 13, 0x80, 0x80};

// The table of hash_or_end_avx2 in both lanes.
__attribute__((target("avx2"))) inline __m256i hash_or_end_table_avx2()
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(hash_or_end_table)));
}

// next_hash_or_end_avx2 with its table made by the caller, which may keep it in a
// register across many searches.
__attribute__((target("avx2"))) inline size_t find_hash_or_end_avx2(
    const unsigned char* b, size_t from, __m256i table)
{
    const unsigned char* p = b + from;
    // The next '#' or Ctrl-Z is most often close by: one unaligned step first.
    size_t at = first_hash_or_end_avx2(hash_or_end_avx2(p, table), hash_or_end_avx2(p + 32, table),
        hash_or_end_avx2(p + 64, table), hash_or_end_avx2(p + 96, table));
    if (at < 128)
        return from + at;
    // Then aligned steps, so no load is split across cache lines.
    const unsigned char* q = reinterpret_cast<const unsigned char*>(
        (reinterpret_cast<uintptr_t>(p) + 128) & ~static_cast<uintptr_t>(31));
    for (;; q += 128) {
        at = first_hash_or_end_avx2(hash_or_end_avx2(q, table), hash_or_end_avx2(q + 32, table),
            hash_or_end_avx2(q + 64, table), hash_or_end_avx2(q + 96, table));
        if (at < 128)
            return static_cast<size_t>(q - b) + at;
    }
}

__attribute__((target("avx2"))) size_t next_hash_or_end_avx2(const unsigned char* b, size_t from)
{
    return find_hash_or_end_avx2(b, from, hash_or_end_table_avx2());
}
#endif

#if defined(HDRSCAN_SSE2)
// A byte is '#' or Ctrl-Z exactly when one of its two XORs with them is
// zero, so the smaller of the two is zero; the smallest over a whole step
// then tells with one comparison whether the step holds either.
size_t next_hash_or_end_sse2(const unsigned char* b, size_t from)
{
    const __m128i v_key = _mm_set1_epi8('#');
    const __m128i v_z = _mm_set1_epi8(26);
    const unsigned char* p = b + from;
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, v_key), _mm_cmpeq_epi8(v, v_z))));
    if (mask)
        return from + static_cast<size_t>(__builtin_ctz(mask));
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
            return static_cast<size_t>(q - b) + static_cast<size_t>(__builtin_ctzll(bits));
        }
    }
}
#endif

#if defined(HDRSCAN_PLAIN)
// The word at p, which must be aligned to a word. __builtin_memcpy stays a
// load where the build is freestanding (DOS) and memcpy a call.
HDRSCAN_ALWAYS_INLINE kernel_word load_word(const unsigned char* p)
{
    kernel_word w;
#if defined(__GNUC__) || defined(__clang__)
    __builtin_memcpy(&w, __builtin_assume_aligned(p, sizeof w), sizeof w);
#else
    memcpy(&w, p, sizeof w);
#endif
    return w;
}

// c in every byte of a word, made by loading a byte array, so that it
// means the same in either byte order.
kernel_word repeated(unsigned char c)
{
    alignas(kernel_word) unsigned char bytes[sizeof(kernel_word)];
    for (unsigned char& byte : bytes)
        byte = c;
    return load_word(bytes);
}

// Flags the bytes of x that are '#' or Ctrl-Z in their top bits, with some
// false flags: on bytes from 0x80 up, and above a true one. A byte is one
// of the two when its XOR with it is zero, and the top bit of v - ones
// flags the zero bytes of v: a zero byte borrows, and a borrow starts only
// there, so without a zero no byte of v below 0x80 gets its top bit. Both
// bytes are below 0x80, so over the bytes of x below 0x80 the flags are
// exact as a yes or no for the word, in either byte order.
HDRSCAN_ALWAYS_INLINE kernel_word hash_or_end_flags(
    kernel_word x, kernel_word hashes, kernel_word ctrl_zs, kernel_word ones)
{
    return ((x ^ hashes) - ones) | ((x ^ ctrl_zs) - ones);
}

// Tells whether one of the four words at p holds '#' or Ctrl-Z, exactly.
HDRSCAN_NOINLINE bool words_hold_hash_or_end(
    const unsigned char* p, kernel_word hashes, kernel_word ctrl_zs, kernel_word ones, kernel_word tops)
{
    for (int i = 0; i < 4; ++i, p += sizeof(kernel_word)) {
        kernel_word x = load_word(p);
        if (hash_or_end_flags(x, hashes, ctrl_zs, ones) & ~x & tops)
            return true;
    }
    return false;
}

size_t next_hash_or_end_words(const unsigned char* b, size_t from)
{
    const kernel_word hashes = repeated('#');
    const kernel_word ctrl_zs = repeated(26);
    const kernel_word ones = repeated(1);
    const kernel_word tops = repeated(0x80);
    const unsigned char* p = b + from;
    // Byte by byte up to a word boundary, so that machines which load only
    // aligned words load them whole.
    for (; reinterpret_cast<uintptr_t>(p) % sizeof(kernel_word) != 0; ++p) {
        if (*p == '#' || *p == 26)
            return static_cast<size_t>(p - b);
    }
    // Four words a step, which saves branches; the stop ends the loop. The
    // bytes from 0x80 up, which are neither, may flag falsely: where the
    // flags say yes, the words are tested again with ~x masking them out.
    // Which byte it was is left to a test of each byte in memory order.
    const size_t w = sizeof(kernel_word);
    for (;; p += 4 * w) {
        kernel_word any = hash_or_end_flags(load_word(p), hashes, ctrl_zs, ones) |
            hash_or_end_flags(load_word(p + w), hashes, ctrl_zs, ones) |
            hash_or_end_flags(load_word(p + 2 * w), hashes, ctrl_zs, ones) |
            hash_or_end_flags(load_word(p + 3 * w), hashes, ctrl_zs, ones);
        if ((any & tops) && words_hold_hash_or_end(p, hashes, ctrl_zs, ones, tops))
            break;
    }
    while (*p != '#' && *p != 26)
        ++p;
    return static_cast<size_t>(p - b);
}
#endif

#if defined(HDRSCAN_NEON)
// The same step as SSE2's: a byte is '#' or Ctrl-Z exactly when the
// smaller of its two XORs with them is zero.
size_t next_hash_or_end_neon(const unsigned char* b, size_t from)
{
    const uint8x16_t v_key = vdupq_n_u8('#');
    const uint8x16_t v_z = vdupq_n_u8(26);
    const unsigned char* p = b + from;
    uint8x16_t v = vld1q_u8(p);
    uint64_t mask = kernel_nibbles(vorrq_u8(vceqq_u8(v, v_key), vceqq_u8(v, v_z)));
    if (mask)
        return from + static_cast<size_t>(__builtin_ctzll(mask)) / 4;
    // Then aligned steps, so no load is split across cache lines.
    const unsigned char* q = reinterpret_cast<const unsigned char*>(
        (reinterpret_cast<uintptr_t>(p) + 16) & ~static_cast<uintptr_t>(15));
    for (;; q += 64) {
        uint8x16_t a = vld1q_u8(q);
        uint8x16_t c = vld1q_u8(q + 16);
        uint8x16_t d = vld1q_u8(q + 32);
        uint8x16_t e = vld1q_u8(q + 48);
        uint8x16_t ma = vminq_u8(veorq_u8(a, v_key), veorq_u8(a, v_z));
        uint8x16_t mc = vminq_u8(veorq_u8(c, v_key), veorq_u8(c, v_z));
        uint8x16_t md = vminq_u8(veorq_u8(d, v_key), veorq_u8(d, v_z));
        uint8x16_t me = vminq_u8(veorq_u8(e, v_key), veorq_u8(e, v_z));
        uint8x16_t m = vminq_u8(vminq_u8(ma, mc), vminq_u8(md, me));
        if (kernel_nibbles(vceqzq_u8(m))) {
            size_t at = static_cast<size_t>(q - b);
            const uint8x16_t parts[4] = {ma, mc, md, me};
            for (size_t k = 0;; ++k) {
                uint64_t bits = kernel_nibbles(vceqzq_u8(parts[k]));
                if (bits)
                    return at + 16 * k + static_cast<size_t>(__builtin_ctzll(bits)) / 4;
            }
        }
    }
}
#endif

#if defined(HDRSCAN_AVX2)
// The include line test's looks at 32 bytes with AVX2: one load, and no
// copies of registers that SSE2's two-operand forms need.
struct avx2_form {
    struct setup {
        __m256i hash_or_end, line_end, quote, stops, low_nibble, odd_low, odd_high, odd_top;
    };

    __attribute__((target("avx2"))) static setup make(const scan_byte_classes* classes)
    {
        setup s;
        s.hash_or_end = hash_or_end_table_avx2();
        s.line_end = _mm256_set1_epi8(10);
        s.quote = _mm256_set1_epi8('"');
        s.stops = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(stop_table)));
        s.low_nibble = _mm256_set1_epi8(15);
        s.odd_top = _mm256_set1_epi8(0x7f);
        s.odd_low =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(classes->odd_low)));
        s.odd_high =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(classes->odd_high)));
        // Hidden from the compiler, the constants are kept or reloaded
        // with one instruction, never made again at each line.
        __asm__("" : "+x"(s.line_end), "+x"(s.quote), "+x"(s.low_nibble), "+x"(s.odd_top));
        return s;
    }

    __attribute__((target("avx2"))) static inline size_t next_hash_or_end(
        const unsigned char* b, size_t from, const setup& s, const scan_machine*)
    {
        return find_hash_or_end_avx2(b, from, s.hash_or_end);
    }

    __attribute__((target("avx2"))) static inline kernel_window window_at(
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

    // kernel_base_form's name_has_odd in one shift and one mask.
    __attribute__((target("avx2,bmi,bmi2"))) static inline bool name_has_odd(
        const kernel_window& w, const unsigned char*, uint32_t first, uint32_t second, const setup&)
    {
        return _bzhi_u32(w.odd >> (first + 1), second - first - 1);
    }

    // kernel_base_form's put_name with one load and one store.
    __attribute__((target("avx2"))) static inline unsigned char* put_name(
        unsigned char* at, const char* name, size_t length)
    {
        static_assert(text_read_slack == 32, "one load takes the bytes a name may read");
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(at), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(name)));
        at[length] = ' ';
        return at + length + 1;
    }
};

__attribute__((target("avx2"))) uint32_t odd_bytes_avx2(
    const unsigned char* p, const scan_byte_classes* classes)
{
    return avx2_form::window_at(p, avx2_form::make(classes)).odd;
}

// Flattened: the test's loop and its looks are one body compiled for AVX2,
// since a function for other processors cannot take AVX2 code inline.
__attribute__((target("avx2,bmi,bmi2"), flatten)) size_t decide_lines_avx2(
    text_reader* s, list_output* out, const scan_machine* machine)
{
    return decide_lines_with<avx2_form>(s, out, machine);
}
#endif

size_t decide_lines_base(text_reader* s, list_output* out, const scan_machine* machine)
{
    return decide_lines_with<kernel_base_form>(s, out, machine);
}

}  // namespace

void scan_choose_machine(scan_machine* machine)
{
#if defined(HDRSCAN_AVX2)
    // Every processor with AVX2 but a few has the bit instructions too;
    // those few take the SSE2 form.
    bool avx2 =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    machine->next_hash_or_end = avx2 ? next_hash_or_end_avx2 : next_hash_or_end_sse2;
    machine->decide_lines = avx2 ? decide_lines_avx2 : decide_lines_base;
#elif defined(HDRSCAN_SSE2)
    machine->next_hash_or_end = next_hash_or_end_sse2;
    machine->decide_lines = decide_lines_base;
#elif defined(HDRSCAN_NEON)
    machine->next_hash_or_end = next_hash_or_end_neon;
    machine->decide_lines = decide_lines_base;
#else
    machine->next_hash_or_end = next_hash_or_end_words;
    machine->decide_lines = decide_lines_base;
#endif
    scan_make_classes(list_plain_byte, &machine->classes);
}

void scan_make_classes(const unsigned char plain[256], scan_byte_classes* c)
{
    memset(c->rows, 0, sizeof c->rows);
    for (int v = 0; v < 256; ++v) {
        unsigned bits = plain[v] ? 0 : kernel_class_odd;
        if (directive_may_follow(static_cast<unsigned char>(v)))
            bits |= kernel_class_after_hash;
        c->of[v] = static_cast<unsigned char>(bits);
    }
    c->of[10] |= kernel_class_line_end;
    c->of[static_cast<unsigned char>('"')] |= kernel_class_quote;
    const unsigned char stops[3] = {0, 13, 26};
    for (unsigned char stop : stops)
        c->of[stop] |= kernel_class_stop;
    // SSE2 tests a range and a few bytes inside it that are not plain. A
    // table it cannot express so calls every byte odd, which sends every
    // name through list_write_name: slower, never wrong. NEON reads any
    // table by rows, AVX2 by the halves of a byte (below), the plain code
    // by of.
    int low = 0;
    while (low < 256 && !plain[low])
        ++low;
    int high = 255;
    while (high > low && !plain[high])
        --high;
    c->exception_count = 0;
    bool expressible = low < 256;
    for (int v = low + 1; expressible && v < high; ++v) {
        if (plain[v])
            continue;
        if (c->exception_count == sizeof c->exceptions)
            expressible = false;
        else
            c->exceptions[c->exception_count++] = static_cast<unsigned char>(v);
    }
    c->range_exact = expressible;
    if (!expressible) {
        // The range of byte 1 alone, and it an exception: nothing plain.
        low = 1;
        high = 1;
        c->exceptions[0] = 1;
        c->exception_count = 1;
    }
    for (int v = 0; v < 256; ++v) {
        if (plain[v])
            c->rows[v >> 7][v & 15] |= static_cast<unsigned char>(1u << ((v >> 4) & 7));
    }
    // A bit for each pattern of odd low halves that a row of 16 byte
    // values shows; a row without odd bytes needs none. Rows with the same
    // pattern share it: every table list/ may give has few patterns (all
    // control rows and all rows from 0x80 up are one). A table with more
    // than eight calls every byte odd, as above.
    // Only the AVX2 form reads them; elsewhere they stay zero.
    memset(c->odd_low, 0, sizeof c->odd_low);
    memset(c->odd_high, 0, sizeof c->odd_high);
#if defined(HDRSCAN_AVX2)
    uint16_t patterns[8];
    unsigned pattern_count = 0;
    for (int h = 0; h < 16; ++h) {
        uint16_t pattern = 0;
        for (int lo = 0; lo < 16; ++lo) {
            if (!plain[h * 16 + lo])
                pattern = static_cast<uint16_t>(pattern | 1u << lo);
        }
        if (pattern == 0)
            continue;
        unsigned k = 0;
        while (k < pattern_count && patterns[k] != pattern)
            ++k;
        if (k == 8) {
            memset(c->odd_low, 1, sizeof c->odd_low);
            memset(c->odd_high, 1, sizeof c->odd_high);
            break;
        }
        if (k == pattern_count)
            patterns[pattern_count++] = pattern;
        c->odd_high[h] = static_cast<unsigned char>(1u << k);
        for (int lo = 0; lo < 16; ++lo) {
            if (pattern & 1u << lo)
                c->odd_low[lo] = static_cast<unsigned char>(c->odd_low[lo] | 1u << k);
        }
    }
#endif
    c->plain_low = static_cast<unsigned char>(low);
    c->plain_span = static_cast<unsigned char>(high - low);
}

uint32_t kernel_odd_bytes(const scan_machine* machine, const unsigned char* p)
{
#if defined(HDRSCAN_AVX2)
    if (machine->decide_lines == decide_lines_avx2)
        return odd_bytes_avx2(p, &machine->classes);
#endif
    return kernel_window_at(p, kernel_setup_window(&machine->classes)).odd;
}
