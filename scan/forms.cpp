// The forms' searches out of line, as the exact path takes them, the plain
// form's search a word at a time, and which forms this processor runs.
#include "scan/forms.h"

namespace {

// The word at p, which must be aligned to a word.
HDRSCAN_ALWAYS_INLINE scan_word load_word(const unsigned char* p)
{
    scan_word w;
    __builtin_memcpy(&w, __builtin_assume_aligned(p, sizeof w), sizeof w);
    return w;
}

// c in every byte of a word, made by loading a byte array, so that it
// means the same in either byte order.
scan_word repeated(unsigned char c)
{
    alignas(scan_word) unsigned char bytes[sizeof(scan_word)];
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
HDRSCAN_ALWAYS_INLINE scan_word hash_or_end_flags(
    scan_word x, scan_word hashes, scan_word ctrl_zs, scan_word ones)
{
    return ((x ^ hashes) - ones) | ((x ^ ctrl_zs) - ones);
}

// Tells whether one of the four words at p holds '#' or Ctrl-Z, exactly.
HDRSCAN_NOINLINE bool words_hold_hash_or_end(
    const unsigned char* p, scan_word hashes, scan_word ctrl_zs, scan_word ones, scan_word tops)
{
    for (int i = 0; i < 4; ++i, p += sizeof(scan_word)) {
        scan_word x = load_word(p);
        if (hash_or_end_flags(x, hashes, ctrl_zs, ones) & ~x & tops)
            return true;
    }
    return false;
}

}  // namespace

const unsigned char* scan_next_hash_plain(const unsigned char* from)
{
    const scan_word hashes = repeated('#');
    const scan_word ctrl_zs = repeated(26);
    const scan_word ones = repeated(1);
    const scan_word tops = repeated(0x80);
    const unsigned char* p = from;
    // Byte by byte up to a word boundary, so that machines which load only
    // aligned words load them whole.
    for (; reinterpret_cast<uintptr_t>(p) % sizeof(scan_word) != 0; ++p) {
        if (*p == '#' || *p == 26)
            return p;
    }
    // Four words a step, which saves branches; the stop ends the loop. The
    // bytes from 0x80 up, which are neither, may flag falsely: where the
    // flags say yes, the words are tested again with ~x masking them out.
    // Which byte it was is left to a test of each byte in memory order.
    const size_t w = sizeof(scan_word);
    for (;; p += 4 * w) {
        scan_word any = hash_or_end_flags(load_word(p), hashes, ctrl_zs, ones) |
            hash_or_end_flags(load_word(p + w), hashes, ctrl_zs, ones) |
            hash_or_end_flags(load_word(p + 2 * w), hashes, ctrl_zs, ones) |
            hash_or_end_flags(load_word(p + 3 * w), hashes, ctrl_zs, ones);
        if ((any & tops) && words_hold_hash_or_end(p, hashes, ctrl_zs, ones, tops))
            break;
    }
    while (*p != '#' && *p != 26)
        ++p;
    return p;
}

#if defined(HDRSCAN_FORM_SSE2)
const unsigned char* scan_next_hash_sse2(const unsigned char* from)
{
    return scan_find_hash_sse2(from);
}
#endif

#if defined(HDRSCAN_FORM_AVX2)
__attribute__((target("avx2"))) const unsigned char* scan_next_hash_avx2(const unsigned char* from)
{
    return scan_find_hash_avx2(from,
        _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(scan_hash_or_end_table))));
}

#endif

#if defined(HDRSCAN_FORM_NEON)
// The same step as SSE2's: a byte is '#' or Ctrl-Z exactly when the
// smaller of its two XORs with them is zero.
const unsigned char* scan_next_hash_neon(const unsigned char* p)
{
    const uint8x16_t v_key = vdupq_n_u8('#');
    const uint8x16_t v_z = vdupq_n_u8(26);
    uint8x16_t v = vld1q_u8(p);
    uint64_t mask = scan_nibbles(vorrq_u8(vceqq_u8(v, v_key), vceqq_u8(v, v_z)));
    if (mask)
        return p + __builtin_ctzll(mask) / 4;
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
        if (scan_nibbles(vceqzq_u8(m))) {
            const uint8x16_t parts[4] = {ma, mc, md, me};
            for (size_t k = 0;; ++k) {
                uint64_t bits = scan_nibbles(vceqzq_u8(parts[k]));
                if (bits)
                    return q + 16 * k + __builtin_ctzll(bits) / 4;
            }
        }
    }
}
#endif

unsigned scan_processor_forms()
{
    unsigned forms = scan_form_plain;
#if defined(HDRSCAN_FORM_SSE2)
    // The build's own processor has SSE2 (every x86-64 one does).
    forms |= scan_form_sse2;
#endif
#if defined(HDRSCAN_FORM_AVX2)
    // Every processor with AVX2 but a few has the bit instructions too;
    // those few take the SSE2 form.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2"))
        forms |= scan_form_avx2;
#endif
#if defined(HDRSCAN_FORM_NEON)
    forms |= scan_form_neon;
#endif
    return forms;
}
