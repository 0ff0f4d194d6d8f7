// The reading side of the DOS text streams: CR dropped, Ctrl-Z ending the
// text, lines in pieces; and the holding reader, which passes over the
// pieces that cannot hold a word without copying them.
#include <string.h>

#include "text/text.h"

// The vector path can be switched off (HDRSCAN_SCALAR), so the tests hold
// the plain code that other machines run to the same results.
#if defined(__SSE2__) && !defined(HDRSCAN_SCALAR)
#define HDRSCAN_SSE2 1
#include <emmintrin.h>
// AVX2 is not on every x86-64, so its search is compiled on its own and
// taken only where the processor has it. HDRSCAN_NO_AVX2 leaves it out, so
// the tests hold the SSE2 search to the same results on any machine.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(HDRSCAN_NO_AVX2)
#define HDRSCAN_AVX2 1
#include <immintrin.h>
#endif
#endif

namespace {

const unsigned char lf = 10;
const unsigned char cr = 13;
const unsigned char ctrl_z = 26;

// The last byte c in the n bytes at b, or null.
const unsigned char* last_byte(const unsigned char* b, unsigned char c, size_t n)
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

// Ends the buffered text at the Ctrl-Z at z: nothing from there on is ever
// delivered, and nothing more is read.
void cut_at(text_reader* s, size_t z)
{
    s->len = z;
    s->clean = z;
    s->at_end = 1;
}

// Makes sure that no Ctrl-Z stands among the buffered bytes, cutting the
// text at the first one. The holding reader's search finds Ctrl-Z on its
// way; only the exact reader, which takes bytes beyond that search, needs
// this pass.
void make_clean(text_reader* s)
{
    if (s->clean >= s->len)
        return;
    const void* z = memchr(s->buffer + s->clean, ctrl_z, s->len - s->clean);
    if (z)
        cut_at(s, static_cast<size_t>(static_cast<const unsigned char*>(z) - s->buffer));
    s->clean = s->len;
}

// Moves the unread bytes from keep_from on to the front of the buffer and
// reads more behind them. Indices into the buffer shift down by keep_from.
// The bytes read are not yet searched for Ctrl-Z (s->clean stays below
// them). Returns 1 when bytes were added, 0 at the end of the text, -1 on
// a read error (its code in s->error).
int fill(text_reader* s, size_t keep_from)
{
    size_t keep = s->len - keep_from;
    if (keep_from > 0 && keep > 0)
        memmove(s->buffer, s->buffer + keep_from, keep);
    s->len = keep;
    s->pos = s->pos >= keep_from ? s->pos - keep_from : 0;
    s->clean = s->clean >= keep_from ? s->clean - keep_from : 0;
    if (s->at_end)
        return 0;
    // The slack at the end is only ever read past the text, never filled.
    size_t room = sizeof s->buffer - text_search_slack - keep;
    size_t want = s->chunk < room ? s->chunk : room;
    size_t got = 0;
    int error = plat_read(s->handle, s->buffer + keep, want, &got);
    if (error) {
        s->error = error;
        return -1;
    }
    if (got == 0) {
        s->at_end = 1;
        return 0;
    }
    // A regular file read to the size it had at open needs no further read
    // to learn that it is over.
    s->consumed += got;
    if (s->info.size && s->consumed >= s->info.size)
        s->at_end = 1;
    s->len += got;
    return 1;
}

// The search for the next key or Ctrl-Z, the one pass over every byte of
// the text that the holding reader makes. b[len] must be the key (a stop),
// and text_search_slack bytes from len on must be readable: the vector
// forms read whole steps of 128 (AVX2) or 64 bytes, up to the end of the
// step that reaches the stop. Each returns the index of the first key or
// Ctrl-Z at or after from; len when there is none before the stop.

#if defined(HDRSCAN_AVX2)
// With AVX2 one table lookup does the work of two comparisons. Indexed by a
// byte's low four bits, the table gives the one mark with those bits (the
// key or Ctrl-Z), else 0x80, which no byte below 0x80 equals; a byte from
// 0x80 up looks up 0, which it never equals. So a byte is a mark exactly
// when it equals what it looks up. This holds for a key below 0x80 whose
// low bits differ from Ctrl-Z's; any other key takes the SSE2 search.
int avx2_takes(unsigned char key)
{
    return key < 0x80 && (key & 15) != (ctrl_z & 15) && __builtin_cpu_supports("avx2");
}

// A lane of 0xff for each of the 32 bytes at p that is a mark.
__attribute__((target("avx2"))) inline __m256i marks_avx2(const unsigned char* p, __m256i table)
{
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_cmpeq_epi8(v, _mm256_shuffle_epi8(table, v));
}

// The index of the first mark among the 128 bytes whose lanes are a, c, d
// and e, or 128 when there is none.
__attribute__((target("avx2"))) inline size_t first_mark_avx2(__m256i a, __m256i c, __m256i d, __m256i e)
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

// lookup is the word's table (text_word.lookup).
__attribute__((target("avx2"))) size_t next_mark_avx2(
    const unsigned char* b, size_t from, const unsigned char* lookup)
{
    const __m256i table =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lookup)));
    const unsigned char* p = b + from;
    // The next mark is most often close by: one unaligned step first.
    size_t at = first_mark_avx2(marks_avx2(p, table), marks_avx2(p + 32, table), marks_avx2(p + 64, table),
        marks_avx2(p + 96, table));
    if (at < 128)
        return from + at;
    // Then aligned steps, so no load is split across cache lines.
    const unsigned char* q = reinterpret_cast<const unsigned char*>(
        (reinterpret_cast<uintptr_t>(p) + 128) & ~static_cast<uintptr_t>(31));
    for (;; q += 128) {
        at = first_mark_avx2(marks_avx2(q, table), marks_avx2(q + 32, table), marks_avx2(q + 64, table),
            marks_avx2(q + 96, table));
        if (at < 128)
            return static_cast<size_t>(q - b) + at;
    }
}
#endif

#if defined(HDRSCAN_SSE2)
// A byte is the key or Ctrl-Z exactly when one of its two XORs with them is
// zero, so the smaller of the two is zero; the smallest over a whole step
// then tells with one comparison whether the step holds either.
size_t next_mark_sse2(const unsigned char* b, size_t from, unsigned char key)
{
    const __m128i v_key = _mm_set1_epi8(static_cast<char>(key));
    const __m128i v_z = _mm_set1_epi8(static_cast<char>(ctrl_z));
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

size_t next_mark(const unsigned char* b, size_t from, const text_word* word)
{
    const unsigned char key = word->key;
#if defined(HDRSCAN_AVX2)
    if (avx2_takes(key))
        return next_mark_avx2(b, from, word->lookup);
#endif
#if defined(HDRSCAN_SSE2)
    return next_mark_sse2(b, from, key);
#else
    // The stop at len ends the loop without a bound of its own.
    size_t i = from;
    while (b[i] != key && b[i] != ctrl_z)
        ++i;
    return i;
#endif
}

// Marks the text as over; nothing more is delivered from this stream.
size_t end_text(text_reader* s, char* piece)
{
    s->ended = 1;
    s->pos = s->len;
    piece[0] = 0;
    return 0;
}

#if defined(HDRSCAN_SSE2)
// A bit for each of the 32 bytes from b that is an LF, CR or Ctrl-Z.
inline uint32_t line_events(const unsigned char* b)
{
    const __m128i v_lf = _mm_set1_epi8(static_cast<char>(lf));
    const __m128i v_cr = _mm_set1_epi8(static_cast<char>(cr));
    const __m128i v_z = _mm_set1_epi8(static_cast<char>(ctrl_z));
    __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16));
    __m128i hit0 = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v0, v_lf), _mm_cmpeq_epi8(v0, v_cr)), _mm_cmpeq_epi8(v0, v_z));
    __m128i hit1 = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v1, v_lf), _mm_cmpeq_epi8(v1, v_cr)), _mm_cmpeq_epi8(v1, v_z));
    return static_cast<uint32_t>(_mm_movemask_epi8(hit0)) |
        static_cast<uint32_t>(_mm_movemask_epi8(hit1)) << 16;
}
#endif

// Index of the first LF, CR or Ctrl-Z in [from, to) of the reader's buffer
// b; to when there is none. Ctrl-Z is looked for too, since the bytes after
// a key may not have been searched for it yet. The vector form reads whole
// 32-byte blocks, up to 31 bytes past to, which the buffer's slack allows.
// Most include lines end within its first step, which made in place costs
// no call.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((always_inline))
#endif
inline size_t
find_line_event(const unsigned char* b, size_t from, size_t to)
{
#if defined(HDRSCAN_SSE2)
    for (size_t i = from; i < to; i += 32) {
        uint32_t mask = line_events(b + i);
        if (to - i < 32)
            mask &= (uint32_t {1} << (to - i)) - 1;
        if (mask)
            return i + static_cast<size_t>(__builtin_ctz(mask));
    }
    return to;
#else
    for (size_t i = from; i < to; ++i) {
        if (b[i] == lf || b[i] == cr || b[i] == ctrl_z)
            return i;
    }
    return to;
#endif
}

// Makes sure a byte stands at s->pos, reading more when the buffer is used
// up. Returns 1 when one does, 0 at the end of the text (then s->ended is
// set), -1 on a read error.
int next_byte_ready(text_reader* s)
{
    if (s->pos < s->len)
        return 1;
    int got = fill(s, s->pos);
    if (got > 0) {
        make_clean(s);
        // The new bytes may have begun with the Ctrl-Z.
        if (s->pos == s->len)
            got = 0;
    }
    if (got == 0)
        s->ended = 1;
    return got;
}

// The exact reading of one piece from s->pos, which must be where a piece
// starts (not right after a dropped CR). Plain bytes are copied a run at a
// time; LF and CR are taken one by one.
size_t read_piece_exact(text_reader* s, char* piece, size_t limit)
{
    make_clean(s);
    size_t n = 0;
    while (n < limit) {
        int ready = next_byte_ready(s);
        if (ready < 0)
            return end_text(s, piece);
        if (ready == 0)
            break;
        size_t span = s->len - s->pos < limit - n ? s->len - s->pos : limit - n;
        size_t stop = find_line_event(s->buffer, s->pos, s->pos + span);
        memcpy(piece + n, s->buffer + s->pos, stop - s->pos);
        n += stop - s->pos;
        s->pos = stop;
        if (n == limit || s->pos == s->len)
            continue;
        unsigned char c = s->buffer[s->pos++];
        if (c == cr) {
            // The byte after a dropped CR may still be in the file.
            ready = next_byte_ready(s);
            if (ready < 0)
                return end_text(s, piece);
            if (ready == 0)
                break;
            c = s->buffer[s->pos++];
        }
        piece[n++] = static_cast<char>(c);
        if (c == lf)
            break;
    }
    piece[n] = 0;
    return n;
}

// The start of the piece that holds the byte at t, or for t == the end of
// the buffered bytes, of the piece still in progress there. anchor must be
// a piece start at or before t. Every LF ends a piece, and a line shorter
// than limit is never cut, so only a long line needs its delivered bytes
// counted, a run between two CRs at a time.
size_t piece_start_of(const unsigned char* b, size_t anchor, size_t t, size_t limit)
{
    // Most often t is the first byte of a line, and an LF just ended a piece
    // there, or it is the anchor itself.
    if (t == anchor || b[t - 1] == lf)
        return t;
    const unsigned char* line_end = last_byte(b + anchor, lf, t - anchor);
    size_t from = line_end ? static_cast<size_t>(line_end - b) + 1 : anchor;
    if (t - from < limit)
        return from;
    size_t start = from;
    size_t held = 0;
    size_t pos = from;
    for (;;) {
        const void* found = memchr(b + pos, cr, t - pos);
        size_t stop = found ? static_cast<size_t>(static_cast<const unsigned char*>(found) - b) : t;
        held += stop - pos;
        if (held >= limit) {
            held %= limit;
            start = stop - held;
        }
        // At t, or at a CR whose delivered byte is t or not yet read: either
        // way it belongs to the piece that started at start.
        if (stop + 1 >= t)
            return start;
        pos = stop + 2;
        if (++held == limit) {
            held = 0;
            start = pos;
        }
    }
}

// What the bytes after a key in the buffer say about a word there.
enum { word_absent, word_maybe, word_present };

// Tells whether the bytes from at on in the buffer (valid up to len) are
// the delivered letters of a word. A byte that differs in more than case
// makes it word_absent at once; a CR (a dropped byte) or the end of the
// buffer first makes it word_maybe, for the exact reader to decide.
int word_at(const unsigned char* b, size_t at, size_t len, const text_word* w)
{
    // The key stands at at - 1; with 8 bytes from there in the buffer, one
    // comparison decides. A CR never passes it, since a CR with the case
    // bit on is no letter; so a failed comparison is a clear no unless a
    // CR is among the letters, or blanks and tabs stand before them ("#
    // include"). Both forms are rare, so the exact reader decides them.
    if (w->mask && at + 7 <= len) {
        uint64_t x;
        memcpy(&x, b + at - 1, sizeof x);
        if (((x | w->fold) & w->mask) == w->want)
            return word_present;
        if (b[at] == ' ' || b[at] == '\t')
            return word_maybe;
        // The zero-byte test over x ^ CR: a false hit only ever stands
        // above a true one, so it never says maybe without a CR.
        uint64_t y = (x ^ 0x0d0d0d0d0d0d0d0dull) & w->mask;
        uint64_t has_cr = (y - 0x0101010101010101ull) & ~y & w->fold << 2;
        return has_cr ? word_maybe : word_absent;
    }
    if (at < len && (b[at] == ' ' || b[at] == '\t'))
        return word_maybe;
    for (size_t i = 0; i < w->count; ++i) {
        if (at + i >= len || b[at + i] == cr)
            return word_maybe;
        if ((b[at + i] | 0x20) != static_cast<unsigned char>(w->letters[i]))
            return word_absent;
    }
    return word_present;
}

// The common case of a piece holding a word, given in place without the
// exact reader: the word's key at at, its letters standing whole in the raw
// bytes up to after, and the bytes from the piece's start (from, found by
// piece_start_of) through the next LF (a CR right before the LF allowed)
// holding no other CR and fitting in one piece. Such bytes are the piece,
// byte for byte but the line end. Returns 1 with *piece set and s->pos
// moved past the line, or 0 to leave the case to the exact reader.
int whole_line_piece(text_reader* s, size_t from, size_t at, size_t after, size_t limit, text_piece* piece)
{
    const unsigned char* b = s->buffer;
    if (from != at && find_line_event(b, from, at) != at)
        return 0;
    size_t bound = from + limit < s->len ? from + limit : s->len;
    if (after >= bound)
        return 0;
    size_t e = find_line_event(b, after, bound);
    size_t next;
    if (e < bound && b[e] == lf)
        next = e + 1;
    else if (e < bound && b[e] == cr && e + 1 < s->len && b[e + 1] == lf)
        next = e + 2;
    else
        return 0;
    piece->bytes = reinterpret_cast<const char*>(b + from);
    piece->length = e - from;
    piece->ends_line = 1;
    piece->word_at = at - from;
    s->pos = next;
    return 1;
}

// Tells whether the piece (length bytes) holds key, any blanks and tabs,
// and the letters in either case. Forcing the case bit on matches exactly
// the two cases of a letter and nothing else.
int holds_word(const char* piece, size_t length, const text_word* w)
{
    const char* end = piece + length;
    for (const char* p = piece;; ++p) {
        p = static_cast<const char*>(memchr(p, w->key, static_cast<size_t>(end - p)));
        if (!p)
            return 0;
        const char* q = p + 1;
        while (q < end && (*q == ' ' || *q == '\t'))
            ++q;
        size_t i = 0;
        while (i < w->count && q + i < end && (q[i] | 0x20) == w->letters[i])
            ++i;
        if (i == w->count)
            return 1;
    }
}

// The piece limit for a piece buffer of size bytes. The unread start of a
// piece must fit the carry room across a refill, so larger sizes are taken
// as the largest one that does.
size_t piece_limit(size_t size)
{
    const size_t largest = text_carry_size;
    return (size < largest ? size : largest) - 1;
}

void attach(text_reader* s, plat_handle handle)
{
    s->handle = handle;
    s->error = 0;
    s->ended = handle == plat_no_handle;
    s->at_end = 0;
    s->consumed = 0;
    s->chunk = text_buffer_size;
    s->pos = 0;
    s->len = 0;
    s->clean = 0;
}

// The holding reader's exact path: reads the piece that starts at start
// into buffer (limit bytes and more) and gives it when it holds the word.
// Returns 1 for a piece, 0 when the text is over, -1 when the piece does
// not hold the word and the search goes on from s->pos. Kept apart from
// the search loop, which it would otherwise weigh down.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((noinline))
#endif
int take_exact_piece(
    text_reader* s, size_t start, char* buffer, size_t limit, const text_word* word, text_piece* piece)
{
    s->pos = start;
    size_t n = read_piece_exact(s, buffer, limit);
    if (n == 0)
        return 0;
    if (holds_word(buffer, n, word)) {
        piece->bytes = buffer;
        piece->ends_line = buffer[n - 1] == '\n';
        piece->length = n - static_cast<size_t>(piece->ends_line);
        piece->word_at = text_no_word;
        return 1;
    }
    // The piece ends inside the word, or a CR among its letters was one
    // that stays (right after a dropped CR); either way the search goes on
    // after this piece.
    if (s->ended) {
        end_text(s, buffer);
        return 0;
    }
    return -1;
}

// Refills the buffer once the search has passed every buffered byte,
// keeping only the piece in progress at the end, which starts at or after
// *anchor. Then *anchor is that piece's start and *scan the first byte not
// yet searched. Returns 1 when there is more to search, 0 when the text is
// over or a read failed.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((noinline))
#endif
int refill(text_reader* s, size_t* anchor, size_t* scan, size_t limit)
{
    // The search found no Ctrl-Z in what it passed.
    s->clean = s->len;
    size_t keep_from = piece_start_of(s->buffer, *anchor, s->len, limit);
    *scan = s->len - keep_from;
    *anchor = 0;
    return fill(s, keep_from) > 0;
}

}  // namespace

int text_open_read(text_reader* s, const char* name)
{
    plat_handle handle = plat_no_handle;
    int error = plat_open_read(name, &handle, &s->info);
    attach(s, handle);
    if (error) {
        s->error = error;
        return text_open_failed;
    }
    return s->info.is_directory ? text_is_directory : text_opened;
}

size_t text_read_piece(text_reader* s, char* piece, size_t size)
{
    if (s->ended || s->handle == plat_no_handle)
        return end_text(s, piece);
    return read_piece_exact(s, piece, piece_limit(size));
}

void text_word_make(text_word* w, const char* text)
{
    w->key = static_cast<unsigned char>(text[0]);
    // Made once here: a table stored just before the search loads it would
    // stall every search on the store.
    memset(w->lookup, 0x80, sizeof w->lookup);
    w->lookup[w->key & 15] = w->key;
    w->lookup[ctrl_z & 15] = ctrl_z;
    size_t n = strlen(text + 1);
    if (n > sizeof w->letters - 1)
        n = sizeof w->letters - 1;
    memcpy(w->letters, text + 1, n);
    w->letters[n] = 0;
    w->count = n;
    w->want = 0;
    w->fold = 0;
    w->mask = 0;
    // A word longer than 8 bytes gets no packed form; word_at then compares
    // bytewise.
    if (n >= 8)
        return;
    for (size_t i = 0; i <= n; ++i) {
        unsigned shift = static_cast<unsigned>(8 * i);
        w->want |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << shift;
        w->mask |= static_cast<uint64_t>(0xff) << shift;
        if (i > 0)
            w->fold |= static_cast<uint64_t>(0x20) << shift;
    }
}

int text_read_piece_holding(
    text_reader* s, char* buffer, size_t size, const text_word* word, text_piece* piece)
{
    if (s->ended || s->handle == plat_no_handle) {
        end_text(s, buffer);
        return 0;
    }
    const size_t limit = piece_limit(size);
    // Pieces without the word are never copied: one pass finds the next
    // key, the bytes behind it are compared with the word at once, a whole
    // include line is given where it stands, and only what is left (long
    // lines, CRs inside, a line cut by the buffer's end) goes through the
    // exact reader, from the piece start found from the nearest line start.
    size_t anchor = s->pos;  // a piece start; nothing before it is needed again
    size_t scan = s->pos;    // where the search for key goes on
    for (;;) {
        // The stop that ends the search at the end of the buffered text.
        s->buffer[s->len] = word->key;
        // Where words come thick, the next line starts with one: that is
        // tried before the search.
        size_t at = s->buffer[scan] == word->key ? scan : next_mark(s->buffer, scan, word);
        if (at < s->len && s->buffer[at] != ctrl_z) {
            scan = at + 1;
            if (s->clean < scan)
                s->clean = scan;
            int found = word_at(s->buffer, at + 1, s->len, word);
            if (found == word_absent)
                continue;
            size_t start = piece_start_of(s->buffer, anchor, at, limit);
            if (found == word_present && whole_line_piece(s, start, at, at + 1 + word->count, limit, piece))
                return 1;
            int taken = take_exact_piece(s, start, buffer, limit, word, piece);
            if (taken >= 0)
                return taken;
            anchor = s->pos;
            scan = s->pos;
            continue;
        }
        if (at < s->len)
            cut_at(s, at);
        if (!refill(s, &anchor, &scan, limit)) {
            end_text(s, buffer);
            return 0;
        }
    }
}

int text_close_reader(text_reader* s)
{
    if (s->handle != plat_no_handle) {
        plat_close(s->handle);
        s->handle = plat_no_handle;
    }
    s->ended = 1;
    return s->error == 0;
}

int text_same_file(const text_reader* r, const text_writer* w)
{
    return plat_same_file(r->handle, &r->info, w->handle, &w->info);
}
